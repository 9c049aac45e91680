/*
 * Runs AdjustChannel over its whole input space: 65536 baseline words against each percent an
 * int16_t can hold. BaselineRamps supplies the words, the fixture holds those ramps and fixes the
 * rounding mode, and CheckPercent compares the output with test::ReferenceWord. A separate test
 * ties that reference to worked values, so the comparison does not rest on the reference alone.
 * The last test needs no reference: it checks that the output keeps the order of a rising
 * baseline.
 */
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

// Keeps the low 16 bits as a signed word: Word(0xFFFF) is -1 and Word(0x8000) is -32768.
std::int16_t Word(std::uint32_t bits) {
  return static_cast<std::int16_t>(bits);
}

// Baseline ramps whose channels, taken together, hold every one of the 65536 words.
std::vector<GammaRamp> BaselineRamps() {
  constexpr std::uint32_t kRuns = 0x10000 / kInputLevels;
  // Rounds up: 256 runs over 3 channels need (256 + 2) / 3 = 86 ramps. The last ramp takes run 255
  // in channel 0 and keeps its initial zeros in the other two channels.
  std::vector<GammaRamp> ramps((kRuns + kChannels - 1) / kChannels);
  for (std::uint32_t r = 0; r < kRuns; ++r) {
    GammaRamp& ramp = ramps[r / kChannels];
    const auto channel = static_cast<ChannelIndex>(r % kChannels);
    for (int i = 0; i < kInputLevels; ++i) {
      ramp.At(i, channel) = Word(r * kInputLevels + static_cast<std::uint32_t>(i));
    }
  }
  return ramps;
}

// Fills an output before the call, so that a missing write, or a write by a refused call, shows up
// in the comparison.
GammaRamp Sentinel() {
  GammaRamp ramp;
  for (int i = 0; i < kRampWords; ++i) {
    ramp.words[static_cast<std::size_t>(i)] = Word(0xA5A5U ^ static_cast<std::uint32_t>(i * 31));
  }
  return ramp;
}

// The reference itself, against worked values of the channel adjustment.
TEST(ReferenceWord, MatchesWorkedValues) {
  // Exact halves in the table go to the even neighbour, which is what round-to-nearest mode does.
  // fesetround returns 0 once the mode is set.
  ASSERT_EQ(std::fesetround(FE_TONEAREST), 0);
  struct Case {
    std::uint32_t base;
    std::int16_t percent;
    std::uint32_t result;
  };
  // Trace of {0x4040, 50}: level 16448 moves half the way to 65535, to 40991.5, which rounds to
  // 40992. Levels above 32767 are stored one higher, so the word is 40993 = 0xA021. At percent 0
  // the word passes unchanged, so 0x8000 stays 0x8000.
  for (const Case& c : std::vector<Case>{{0x0101, -50, 0x0080},
                                         {0xFFFF, 50, 0xFFFF},
                                         {0x4040, 50, 0xA021},
                                         {0x0000, 50, 0x8001},
                                         {0xFFFF, -1, 0xFD70},
                                         {0x0000, 1, 0x028F},
                                         {0x8000, -1, 0x7EB7},
                                         {0x8001, 1, 0x8149},
                                         {0x8000, 0, 0x8000}}) {
    EXPECT_EQ(test::ReferenceWord(Word(c.base), c.percent), Word(c.result))
        << std::hex << c.base << " at " << std::dec << c.percent;
  }
}

