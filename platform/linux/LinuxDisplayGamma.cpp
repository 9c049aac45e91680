#include "platform/linux/LinuxDisplayGamma.hpp"

#include <cstdlib>

#include "platform/linux/GammaHolderClient.hpp"
#include "platform/linux/WaylandGamma.hpp"
#include "platform/linux/XRandRGamma.hpp"

namespace dca::linux_gamma {

std::unique_ptr<DisplayGammaService> MakeDisplayGamma() {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (wayland != nullptr && *wayland != '\0') {
    // The compositor decides, not the X server (Xwayland's gamma changes nothing) nor the
    // toolkit's platform.
    switch (wayland::ProbeWaylandGamma()) {
      case wayland::WaylandGammaSupport::Offered:
        return std::make_unique<holder::HolderDisplayGamma>(holder::SessionHolderPaths(),
                                                            holder::ThisProgramAsHolder());
      case wayland::WaylandGammaSupport::NoProtocol:
        return std::make_unique<NoDesktopGamma>();
      case wayland::WaylandGammaSupport::NoConnection:
        break;
    }
  }
  return std::make_unique<xrandr::XRandRDisplayGamma>();
}

}  // namespace dca::linux_gamma
