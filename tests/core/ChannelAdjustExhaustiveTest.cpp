#include <gtest/gtest.h>

#include <array>
#include <cfenv>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/ChannelAdjust.hpp"
#include "tests/support/ReferenceAdjust.hpp"

namespace dca {
namespace {

std::int16_t Word(std::uint32_t bits) {
  return static_cast<std::int16_t>(bits);
}

// Baseline ramps whose channels, taken together, hold every one of the 65536 words, followed by
// channels of one repeated word (0x0000, 0x8000, 0xFFFF) for the percents that overflow elsewhere.
std::vector<GammaRamp> BaselineRamps() {
  std::vector<std::vector<std::int16_t>> runs;
  for (std::uint32_t start = 0; start <= 0xFFFF; start += kInputLevels) {
    std::vector<std::int16_t> run;
    for (std::uint32_t i = 0; i < kInputLevels; ++i) {
      run.push_back(Word(start + i));
    }
    runs.push_back(run);
  }
  for (const std::uint32_t bits : {0x0000U, 0x8000U, 0xFFFFU}) {
    runs.emplace_back(kInputLevels, Word(bits));
  }
  std::vector<GammaRamp> ramps((runs.size() + kChannels - 1) / kChannels);
  for (std::size_t r = 0; r < runs.size(); ++r) {
    GammaRamp& ramp = ramps[r / kChannels];
    const auto channel = static_cast<ChannelIndex>(r % kChannels);
    for (int i = 0; i < kInputLevels; ++i) {
      ramp.At(i, channel) = runs[r][static_cast<std::size_t>(i)];
    }
  }
  return ramps;
}

GammaRamp Sentinel() {
  GammaRamp ramp;
  for (int i = 0; i < kRampWords; ++i) {
    ramp.words[static_cast<std::size_t>(i)] = Word(0xA5A5U ^ static_cast<std::uint32_t>(i * 31));
  }
  return ramp;
}

class AdjustChannelExhaustive : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(std::fesetround(FE_TONEAREST), 0); }

  // Adjusts every channel of every baseline ramp by `percent` and compares each result with the
  // reference: when the reference gives all 256 words of a channel, AdjustChannel must give
  // exactly those; when a guard trips for any word, it must report Overflow and write nothing.
  // Returns how many channels were adjusted and how many overflowed.
  std::pair<int, int> CheckPercent(ChannelPercent percent) {
    int adjusted = 0;
    int overflowed = 0;
    const GammaRamp sentinel = Sentinel();
    for (const GammaRamp& base : ramps_) {
      const GammaRamp baseCopy = base;
      GammaRamp out = sentinel;
      for (ChannelIndex c = 0; c < kChannels; ++c) {
        std::array<std::int16_t, kInputLevels> expected{};
        bool fits = true;
        for (int i = 0; i < kInputLevels && fits; ++i) {
          const std::optional<std::int16_t> result = test::ReferenceWord(base.At(i, c), percent);
          fits = result.has_value();
          expected[static_cast<std::size_t>(i)] = result.value_or(0);
        }
        const AdjustStatus status = AdjustChannel(base, out, percent, c);
        if (fits) {
          ++adjusted;
          EXPECT_EQ(status, AdjustStatus::Ok) << "percent " << percent;
          for (int i = 0; i < kInputLevels; ++i) {
            if (out.At(i, c) != expected[static_cast<std::size_t>(i)]) {
              ADD_FAILURE() << "percent " << percent << " baseline word 0x" << std::hex
                            << static_cast<std::uint16_t>(base.At(i, c)) << " gave 0x"
                            << static_cast<std::uint16_t>(out.At(i, c)) << ", expected 0x"
                            << static_cast<std::uint16_t>(expected[static_cast<std::size_t>(i)]);
              return {adjusted, overflowed};
            }
          }
        } else {
          ++overflowed;
          EXPECT_EQ(status, AdjustStatus::Overflow) << "percent " << percent;
          for (int i = 0; i < kInputLevels; ++i) {
            if (out.At(i, c) != sentinel.At(i, c)) {
              ADD_FAILURE() << "percent " << percent << " wrote level " << i << " on overflow";
              return {adjusted, overflowed};
            }
          }
        }
      }
      EXPECT_EQ(base, baseCopy);
    }
    return {adjusted, overflowed};
  }

