#pragma once

// Needs Xlib: include only where XRandRScreen.hpp may be included too.

#include <X11/Xlib.h>

#include <string_view>

namespace dca::xrandr {

/// Whether `name` is one that Xwayland gives its RandR outputs: XWAYLAND0, XWAYLAND1, ...
[[nodiscard]] bool IsXwaylandOutputName(std::string_view name);

/// Whether the X server behind `display` is Xwayland. Xwayland has no extension or vendor string
/// of its own to tell it by, but it names every RandR output after itself. Its CRTC gamma takes
/// every write and changes nothing on the screen.
[[nodiscard]] bool IsXwayland(Display* display);

}  // namespace dca::xrandr
