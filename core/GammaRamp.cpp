#include "core/GammaRamp.hpp"

namespace dca {

GammaRamp IdentityRamp() {
  GammaRamp ramp;
  for (ChannelIndex c = 0; c < kChannels; ++c) {
    for (int i = 0; i < kInputLevels; ++i) {
      ramp.At(i, c) = static_cast<std::int16_t>(static_cast<std::uint16_t>(i * 257));
    }
  }
  return ramp;
}

}  // namespace dca
