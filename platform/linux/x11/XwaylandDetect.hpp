#pragma once

#include <string_view>

namespace dca::x11 {

/// Whether `name` is one that Xwayland gives its RandR outputs: XWAYLAND0, XWAYLAND1, ... Xwayland
/// has no extension or vendor string of its own to tell it by, but it names every output after
/// itself; its CRTC gamma takes every write and changes nothing on the screen.
[[nodiscard]] bool IsXwaylandOutputName(std::string_view name);

}  // namespace dca::x11
