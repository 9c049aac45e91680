#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace dca::bustest {

/// A session bus of the tests' own: dbus-daemon --session listening at a socket path they choose,
/// run by its own user (the tests' when none is given) and stopped by its pid when this goes. A
/// missing dbus-daemon fails the test loudly (tools/lib installs it).
class PrivateBus {
 public:
  explicit PrivateBus(const std::string& socketPath, std::optional<uid_t> uid = std::nullopt,
                      gid_t gid = 0);
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;
  ~PrivateBus();

  /// The address clients connect to, as DBUS_SESSION_BUS_ADDRESS holds it.
  [[nodiscard]] const std::string& Address() const { return address_; }
  [[nodiscard]] pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

}  // namespace dca::bustest
