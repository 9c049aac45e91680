#pragma once

#include <string>

#include "platform/DisplayGamma.hpp"

namespace dca::x11 {

/// The desktop's gamma over RandR, through a connection of its own to the X display named by
/// DISPLAY (or `displayName`).
class XRandRDisplayGamma final : public DisplayGammaService {
 public:
  explicit XRandRDisplayGamma(std::string displayName = {},
                              ChangeWatch watch = ChangeWatch::Watched);

  /// No screen (NoDisplay) when the display cannot be reached, lacks RandR 1.2 or refuses a
  /// query; Xwayland when it is Xwayland. The detail names the request that failed. A screen with
  /// no CRTC driving an output yet has no outputs until one is switched on.
  [[nodiscard]] OpenedScreen OpenScreen() override;

 private:
  std::string displayName_;
  ChangeWatch watch_;
};

/// Whether an X display can be reached: the one named by DISPLAY, or `displayName`.
[[nodiscard]] bool CanOpenDisplay(const std::string& displayName = {});

}  // namespace dca::x11
