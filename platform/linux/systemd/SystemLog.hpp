#pragma once

#include <string>
#include <string_view>

#include "platform/Log.hpp"

namespace dca::systemd {

/// The systemd journal (`journalctl --user` shows it), or syslog where no journal listens, for a
/// process without a terminal (the gamma holder). Each line carries `identifier` as its
/// SYSLOG_IDENTIFIER and warning priority: what the log tells is what went wrong.
class SystemLog final : public Log {
 public:
  explicit SystemLog(std::string_view identifier);
  void Write(std::string_view message) override;

 private:
  std::string identifier_;
};

}  // namespace dca::systemd
