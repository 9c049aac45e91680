#pragma once

#include <memory>

#include "platform/DisplayGamma.hpp"

namespace dca::linux_gamma {

/// The display gamma of this session, the one choice that the window and the command line share:
/// in a Wayland session (WAYLAND_DISPLAY set and reachable) the compositor's gamma control
/// through the session's holder when it offers that protocol, and nothing when it does not
/// (GNOME, KDE); otherwise XRandR on the X display, which gives nothing on Xwayland either.
[[nodiscard]] std::unique_ptr<DisplayGammaService> MakeDisplayGamma();

/// The desktop lets no program set the display's ramp: no screen, ever.
class NoDesktopGamma final : public DisplayGammaService {
 public:
  [[nodiscard]] std::unique_ptr<ScreenGamma> OpenScreen() override { return nullptr; }
  [[nodiscard]] bool DesktopGivesGamma() const override { return false; }
};

}  // namespace dca::linux_gamma
