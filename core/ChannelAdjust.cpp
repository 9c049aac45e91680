#include "core/ChannelAdjust.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

#include "core/VectorClones.hpp"

namespace dca {
namespace {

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

constexpr bool FitsInt32(std::int64_t v) {
  return v >= std::numeric_limits<std::int32_t>::min() &&
         v <= std::numeric_limits<std::int32_t>::max();
}

// Percents within -100..100 can neither overflow nor leave LevelToWord's range, so the loops
// below need no checks. They work in 16-bit lanes only (x * k is never formed in full), which lets
// them vectorise with plain SSE2. Exactness: k * x / 100 is either an exact half or at least 1/100
// away from one, so rounding the exact quotient gives what dividing in double precision and
// rounding gives.

// k / 100 in 0.16 fixed point, rounded down, for k = 0..99. Kept in a table: a factor the
// compiler sees being computed from k defeats its 16-bit multiply-high pattern.
constexpr std::array<std::uint16_t, 100> kHundredthsFactors = [] {
  std::array<std::uint16_t, 100> factors{};
  for (std::uint32_t k = 0; k < factors.size(); ++k) {
    factors[k] = static_cast<std::uint16_t>((k << 16) / 100);
  }
  return factors;
}();

// k * x / 100 rounded to nearest for k <= 99, x <= 65535; an exact half goes up when the lower
// neighbour's parity differs from `tieParity` (0: ties to even, 1: ties to odd).
constexpr std::uint16_t ScaleHundredths(std::uint16_t x, std::uint16_t k, std::uint16_t factor,
                                        std::uint16_t tieParity) {
  // factor is less than 1/65536 below k/100, so q is the floor of k * x / 100 or one less, and the
  // remainder r, 0..199, is exact in 16-bit wrap-around arithmetic. The floor is q + (r > 99) with
  // remainder r or r - 100; rounding adds one more when that remainder is above one half.
  const auto q = static_cast<std::uint16_t>((std::uint32_t{x} * factor) >> 16);
  const auto r = static_cast<std::int16_t>(static_cast<std::uint16_t>(x * k - q * 100));
  // 1 when an exact half above q goes up; then one above q + 1 stays, and the other way round.
  const auto odd = static_cast<std::int16_t>((q ^ tieParity) & 1U);
  const std::uint16_t upFromQ = static_cast<std::int16_t>(r + odd) > 50 ? 1 : 0;
  const std::uint16_t upFromNext = static_cast<std::int16_t>(r - odd) > 149 ? 1 : 0;
  return static_cast<std::uint16_t>(q + upFromQ + upFromNext);
}

// The unsigned reading of a word as an output level: one less from 0x8000 up.
constexpr std::uint16_t LevelOf(std::int16_t word) {
  const auto bits = static_cast<std::uint16_t>(word);
  return static_cast<std::uint16_t>(bits - (bits >> 15));
}

// The word of an output level 0..65535: levels from 32768 up are stored 65535 lower, which in
// 16 bits is one higher.
constexpr std::int16_t WordOf(std::uint16_t level) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(level + (level >> 15)));
}

// v = k * L / 100, ties to even.
DCA_VECTOR_CLONES void ScaleTowardsNone(std::span<const std::int16_t, kInputLevels> in,
                                        std::span<std::int16_t, kInputLevels> out,
                                        std::uint16_t k) {
  const std::uint16_t factor = kHundredthsFactors[k];
  for (std::size_t i = 0; i < in.size(); ++i) {
    out[i] = WordOf(ScaleHundredths(LevelOf(in[i]), k, factor, 0));
  }
}

// v = 65535 - k * (65535 - L) / 100, ties to even. 65535 is odd, so v's ties go to even exactly
// when the subtracted quotient's ties go to odd.
DCA_VECTOR_CLONES void ScaleTowardsFull(std::span<const std::int16_t, kInputLevels> in,
                                        std::span<std::int16_t, kInputLevels> out,
                                        std::uint16_t k) {
  const std::uint16_t factor = kHundredthsFactors[k];
  for (std::size_t i = 0; i < in.size(); ++i) {
    const auto distance = static_cast<std::uint16_t>(65535U - LevelOf(in[i]));
    const auto scaled = ScaleHundredths(distance, k, factor, 1);
    out[i] = WordOf(static_cast<std::uint16_t>(65535U - scaled));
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
  for (std::size_t i = 0; i < in.size(); ++i) {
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
    result[i] = *word;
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
    ScaleTowardsNone(in, dst, static_cast<std::uint16_t>(100 + percent));
  } else if (percent > 0 && percent <= 100) {
    ScaleTowardsFull(in, dst, static_cast<std::uint16_t>(100 - percent));
  } else {
    return AdjustCheckedPercent(in, dst, percent);
  }
  return AdjustStatus::Ok;
}

}  // namespace dca
