#include "core/ChannelAdjust.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

namespace dca {
namespace {

// n / 100 rounded to nearest, ties to even, for n >= 0. Exact integer arithmetic gives the same
// result as dividing in double precision and rounding, because n / 100 is either an exact half or
// at least 1/100 away from one.
constexpr std::uint32_t RoundedHundredth(std::uint32_t n) {
  const std::uint32_t q = n / 100;
  const std::uint32_t r = n - q * 100;
  return q + static_cast<std::uint32_t>(r > 50 || (r == 50 && (q & 1U) != 0));
}

// The same rounding for any sign, with floor division so that ties still go to even.
constexpr std::int64_t RoundedHundredthSigned(std::int64_t n) {
  std::int64_t q = n / 100;
  std::int64_t r = n % 100;
  if (r < 0) {
    q -= 1;
    r += 100;
  }
  return q + static_cast<std::int64_t>(r > 50 || (r == 50 && (q & 1) != 0));
}

// An output level 0..65535 as a word: the levels above 32767 are stored 65535 lower.
constexpr std::int16_t StoredWord(std::uint32_t level) {
  return static_cast<std::int16_t>(level > 32767 ? static_cast<std::int32_t>(level) - 65535
                                                 : static_cast<std::int32_t>(level));
}

constexpr bool FitsInt32(std::int64_t v) {
  return v >= std::numeric_limits<std::int32_t>::min() &&
         v <= std::numeric_limits<std::int32_t>::max();
}

// Percents within -100..100 can neither overflow nor leave LevelToWord's range, so these loops
// need no checks and compile to straight-line integer code.
void ScaleTowardsNone(std::span<const std::int16_t, kInputLevels> in,
                      std::span<std::int16_t, kInputLevels> out, std::uint32_t k) {
  for (int i = 0; i < kInputLevels; ++i) {
    const auto level = static_cast<std::uint32_t>(WordToLevel(in[i]));
    out[i] = StoredWord(RoundedHundredth(k * level));
  }
}

void ScaleTowardsFull(std::span<const std::int16_t, kInputLevels> in,
                      std::span<std::int16_t, kInputLevels> out, std::uint32_t k) {
  for (int i = 0; i < kInputLevels; ++i) {
    const auto distance = 65535U - static_cast<std::uint32_t>(WordToLevel(in[i]));
    out[i] = StoredWord(RoundedHundredth(6553500U - k * distance));
  }
}

// Any other percent: every step is checked, and the channel is written only when all 256 words
// could be computed.
AdjustStatus AdjustCheckedPercent(std::span<const std::int16_t, kInputLevels> in,
                                  std::span<std::int16_t, kInputLevels> out,
                                  ChannelPercent percent) {
  if (percent == std::numeric_limits<ChannelPercent>::min()) {
    return AdjustStatus::Overflow;  // its magnitude has no 16-bit form
  }
  const std::int64_t k = 100 - (percent < 0 ? -std::int64_t{percent} : std::int64_t{percent});
  std::array<std::int16_t, kInputLevels> result{};
  for (int i = 0; i < kInputLevels; ++i) {
    const std::int64_t level = WordToLevel(in[i]);
    const std::int64_t base = percent < 0 ? level : 65535 - level;
    const std::int64_t n = k * base;
    if (!FitsInt32(n)) {
      return AdjustStatus::Overflow;
    }
    const std::int64_t v = RoundedHundredthSigned(percent < 0 ? n : 6553500 - n);
    if (!FitsInt32(v)) {
      return AdjustStatus::Overflow;
    }
    const std::optional<std::int16_t> word = LevelToWord(static_cast<std::int32_t>(v));
    if (!word) {
      return AdjustStatus::Overflow;
    }
    result[static_cast<std::size_t>(i)] = *word;
  }
  std::copy(result.begin(), result.end(), out.begin());
  return AdjustStatus::Ok;
}

}  // namespace

AdjustStatus AdjustChannel(const GammaRamp& base, GammaRamp& out, ChannelPercent percent,
                           ChannelIndex channel) {
  if (channel < 0 || channel >= kChannels) {
    return AdjustStatus::ChannelOutOfRange;
  }
  const auto in = base.Channel(channel);
  const auto dst = out.Channel(channel);
  if (percent == 0) {
    std::copy(in.begin(), in.end(), dst.begin());
  } else if (percent >= -100 && percent < 0) {
    ScaleTowardsNone(in, dst, static_cast<std::uint32_t>(100 + percent));
  } else if (percent > 0 && percent <= 100) {
    ScaleTowardsFull(in, dst, static_cast<std::uint32_t>(100 - percent));
  } else {
    return AdjustCheckedPercent(in, dst, percent);
  }
  return AdjustStatus::Ok;
}

}  // namespace dca
