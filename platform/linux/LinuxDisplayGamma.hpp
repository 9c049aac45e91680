#pragma once

#include <memory>

#include "platform/DisplayGamma.hpp"
#include "platform/Log.hpp"

namespace dca::linux_gamma {

/// The display gamma of this session, the one choice that the window and the command line share,
/// made in OpenScreen and not before (a command that needs no display connects to none): on GNOME
/// (X11 or Wayland) and KDE Plasma on Wayland, whose compositors make each output's ramp from its
/// colour profile, a profile through colord or KWin's output management; else in a Wayland
/// session (WAYLAND_DISPLAY set) the holder of that display on the session bus when one runs;
/// else the compositor: when it offers gamma control a holder is started, when it does not there
/// is no screen, and when it cannot be reached the X server decides. Outside a Wayland session,
/// XRandR on the X display, which gives nothing on Xwayland either. `watch` says whether its
/// screens tell of monitors that come and go; `log` hears, through every backend, what no caller
/// is there to hear.
[[nodiscard]] std::unique_ptr<DisplayGammaService> MakeDisplayGamma(
    Log& log, ChangeWatch watch = ChangeWatch::Watched);

}  // namespace dca::linux_gamma
