/*
 * Pins AdjustChannel to hand-worked results and to its calling contract. The tables feed chosen
 * baseline words through it at five percents and compare the stored words, covering the ends of
 * the range, the area around 0x8000 and exact halves. The other tests look at what surrounds the
 * arithmetic: which arguments are refused and in what order, that one channel of the output
 * changes while the baseline does not, and that a result depends on the baseline rather than on
 * earlier output. Outputs usually start as Sentinel, so that untouched words can be recognised.
 */
#include "core/ChannelAdjust.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace dca {
namespace {

std::int16_t Word(std::uint16_t bits) {
  return static_cast<std::int16_t>(bits);
}

// A ramp whose every word differs from anything the adjustment writes in these tests' channels.
GammaRamp Sentinel() {
  GammaRamp ramp;
  for (int i = 0; i < kRampWords; ++i) {
    ramp.words[static_cast<std::size_t>(i)] = Word(static_cast<std::uint16_t>(0x5A5A + 7 * i));
  }
  return ramp;
}

// The position in this list is also the index into the results arrays of both tables, so a change
// of order or length must be made in those rows too. It holds both ends of the accepted range,
// zero and the two steps next to it.
constexpr ChannelPercent kTablePercents[] = {-50, -1, 0, 1, 50};

// One input level of the identity ramp with its stored word, which is level * 257, and the word
// expected at each percent.
struct LinearRow {
  int level;
  std::uint16_t baseline;
  std::uint16_t results[5];  // for kTablePercents
};

// The rows near level 128 cross the gap in the word scale. Level 129 at -1 percent: word 0x8181
// stands for 33152, and 33152 * 0.99 = 32820.48 rounds to 32820, stored one higher as 0x8035.
// Level 128 gives 32566.05, which stays below the gap and is stored as it is, 0x7F36.
TEST(AdjustChannel, LinearBaselineTable) {
  const LinearRow rows[] = {
      {0, 0x0000, {0x0000, 0x0000, 0x0000, 0x028F, 0x8001}},
      {1, 0x0101, {0x0080, 0x00FE, 0x0101, 0x038E, 0x8081}},
      {2, 0x0202, {0x0101, 0x01FD, 0x0202, 0x048C, 0x8101}},
      {64, 0x4040, {0x2020, 0x3F9C, 0x4040, 0x422B, 0xA021}},
      {127, 0x7F7F, {0x3FC0, 0x7E39, 0x7F7F, 0x80C9, 0xBFC0}},
      {128, 0x8080, {0x4040, 0x7F36, 0x8080, 0x81C6, 0xC040}},
      {129, 0x8181, {0x40C0, 0x8035, 0x8181, 0x82C5, 0xC0C1}},
      {192, 0xC0C0, {0x6060, 0xBED3, 0xC0C0, 0xC162, 0xE060}},
      {254, 0xFEFE, {0x7F7E, 0xFC71, 0xFEFE, 0xFF01, 0xFF7F}},
      {255, 0xFFFF, {0x7FFF, 0xFD70, 0xFFFF, 0xFFFF, 0xFFFF}},
  };
  const GammaRamp base = IdentityRamp();
  for (std::size_t p = 0; p < std::size(kTablePercents); ++p) {
    GammaRamp out = Sentinel();
    for (ChannelIndex c = 0; c < kChannels; ++c) {
      ASSERT_EQ(AdjustChannel(base, out, kTablePercents[p], c), AdjustStatus::Ok);
    }
    for (const auto& row : rows) {
      for (ChannelIndex c = 0; c < kChannels; ++c) {
        // Checks the table's own baseline column against the ramp, so that a wrong row is not
        // taken for a wrong adjustment.
        ASSERT_EQ(base.At(row.level, c), Word(row.baseline));
        EXPECT_EQ(out.At(row.level, c), Word(row.results[p]))
            << "percent " << kTablePercents[p] << " level " << row.level << " channel " << c;
      }
    }
  }
}

struct SpecialRow {
  std::uint16_t baseline;
  std::uint16_t results[5];  // for kTablePercents
};

// 0x7FFF and 0x8000 both stand for level 32767, so their rows agree except at percent 0, where the
// word is copied and 0x8000 survives. At -50 percent 0x8001 meets them as well: 32768 / 2 is
// 16384, and 32767 / 2 = 16383.5 rounds to the even 16384.
TEST(AdjustChannel, SpecialWordsTable) {
  const SpecialRow rows[] = {
      {0x0000, {0x0000, 0x0000, 0x0000, 0x028F, 0x8001}},
      {0x7FFF, {0x4000, 0x7EB7, 0x7FFF, 0x8148, 0xC000}},
      {0x8000, {0x4000, 0x7EB7, 0x8000, 0x8148, 0xC000}},
      {0x8001, {0x4000, 0x7EB8, 0x8001, 0x8149, 0xC001}},
      {0xFFFF, {0x7FFF, 0xFD70, 0xFFFF, 0xFFFF, 0xFFFF}},
  };
  GammaRamp base;
  for (std::size_t r = 0; r < std::size(rows); ++r) {
    // The row number serves as the input level; the words are placed in channel 1 and the
    // remaining levels stay 0.
    base.At(static_cast<int>(r), 1) = Word(rows[r].baseline);
  }
  for (std::size_t p = 0; p < std::size(kTablePercents); ++p) {
    GammaRamp out = Sentinel();
    ASSERT_EQ(AdjustChannel(base, out, kTablePercents[p], 1), AdjustStatus::Ok);
    for (std::size_t r = 0; r < std::size(rows); ++r) {
      EXPECT_EQ(out.At(static_cast<int>(r), 1), Word(rows[r].results[p]))
          << std::hex << "baseline 0x" << rows[r].baseline << std::dec << " percent "
          << kTablePercents[p];
    }
  }
}

// Exact halves go to the even neighbour; rounding halves upwards would give the other word.
TEST(AdjustChannel, StepByStepCases) {
  struct Case {
    ChannelPercent percent;
    std::uint16_t baseline;
    std::uint16_t result;
  };
  // Negative percents scale the level towards 0; positive ones move it by that share of its
  // distance to 65535. For 0xFFFF at 50 the level is 65534 and the distance 1, hence 65534.5.
  // Rounding that up would give 65535, which LevelToWord turns into 0x0000, so full intensity
  // would become black.
  const Case cases[] = {
      {-50, 0x0101, 0x0080},  // 128.5 -> 128
      {50, 0xFFFF, 0xFFFF},   // 65534.5 -> 65534: full intensity stays full
      {50, 0x4040, 0xA021},   // 40991.5 -> 40992
      {50, 0x0000, 0x8001},   // 32767.5 -> 32768, never the word 0x8000
      {-1, 0xFFFF, 0xFD70},   // 64878.66 -> 64879
      {1, 0x0000, 0x028F},    // 655.35 -> 655, from the largest product
  };
  for (const auto& c : cases) {
    for (ChannelIndex channel = 0; channel < kChannels; ++channel) {
      GammaRamp base;
      // Level 200 has no special meaning: the result depends on the word, not on its position.
      base.At(200, channel) = Word(c.baseline);
      GammaRamp out = Sentinel();
      ASSERT_EQ(AdjustChannel(base, out, c.percent, channel), AdjustStatus::Ok);
      EXPECT_EQ(out.At(200, channel), Word(c.result))
          << "percent " << c.percent << " channel " << channel;
    }
  }
}

// The entry checks: channel first, then percent; a refused call writes nothing.
TEST(AdjustChannel, EntryChecksTable) {
  struct Case {
    ChannelPercent percent;
    ChannelIndex channel;
    AdjustStatus status;
  };
  // Both limits, -50 and 50, are accepted and their neighbours -51 and 51 refused. The last two
  // rows break both rules at once and expect the channel error, which fixes the order of the
  // checks.
  const Case cases[] = {
      {-50, 0, AdjustStatus::Ok},
      {50, 2, AdjustStatus::Ok},
      {0, 1, AdjustStatus::Ok},
      {-50, 3, AdjustStatus::ChannelOutOfRange},
      {0, -1, AdjustStatus::ChannelOutOfRange},
      {50, INT16_MIN, AdjustStatus::ChannelOutOfRange},
      {0, INT16_MAX, AdjustStatus::ChannelOutOfRange},
      {-51, 0, AdjustStatus::PercentOutOfRange},
      {51, 1, AdjustStatus::PercentOutOfRange},
      {-100, 2, AdjustStatus::PercentOutOfRange},
      {100, 0, AdjustStatus::PercentOutOfRange},
      {INT16_MIN, 1, AdjustStatus::PercentOutOfRange},
      {INT16_MAX, 2, AdjustStatus::PercentOutOfRange},
      {51, 3, AdjustStatus::ChannelOutOfRange},
      {INT16_MIN, -1, AdjustStatus::ChannelOutOfRange},
  };
  const GammaRamp base = IdentityRamp();
  const GammaRamp sentinel = Sentinel();
  for (const auto& c : cases) {
    GammaRamp out = sentinel;
    EXPECT_EQ(AdjustChannel(base, out, c.percent, c.channel), c.status)
        << "percent " << c.percent << " channel " << c.channel;
    if (c.status != AdjustStatus::Ok) {
      EXPECT_EQ(out, sentinel) << "percent " << c.percent << " channel " << c.channel;
    } else {
      // An accepted call must write, even at percent 0, where it copies the baseline channel.
      EXPECT_NE(out, sentinel) << "percent " << c.percent << " channel " << c.channel;
    }
  }
}

TEST(AdjustChannel, ChangesOnlyTheGivenChannelOfOut) {
  GammaRamp base;
  for (int i = 0; i < kRampWords; ++i) {
    // The largest value is 767 * 85 + 3 = 65198, so nothing wraps and each position has its own
    // word; a read from the wrong place would change the result.
    base.words[static_cast<std::size_t>(i)] = Word(static_cast<std::uint16_t>(i * 85 + 3));
  }
  const GammaRamp baseCopy = base;
  for (ChannelIndex c = 0; c < kChannels; ++c) {
    for (const ChannelPercent percent : std::initializer_list<ChannelPercent>{-50, -7, 0, 13, 50}) {
      GammaRamp out = Sentinel();
      ASSERT_EQ(AdjustChannel(base, out, percent, c), AdjustStatus::Ok);
      EXPECT_EQ(base, baseCopy);
      // What stood in `out` before has no influence on the channel written.
      GammaRamp fromZero;
      ASSERT_EQ(AdjustChannel(base, fromZero, percent, c), AdjustStatus::Ok);
      const GammaRamp sentinel = Sentinel();
      for (ChannelIndex other = 0; other < kChannels; ++other) {
        for (int i = 0; i < kInputLevels; ++i) {
          // The channel just adjusted must equal the run that started from zeros; the other two
          // must still hold their sentinel words.
          const std::int16_t expected = other == c ? fromZero.At(i, c) : sentinel.At(i, other);
          ASSERT_EQ(out.At(i, other), expected) << c << " " << percent << " " << other << " " << i;
        }
      }
    }
  }
}

TEST(AdjustChannel, RepeatsAndNeverAccumulates) {
  GammaRamp base = IdentityRamp();
  // 0x8000 is put in so that the final step can show percent 0 copying words: a trip through the
  // output level would bring it back as 0x7FFF.
  base.At(7, 2) = Word(0x8000);
  GammaRamp once = Sentinel();
  ASSERT_EQ(AdjustChannel(base, once, -33, 2), AdjustStatus::Ok);
  // Starts from the finished result, so a second call that built on the output instead of the
  // baseline would darken it again.
  GammaRamp twice = once;
  ASSERT_EQ(AdjustChannel(base, twice, -33, 2), AdjustStatus::Ok);
  EXPECT_EQ(twice, once);

  ASSERT_EQ(AdjustChannel(base, twice, 0, 2), AdjustStatus::Ok);
  for (int i = 0; i < kInputLevels; ++i) {
    EXPECT_EQ(twice.At(i, 2), base.At(i, 2)) << i;  // 0x8000 included
  }
}

}  // namespace
}  // namespace dca
