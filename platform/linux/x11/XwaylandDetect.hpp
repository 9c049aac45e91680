#pragma once

// Needs Xlib: include only where XRandRScreen.hpp may be included too.

#include <X11/Xlib.h>

#include <X11/extensions/Xrandr.h>
#include <xcb/randr.h>

#include <string_view>
#include <vector>

namespace dca::xrandr {

/// Whether `name` is one that Xwayland gives its RandR outputs: XWAYLAND0, XWAYLAND1, ...
[[nodiscard]] bool IsXwaylandOutputName(std::string_view name);

/// The question "is this Xwayland?" about the outputs of `resources` (of which the first tells),
/// asked without waiting, so that it can share one wait for the server with other queries.
class XwaylandQuery {
 public:
  XwaylandQuery(xcb_connection_t* connection, const XRRScreenResources& resources);
  XwaylandQuery(const XwaylandQuery&) = delete;
  XwaylandQuery& operator=(const XwaylandQuery&) = delete;

  /// Collects the answers: whether an output bears an Xwayland name.
  [[nodiscard]] bool Collect();

 private:
  xcb_connection_t* connection_;
  std::vector<xcb_randr_get_output_info_cookie_t> cookies_;
};

/// Whether the X server behind `display` is Xwayland. Xwayland has no extension or vendor string
/// of its own to tell it by, but it names every RandR output after itself. Its CRTC gamma takes
/// every write and changes nothing on the screen.
[[nodiscard]] bool IsXwayland(Display* display);

}  // namespace dca::xrandr
