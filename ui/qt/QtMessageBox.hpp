#pragma once

#include <string_view>

#include "platform/MessageBox.hpp"

namespace dca::qt {

/// A modal QMessageBox with the warning icon and one OK button, centred on its owner.
class QtMessageBox final : public MessageBoxService {
 public:
  void ShowWarning(NativeWindow owner, std::string_view title, std::string_view message) override;
};

}  // namespace dca::qt
