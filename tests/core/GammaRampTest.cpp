/*
 * Checks the number scale and the memory layout that the ramp code builds on. WordToLevel and
 * LevelToWord are tried on chosen values, then as a pair over the full range in both directions.
 * The ramp tests compare addresses rather than values, so they show that At, Channel and words
 * reach the same storage.
 */
#include "core/GammaRamp.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <utility>

#include "tests/support/ExpectedRamp.hpp"

namespace dca {
namespace {

std::int16_t Word(std::uint16_t bits) {
  return static_cast<std::int16_t>(bits);
}

struct WordLevel {
  std::uint16_t word;
  std::int32_t level;
};

// Up to 0x7FFF the level is the unsigned reading of the word; above that it is one less. So 0x7FFF
// and 0x8000 share level 32767, and 0xFFFF is 65534.
TEST(WordToLevel, GivesTheOutputLevelOfEachWord) {
  const WordLevel cases[] = {
      {0x0000, 0},     {0x7FFF, 32767}, {0x8000, 32767}, {0x8001, 32768},
      {0x8080, 32895}, {0xFFFE, 65533}, {0xFFFF, 65534},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WordToLevel(Word(c.word)), c.level) << std::hex << c.word;
  }
}

TEST(LevelToWord, GivesTheStoredWordOfEachLevel) {
  // Levels outside 0 to 65534 can still give a word, by keeping the low 16 bits: 65535 is stored
  // one higher as 65536, which leaves 0x0000.
  const WordLevel cases[] = {
      {0x0000, 0},     {0x7FFF, 32767}, {0x8001, 32768}, {0x8002, 32769},  {0xFFFF, 65534},
      {0x0000, 65535}, {0x7FFF, 98302}, {0xFFFF, -1},    {0x8000, -32768},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LevelToWord(c.level), std::optional<std::int16_t>(Word(c.word))) << c.level;
  }
}

TEST(LevelToWord, ReportsOverflowOutsideItsRange) {
  // 98303 and -32769 lie one step outside the accepted levels -32768 to 98302.
  for (const std::int32_t level : {98303, -32769, INT32_MAX, INT32_MIN}) {
    EXPECT_EQ(LevelToWord(level), std::nullopt) << level;
  }
}

TEST(WordToLevel, RoundTripChangesOnlyWord8000) {
  // The counter is wider than 16 bits so that it can pass 0xFFFF and end the loop.
  for (std::uint32_t bits = 0; bits <= 0xFFFF; ++bits) {
    const std::int16_t word = Word(static_cast<std::uint16_t>(bits));
    const std::int16_t expected = bits == 0x8000 ? Word(0x7FFF) : word;
    ASSERT_EQ(LevelToWord(WordToLevel(word)), std::optional<std::int16_t>(expected)) << bits;
  }
}

TEST(LevelToWord, RoundTripKeepsEveryLevelAndOrder) {
  std::uint16_t previous = 0;
  for (std::int32_t level = 0; level <= 65534; ++level) {
    const std::optional<std::int16_t> word = LevelToWord(level);
    ASSERT_TRUE(word.has_value()) << level;
    ASSERT_EQ(WordToLevel(*word), level);
    const auto unsignedReading = static_cast<std::uint16_t>(*word);
    ASSERT_NE(unsignedReading, 0x8000) << level;
    // Level 0 has no predecessor to compare with.
    if (level > 0) {
      ASSERT_GT(unsignedReading, previous) << level;
    }
    previous = unsignedReading;
  }
}

TEST(GammaRamp, IsChannelMajorAndBothViewsShareItsMemory) {
  GammaRamp ramp;
  for (const std::int16_t word : ramp.words) {
    ASSERT_EQ(word, 0);
  }
  // Channels follow one another in blocks of 256 words, so channel 1 starts at word 256 and level
  // 255 of channel 2 is word 767.
  EXPECT_EQ(&ramp.At(0, 1), &ramp.words[256]);
  EXPECT_EQ(&ramp.At(255, 2), &ramp.words[767]);
  EXPECT_EQ(&ramp.At(0, 0), static_cast<void*>(&ramp));
  for (ChannelIndex c = 0; c < kChannels; ++c) {
    const auto channel = ramp.Channel(c);
    for (int i = 0; i < kInputLevels; ++i) {
      ASSERT_EQ(&channel[static_cast<std::size_t>(i)], &ramp.At(i, c));
      ASSERT_EQ(&ramp.At(i, c), &ramp.words[static_cast<std::size_t>(256 * c + i)]);
    }
  }
  ramp.Channel(1)[0] = 7;
  EXPECT_EQ(ramp.At(0, 1), 7);
  // as_const selects the read-only view, which must see the write made through the mutable one.
  EXPECT_EQ(std::as_const(ramp).Channel(1)[0], 7);
}

TEST(GammaRamp, IdentityRampHasIntensityLevelTimes257) {
  EXPECT_EQ(IdentityRamp(), test::LinearRamp());
}

}  // namespace
}  // namespace dca
