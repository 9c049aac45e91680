#pragma once

#include <string>
#include <vector>

#include "platform/Shell.hpp"
#include "tests/support/fakes/EventLog.hpp"

namespace dca::fake {

/// One address handed to the shell.
struct OpenedAddress {
  NativeWindow owner = 0;
  std::string address;
  friend bool operator==(const OpenedAddress&, const OpenedAddress&) = default;
};

/// A shell that records the addresses it is given. Log entry: "Shell.OpenWebAddress <address>".
class FakeShell final : public Shell {
 public:
  explicit FakeShell(EventLog& log) : log_(log) {}

  /// While set, every open reports failure (no handler registered for web addresses).
  void Fail(bool fail) { fail_ = fail; }

  [[nodiscard]] const std::vector<OpenedAddress>& Opened() const { return opened_; }

  [[nodiscard]] bool OpenWebAddress(NativeWindow owner, std::string_view address) override;

 private:
  EventLog& log_;
  bool fail_ = false;
  std::vector<OpenedAddress> opened_;
};

}  // namespace dca::fake
