#pragma once

#include <string_view>

#include "platform/Shell.hpp"

namespace dca::qt {

/// Opens web addresses with the desktop's default handler (xdg-open or the desktop's own),
/// started detached, without a shell.
class QtShell final : public Shell {
 public:
  [[nodiscard]] bool OpenWebAddress(NativeWindow owner, std::string_view address) override;
};

}  // namespace dca::qt
