#pragma once

#include <memory>
#include <optional>

#include "platform/DisplayGamma.hpp"
#include "platform/linux/wayland/WaylandGammaSupport.hpp"
#include "platform/linux/x11/XRandRGamma.hpp"

namespace dca::linux_gamma {

/// Asks the compositor named by WAYLAND_DISPLAY what it offers for gamma.
using WaylandProbe = wayland::WaylandGammaSupport (*)();

/// The probe of the program's Wayland module, loaded only for the call; NoConnection when the
/// module cannot be loaded, which leaves the choice to the X server (and Xwayland gives nothing).
[[nodiscard]] wayland::WaylandGammaSupport ProbeThroughWaylandModule();

/// The display gamma of this session, the one choice that the window and the command line share:
/// on GNOME (X11 or Wayland) and KDE Plasma on Wayland, whose compositors make each output's ramp
/// from its colour profile, a profile through colord; otherwise in a Wayland session
/// (WAYLAND_DISPLAY set and reachable, asked through `probe`) the compositor's gamma control
/// through the session's holder when it offers that protocol, and nothing when it does not;
/// otherwise XRandR on the X display, which gives nothing on Xwayland either. `watch` says
/// whether its screens tell of monitors that come and go.
[[nodiscard]] std::unique_ptr<DisplayGammaService> MakeDisplayGamma(
    xrandr::ChangeWatch watch = xrandr::ChangeWatch::Watched,
    WaylandProbe probe = &ProbeThroughWaylandModule);

/// When the program's arguments ask for the hidden holder mode, runs it from the Wayland module
/// and returns its exit status (1 when the module cannot be loaded); nullopt for any other
/// arguments.
[[nodiscard]] std::optional<int> RunHolderModeThroughModule(int argc, const char* const* argv);

/// The desktop lets no program set the display's ramp: no screen, ever.
class NoDesktopGamma final : public DisplayGammaService {
 public:
  [[nodiscard]] OpenedScreen OpenScreen() override {
    return std::unexpected(
        NoScreen{NoScreenReason::DesktopGivesNoGamma, "the compositor offers no gamma control"});
  }
};

}  // namespace dca::linux_gamma
