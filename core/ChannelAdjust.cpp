#include "core/ChannelAdjust.hpp"

#include <algorithm>
#include <cstdint>

namespace dca {
namespace {

// n / 100 rounded to nearest, an exact half to the even neighbour; n is not negative. Halves are
// first taken upwards and then moved down where that gave an odd number.
constexpr std::int64_t RoundHundredths(std::int64_t n) {
  const std::int64_t halfUp = (n + 50) / 100;
  const bool half = (n + 50) % 100 == 0;
  return half && halfUp % 2 != 0 ? halfUp - 1 : halfUp;
}

// The new output level for a percent in -50..50 other than 0, with k = 100 - abs(percent):
// towards none k * L / 100, towards full 65535 - k * (65535 - L) / 100. The latter is rounded as
// the one quotient (6553500 - k * (65535 - L)) / 100, so that its halves go to even too (rounding
// the subtracted part would send them to odd). Always 0..65534.
constexpr std::int32_t AdjustedLevel(std::int32_t level, ChannelPercent percent) {
  const std::int64_t k = 100 - (percent < 0 ? -std::int64_t{percent} : std::int64_t{percent});
  const std::int64_t hundredths =
      percent < 0 ? k * level : 6553500 - k * (std::int64_t{65535} - level);
  return static_cast<std::int32_t>(RoundHundredths(hundredths));
}

}  // namespace

AdjustStatus AdjustChannel(const GammaRamp& base, GammaRamp& out, ChannelPercent percent,
                           ChannelIndex channel) {
  if (channel < 0 || channel >= kChannels) {
    return AdjustStatus::ChannelOutOfRange;
  }
  if (percent < kLowestPercent || percent > kHighestPercent) {
    return AdjustStatus::PercentOutOfRange;
  }
  const auto in = base.Channel(channel);
  const auto dst = out.Channel(channel);
  if (percent == 0) {
    std::copy(in.begin(), in.end(), dst.begin());  // word for word, 0x8000 included
    return AdjustStatus::Ok;
  }
  std::transform(in.begin(), in.end(), dst.begin(), [percent](std::int16_t word) {
    // Levels 0..65534 always have a word.
    return *LevelToWord(AdjustedLevel(WordToLevel(word), percent));
  });
  return AdjustStatus::Ok;
}

}  // namespace dca
