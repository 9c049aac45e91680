/*
 * Builds the ramp that changes nothing and detects a ramp of zeros.
 */
#include "core/GammaRamp.hpp"

#include <algorithm>

namespace dca {

GammaRamp IdentityRamp() {
  GammaRamp ramp;
  for (ChannelIndex c = 0; c < kChannels; ++c) {
    for (int i = 0; i < kInputLevels; ++i) {
      // Level 255 gives 65535, which the signed word holds as -1.
      ramp.At(i, c) = static_cast<std::int16_t>(static_cast<std::uint16_t>(i * 257));
    }
  }
  return ramp;
}

bool IsUsableRamp(const GammaRamp& ramp) {
  return std::any_of(ramp.words.begin(), ramp.words.end(), [](std::int16_t w) { return w != 0; });
}

}  // namespace dca
