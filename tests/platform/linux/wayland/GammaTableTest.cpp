#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "platform/linux/wayland/GammaTable.hpp"
#include "tests/support/ReferenceResample.hpp"

namespace dca::wayland {
namespace {

// Different curves per channel, both signs of the stored words.
GammaRamp SampleRamp() {
  GammaRamp ramp;
  for (ChannelIndex c = 0; c < kChannels; ++c) {
    for (int i = 0; i < kInputLevels; ++i) {
      const double x = i / 255.0;
      const double curve = std::pow(x, 0.6 + 0.5 * c);
      ramp.At(i, c) = std::bit_cast<std::int16_t>(static_cast<std::uint16_t>(curve * 65535.0));
    }
  }
  return ramp;
}

TEST(WaylandGammaTable, RedGreenBlueOneAfterAnotherEachResampledToTheOutputsSize) {
  const GammaRamp ramp = SampleRamp();
  for (const std::size_t size : {std::size_t{256}, std::size_t{1024}, std::size_t{4096},
                                 std::size_t{257}, std::size_t{2}, std::size_t{1}}) {
    std::vector<std::uint16_t> table{1, 2, 3};  // whatever was there before goes
    UpdateGammaTable(ramp, nullptr, size, table);
    ASSERT_EQ(table.size(), 3 * size) << size;
    for (ChannelIndex c = 0; c < kChannels; ++c) {
      const std::vector<std::uint16_t> channel = test::ReferenceTable(ramp.Channel(c), size);
      const auto begin =
          table.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(c) * size);
      EXPECT_TRUE(std::equal(channel.begin(), channel.end(), begin)) << size << " channel " << c;
      // The ends of the scale are the ramp's own first and last words, at every size.
      EXPECT_EQ(*begin, std::bit_cast<std::uint16_t>(ramp.At(0, c))) << size;
      if (size > 1) {
        EXPECT_EQ(*(begin + static_cast<std::ptrdiff_t>(size - 1)),
                  std::bit_cast<std::uint16_t>(ramp.At(255, c)))
            << size;
      }
    }
  }
}

TEST(WaylandGammaTable, At256TheWordsGoBitForBit) {
  const GammaRamp ramp = SampleRamp();
  std::vector<std::uint16_t> table;
  UpdateGammaTable(ramp, nullptr, 256, table);
  for (int i = 0; i < kRampWords; ++i) {
    EXPECT_EQ(table[static_cast<std::size_t>(i)],
              std::bit_cast<std::uint16_t>(ramp.words[static_cast<std::size_t>(i)]))
        << i;
  }
}

TEST(WaylandGammaTable, At1024TheIdentityStaysTheIdentity) {
  std::vector<std::uint16_t> table;
  UpdateGammaTable(IdentityRamp(), nullptr, 1024, table);
  for (std::size_t c = 0; c < 3; ++c) {
    for (std::size_t j = 0; j < 1024; ++j) {
      // The identity is linear, so its resampling is j * 65535 / 1023 within rounding.
      const double exact = static_cast<double>(j) * 65535.0 / 1023.0;
      EXPECT_LE(std::abs(table[c * 1024 + j] - exact), 0.5 + 1e-9) << c << " " << j;
    }
  }
}

// The table kept between writes, updated channel by channel, is always the one made afresh.
TEST(WaylandGammaTable, AnUpdatedTableIsTheFreshTableOfTheNewRamp) {
  std::uint64_t state = 12345;
  const auto next = [&state](std::uint64_t bound) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return (state >> 33) % bound;
  };
  GammaRamp ramp = SampleRamp();
  std::size_t size = 1024;
  std::vector<std::uint16_t> kept;
  UpdateGammaTable(ramp, nullptr, size, kept);
  for (int step = 0; step < 200; ++step) {
    const GammaRamp previous = ramp;
    // Mostly one channel at a time, as a slider moves; now and then all of them, or none.
    const std::uint64_t what = next(8);
    for (ChannelIndex c = 0; c < kChannels; ++c) {
      if (what == 7 || (what < 3 && static_cast<std::uint64_t>(c) == what)) {
        for (std::int16_t& word : ramp.Channel(c)) {
          word = static_cast<std::int16_t>(next(65536) - 32768);
        }
      }
    }
    if (next(20) == 0) {
      size = size == 1024 ? 256 : 1024;  // another size: the kept table cannot be used
    }
    UpdateGammaTable(ramp, &previous, size, kept);
    std::vector<std::uint16_t> fresh;
    UpdateGammaTable(ramp, nullptr, size, fresh);
    ASSERT_EQ(kept, fresh) << "step " << step;
  }
}

}  // namespace
}  // namespace dca::wayland