class AdjustChannelExhaustive : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so nothing is compared under another
  // rounding mode.
  void SetUp() override { ASSERT_EQ(std::fesetround(FE_TONEAREST), 0); }

  // Adjusts every channel of every baseline ramp by `percent` and compares each word with the
  // reference, which must give a word without tripping any of its guards. Stops at the first
  // difference.
  void CheckPercent(ChannelPercent percent) {
    for (const GammaRamp& base : ramps_) {
      const GammaRamp baseCopy = base;
      GammaRamp out = Sentinel();
      for (ChannelIndex c = 0; c < kChannels; ++c) {
        ASSERT_EQ(AdjustChannel(base, out, percent, c), AdjustStatus::Ok) << "percent " << percent;
        for (int i = 0; i < kInputLevels; ++i) {
          const std::optional<std::int16_t> expected = test::ReferenceWord(base.At(i, c), percent);
          ASSERT_TRUE(expected.has_value())
              << "percent " << percent << " baseline word 0x" << std::hex
              << static_cast<std::uint16_t>(base.At(i, c)) << " trips a guard";
          ASSERT_EQ(out.At(i, c), *expected)
              << "percent " << percent << " baseline word 0x" << std::hex
              << static_cast<std::uint16_t>(base.At(i, c)) << " gave 0x"
              << static_cast<std::uint16_t>(out.At(i, c)) << ", expected 0x"
              << static_cast<std::uint16_t>(*expected);
        }
      }
      ASSERT_EQ(base, baseCopy);
    }
  }

  std::vector<GammaRamp> ramps_ = BaselineRamps();
};

// Every 16-bit percent: within the slider range each word matches the reference, outside it the
// call is refused and writes nothing.
TEST_F(AdjustChannelExhaustive, EveryWordAndPercentMatchesTheReference) {
  const GammaRamp sentinel = Sentinel();
  int adjusted = 0;
  int refused = 0;
  // The counter is an int because a 16-bit one could not exceed INT16_MAX and the loop would not
  // end.
  for (int percent = INT16_MIN; percent <= INT16_MAX; ++percent) {
    const auto p = static_cast<ChannelPercent>(percent);
    if (percent >= -50 && percent <= 50) {
      // An ASSERT inside a helper returns from the helper alone; this macro passes the stop on to
      // the test.
      ASSERT_NO_FATAL_FAILURE(CheckPercent(p));
      ++adjusted;
      continue;
    }
    // One output takes the refused calls for all three channels, so a single comparison afterwards
    // covers them.
    GammaRamp out = sentinel;
    for (ChannelIndex c = 0; c < kChannels; ++c) {
      ASSERT_EQ(AdjustChannel(ramps_.front(), out, p, c), AdjustStatus::PercentOutOfRange)
          << "percent " << percent;
    }
    ASSERT_EQ(out, sentinel) << "percent " << percent;
    ++refused;
  }
  EXPECT_EQ(adjusted, 101);
  EXPECT_EQ(refused, 65536 - 101);
}

// A baseline that never falls gives output channels that never fall, for every slider value.
TEST_F(AdjustChannelExhaustive, RisingBaselineStaysRising) {
  GammaRamp base;
  for (int i = 0; i < kInputLevels; ++i) {
    base.At(i, 0) = Word(static_cast<std::uint32_t>(i) * 257U);
    // Climbs to 0x7F7F at level 127, then stays flat at 0x8000, the word that shares its output
    // level with 0x7FFF.
    base.At(i, 1) = Word(i < 128 ? 0x7F00U + static_cast<std::uint32_t>(i) : 0x8000U);
    base.At(i, 2) = Word(0xFF00U + static_cast<std::uint32_t>(i));
  }
  for (int percent = -50; percent <= 50; ++percent) {
    GammaRamp out;
    for (ChannelIndex c = 0; c < kChannels; ++c) {
      ASSERT_EQ(AdjustChannel(base, out, static_cast<ChannelPercent>(percent), c),
                AdjustStatus::Ok);
      for (int i = 1; i < kInputLevels; ++i) {
        // Compared unsigned, since as signed numbers the words from 0x8000 up would sort below 0.
        // Equal neighbours are allowed.
        ASSERT_LE(static_cast<std::uint16_t>(out.At(i - 1, c)),
                  static_cast<std::uint16_t>(out.At(i, c)))
            << "percent " << percent << " channel " << c << " level " << i;
      }
    }
  }
}

}  // namespace
}  // namespace dca
