#pragma once

#include <string_view>

#include "platform/NativeWindow.hpp"

namespace dca {

/// Modal boxes shown to the user.
class MessageBoxService {
 public:
  MessageBoxService() = default;
  MessageBoxService(const MessageBoxService&) = delete;
  MessageBoxService& operator=(const MessageBoxService&) = delete;
  virtual ~MessageBoxService() = default;

  /// Shows a modal warning (exclamation icon, one OK button) owned by `owner` and returns when
  /// the user has closed it. Texts are UTF-8.
  virtual void ShowWarning(NativeWindow owner, std::string_view title,
                           std::string_view message) = 0;
};

}  // namespace dca
