#include "platform/linux/x11/XwaylandDetect.hpp"

#include <algorithm>
#include <vector>

#include "platform/linux/x11/XRandRScreen.hpp"

namespace dca::xrandr {

bool IsXwaylandOutputName(std::string_view name) {
  constexpr std::string_view kPrefix = "XWAYLAND";
  if (!name.starts_with(kPrefix) || name.size() == kPrefix.size()) {
    return false;
  }
  const std::string_view number = name.substr(kPrefix.size());
  return std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

XwaylandQuery::XwaylandQuery(xcb_connection_t* connection, const XRRScreenResources& resources)
    : connection_(connection) {
  // Xwayland names every output after itself, so the first one tells: a server builds each
  // output's answer (modes and all) slowly enough that asking every output costs a command-line
  // run a twentieth of its time.
  for (int i = 0; i < std::min(resources.noutput, 1); ++i) {
    cookies_.push_back(
        xcb_randr_get_output_info(connection, static_cast<xcb_randr_output_t>(resources.outputs[i]),
                                  static_cast<xcb_timestamp_t>(resources.configTimestamp)));
  }
}

bool XwaylandQuery::Collect() {
  bool xwayland = false;
  for (const xcb_randr_get_output_info_cookie_t cookie : cookies_) {
    const XcbReply<xcb_randr_get_output_info_reply_t> info(
        xcb_randr_get_output_info_reply(connection_, cookie, nullptr));
    if (!xwayland && info != nullptr) {
      const auto* name = reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get()));
      xwayland = IsXwaylandOutputName(std::string_view(
          name, static_cast<std::size_t>(xcb_randr_get_output_info_name_length(info.get()))));
    }
  }
  cookies_.clear();
  return xwayland;
}

bool IsXwayland(Display* display) {
  ErrorTrap trap(display);
  const ScreenResourcesPtr resources(
      XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display)));
  if (resources == nullptr) {
    return false;
  }
  XwaylandQuery query(XGetXCBConnection(display), *resources);
  const bool xwayland = query.Collect();
  static_cast<void>(trap.SyncAndCheck());  // an output that vanished meanwhile tells nothing
  return xwayland;
}

}  // namespace dca::xrandr