  std::vector<GammaRamp> ramps_ = BaselineRamps();
};

// The slider range and the rest of -100..100, where no guard can trip.
TEST_F(AdjustChannelExhaustive, EveryWordAndPercentMatchesTheReference) {
  for (int percent = -100; percent <= 100; ++percent) {
    const auto [adjusted, overflowed] = CheckPercent(static_cast<ChannelPercent>(percent));
    ASSERT_EQ(overflowed, 0) << "percent " << percent;
    ASSERT_GT(adjusted, 0);
  }
}

// Percents whose factor k is negative: results either fit a word or LevelToWord overflows.
TEST_F(AdjustChannelExhaustive, PercentsBeyondHundredFollowTheGuards) {
  int adjusted = 0;
  int overflowed = 0;
  for (const ChannelPercent percent :
       std::initializer_list<ChannelPercent>{101, -101, 150, -150, 1000, -1000, 32767, -32767}) {
    const auto [a, o] = CheckPercent(percent);
    adjusted += a;
    overflowed += o;
  }
  // Both outcomes must have been exercised, or the comparison above proves little.
  EXPECT_GT(adjusted, 0);
  EXPECT_GT(overflowed, 0);
}

TEST_F(AdjustChannelExhaustive, MostNegativePercentOverflowsAndWritesNothing) {
  const GammaRamp sentinel = Sentinel();
  for (const GammaRamp& base : ramps_) {
    GammaRamp out = sentinel;
    for (ChannelIndex c = 0; c < kChannels; ++c) {
      ASSERT_EQ(AdjustChannel(base, out, INT16_MIN, c), AdjustStatus::Overflow);
    }
    ASSERT_EQ(out, sentinel);
  }
}

TEST_F(AdjustChannelExhaustive, OverflowInLevelToWordLeavesTheChannel) {
  // 1000 percent of the linear ramp: v = 65535 + 9 * (65535 - L) leaves LevelToWord's range.
  const GammaRamp base = IdentityRamp();
  const GammaRamp sentinel = Sentinel();
  GammaRamp out = sentinel;
  EXPECT_EQ(test::ReferenceWord(base.At(0, 0), 1000), std::nullopt);
  EXPECT_EQ(AdjustChannel(base, out, 1000, 0), AdjustStatus::Overflow);
  EXPECT_EQ(AdjustChannel(base, out, -1000, 2), AdjustStatus::Overflow);
  EXPECT_EQ(out, sentinel);
}

// A baseline that never falls gives output channels that never fall, for every slider value.
TEST_F(AdjustChannelExhaustive, RisingBaselineStaysRising) {
  GammaRamp base;
  for (int i = 0; i < kInputLevels; ++i) {
    base.At(i, 0) = Word(static_cast<std::uint32_t>(i) * 257U);
    base.At(i, 1) = Word(i < 128 ? 0x7F00U + static_cast<std::uint32_t>(i) : 0x8000U);
    base.At(i, 2) = Word(0xFF00U + static_cast<std::uint32_t>(i));
  }
  for (int percent = -50; percent <= 50; ++percent) {
    GammaRamp out;
    for (ChannelIndex c = 0; c < kChannels; ++c) {
      ASSERT_EQ(AdjustChannel(base, out, static_cast<ChannelPercent>(percent), c),
                AdjustStatus::Ok);
      for (int i = 1; i < kInputLevels; ++i) {
        ASSERT_LE(static_cast<std::uint16_t>(out.At(i - 1, c)),
                  static_cast<std::uint16_t>(out.At(i, c)))
            << "percent " << percent << " channel " << c << " level " << i;
      }
    }
  }
}

}  // namespace
}  // namespace dca
