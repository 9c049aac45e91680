#pragma once

#include <systemd/sd-bus.h>

#include "platform/DisplayGamma.hpp"
#include "platform/Log.hpp"

namespace dca::colour {

/// A desktop that sets each output's ramp itself from the calibration (VCGT) of the output's
/// default colord profile, with night light on top, and overwrites any ramp written past it.
enum class ColourDesktop { None, Gnome, Kde };

/// Which such desktop runs this session, as its session bus shows it: Mutter's DisplayConfig
/// (GNOME, on X11 and Wayland alike) or KWin in a Wayland session (`wayland`); None for neither.
[[nodiscard]] ColourDesktop ProbeColourDesktop(sd_bus* sessionBus, bool wayland);

/// The colour-profile screen of `desktop` (not None): on KWin 6, which sets ICC profiles through
/// its own output management, an OutputProfileScreen; otherwise a ColourProfileScreen, no screen
/// when colord cannot be reached or lists no display of this user. The screen tells `log`, which
/// outlives it, what goes wrong where no caller waits for an answer.
[[nodiscard]] OpenedScreen OpenColourDesktopScreen(Log& log, ColourDesktop desktop,
                                                   ChangeWatch watch);

}  // namespace dca::colour
