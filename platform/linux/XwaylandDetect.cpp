/*
 * Recognises Xwayland by its RandR output names, where a single match is enough. The outputs are
 * listed through Xlib and then queried through XCB on the same connection, because XCB can send
 * all the requests before waiting for a reply.
 */
#include "platform/linux/XwaylandDetect.hpp"

#include <algorithm>
#include <vector>

#include "platform/linux/XRandRScreen.hpp"

namespace dca::xrandr {

bool IsXwaylandOutputName(std::string_view name) {
  constexpr std::string_view kPrefix = "XWAYLAND";
  // The bare prefix needs its own test, as all_of is true for an empty range: XWAYLAND0 and
  // XWAYLAND12 match, XWAYLAND and XWAYLAND-1 do not.
  if (!name.starts_with(kPrefix) || name.size() == kPrefix.size()) {
    return false;
  }
  const std::string_view number = name.substr(kPrefix.size());
  return std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsXwayland(Display* display) {
  ErrorTrap trap(display);
  const ScreenResourcesPtr resources(
      XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display)));
  if (resources == nullptr) {
    return false;
  }
  // Every output asked at once and then collected: one wait for the server, not one per output.
  xcb_connection_t* connection = XGetXCBConnection(display);
  std::vector<xcb_randr_get_output_info_cookie_t> cookies;
  for (int i = 0; i < resources->noutput; ++i) {
    cookies.push_back(xcb_randr_get_output_info(
        connection, static_cast<xcb_randr_output_t>(resources->outputs[i]),
        static_cast<xcb_timestamp_t>(resources->configTimestamp)));
  }
  bool xwayland = false;
  // Goes on after a match so that each reply is fetched and freed.
  for (const xcb_randr_get_output_info_cookie_t cookie : cookies) {
    const XcbReply<xcb_randr_get_output_info_reply_t> info(
        xcb_randr_get_output_info_reply(connection, cookie, nullptr));
    if (!xwayland && info != nullptr) {
      // The name in the reply has no terminating null, so its length must come from the reply as
      // well.
      const auto* name = reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get()));
      xwayland = IsXwaylandOutputName(std::string_view(
          name, static_cast<std::size_t>(xcb_randr_get_output_info_name_length(info.get()))));
    }
  }
  static_cast<void>(trap.SyncAndCheck());  // an output that vanished meanwhile tells nothing
  return xwayland;
}

}  // namespace dca::xrandr
