#include "platform/linux/LinuxDisplayGamma.hpp"

#include "platform/linux/XRandRGamma.hpp"

namespace dca::linux_gamma {

std::unique_ptr<DisplayGammaService> MakeDisplayGamma() {
  return std::make_unique<xrandr::XRandRDisplayGamma>();
}

}  // namespace dca::linux_gamma
