#pragma once

#include <string_view>

#include "platform/NativeWindow.hpp"

namespace dca {

/// The desktop's handler for web addresses.
class Shell {
 public:
  Shell() = default;
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;
  virtual ~Shell() = default;

  /// Hands `address` to the default handler with `owner` as the owner of any notice; never
  /// blocks; false when the handler could not be started.
  [[nodiscard]] virtual bool OpenWebAddress(NativeWindow owner, std::string_view address) = 0;
};

}  // namespace dca
