#pragma once

#include <string_view>

#include "platform/MessageBox.hpp"

namespace dca::win {

/// MessageBoxW with MB_OK | MB_ICONEXCLAMATION.
class WinMessageBox final : public MessageBoxService {
 public:
  void ShowWarning(NativeWindow owner, std::string_view title, std::string_view message) override;
};

}  // namespace dca::win
