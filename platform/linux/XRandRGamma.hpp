#pragma once

#include <memory>
#include <string>

#include "platform/DisplayGamma.hpp"

namespace dca::xrandr {

/// The desktop's gamma over XRandR, through a connection of its own to the X display named by
/// DISPLAY (or `displayName`).
class XRandRDisplayGamma final : public DisplayGammaService {
 public:
  explicit XRandRDisplayGamma(std::string displayName = {});

  /// Null when the display cannot be opened, lacks RandR 1.2 or has no CRTC driving an output.
  [[nodiscard]] std::unique_ptr<ScreenGamma> OpenScreen() override;

 private:
  std::string displayName_;
};

/// Whether an X display can be opened: the one named by DISPLAY, or `displayName`.
[[nodiscard]] bool CanOpenDisplay(const std::string& displayName = {});

}  // namespace dca::xrandr
