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

  /// Null when the display cannot be opened, lacks RandR 1.2, has no CRTC driving an output or
  /// is Xwayland.
  [[nodiscard]] std::unique_ptr<ScreenGamma> OpenScreen() override;

  /// Whether the last OpenScreen() found Xwayland, whose gamma changes nothing on the screen.
  [[nodiscard]] bool FoundXwayland() const { return xwayland_; }

 private:
  std::string displayName_;
  bool xwayland_ = false;
};

/// Whether an X display can be opened: the one named by DISPLAY, or `displayName`.
[[nodiscard]] bool CanOpenDisplay(const std::string& displayName = {});

}  // namespace dca::xrandr
