#pragma once

#include <memory>

#include "platform/DisplayGamma.hpp"
#include "platform/linux/wayland/WaylandGamma.hpp"
#include "platform/linux/wayland/holder/HolderStart.hpp"
#include "platform/linux/x11/XRandRGamma.hpp"

namespace dca::linux_gamma {

/// Asks the compositor named by WAYLAND_DISPLAY what it offers for gamma.
using WaylandProbe = wayland::WaylandGammaSupport (*)();

/// The display gamma of this session, the one choice that the window and the command line share,
/// made in OpenScreen and not before (a command that needs no display connects to none): on GNOME
/// (X11 or Wayland) and KDE Plasma on Wayland, whose compositors make each output's ramp from its
/// colour profile, a profile through colord; else in a Wayland session (WAYLAND_DISPLAY set) the
/// holder of that display on the session bus when one runs; else, asked through `probe`, the
/// compositor: when it offers gamma control a holder is started with `launch`, when it does not
/// there is no screen, and when it cannot be reached the X server decides. Outside a Wayland
/// session, XRandR on the X display, which gives nothing on Xwayland either. `watch` says whether
/// its screens tell of monitors that come and go.
[[nodiscard]] std::unique_ptr<DisplayGammaService> MakeDisplayGamma(
    ChangeWatch watch = ChangeWatch::Watched,
    WaylandProbe probe = [] { return wayland::ProbeWaylandGamma(); },
    holder::HolderLaunch launch = holder::ThisProgramAsHolder());

}  // namespace dca::linux_gamma
