#pragma once

#include <string_view>

#include "platform/Shell.hpp"

namespace dca::win {

/// ShellExecuteA "open" with the address, no parameters or directory, SW_SHOWNORMAL.
class WinShell final : public Shell {
 public:
  /// True when ShellExecuteA reports more than 32 (success).
  [[nodiscard]] bool OpenWebAddress(NativeWindow owner, std::string_view address) override;
};

}  // namespace dca::win
