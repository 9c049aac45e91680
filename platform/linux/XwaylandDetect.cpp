#include "platform/linux/XwaylandDetect.hpp"

#include <algorithm>

#include "platform/linux/XRandRScreen.hpp"

namespace dca::xrandr {

bool IsXwaylandOutputName(std::string_view name) {
  constexpr std::string_view kPrefix = "XWAYLAND";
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
  bool xwayland = false;
  for (int i = 0; i < resources->noutput && !xwayland; ++i) {
    const OutputInfoPtr info(XRRGetOutputInfo(display, resources.get(), resources->outputs[i]));
    xwayland = info != nullptr && info->name != nullptr &&
               IsXwaylandOutputName(std::string_view(
                   info->name, static_cast<std::size_t>(std::max(info->nameLen, 0))));
  }
  static_cast<void>(trap.SyncAndCheck());  // an output that vanished meanwhile tells nothing
  return xwayland;
}

}  // namespace dca::xrandr
