/*
 * Checks the conversion between one channel of a ramp and a gamma table of a given length, in both
 * directions. Each test fills a table with ChannelToTable, and the first two read it back with
 * TableToChannel. Length 256 must keep the bits exactly, while other lengths must equal what a
 * separate reference implementation computes.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "core/Resample.hpp"
#include "tests/support/ReferenceResample.hpp"

namespace dca {
namespace {

GammaRamp SampleRamp() {
  GammaRamp ramp;
  // The sum wraps at 16 bits: word 5 is 39595 + 25 = 39620, stored as -25916. Interpolating such
  // words as signed numbers would give other results than the unsigned table.
  for (int i = 0; i < kRampWords; ++i) {
    // Covers both signs of the stored words and an uneven curve.
    ramp.words[static_cast<std::size_t>(i)] =
        static_cast<std::int16_t>(static_cast<std::uint16_t>((i * 7919 + (i * i) % 613) & 0xFFFF));
  }
  return ramp;
}

TEST(Resample, Size256CopiesTheBitsOfEveryWord) {
  const GammaRamp ramp = SampleRamp();
  for (ChannelIndex c = 0; c < kChannels; ++c) {
    std::vector<std::uint16_t> server(256);
    ChannelToTable(ramp.Channel(c), server);
    for (int i = 0; i < 256; ++i) {
      EXPECT_EQ(server[static_cast<std::size_t>(i)], std::bit_cast<std::uint16_t>(ramp.At(i, c)));
    }
    GammaRamp back;
    TableToChannel(server, back.Channel(c));
    EXPECT_TRUE(
        std::equal(back.Channel(c).begin(), back.Channel(c).end(), ramp.Channel(c).begin()));
  }
}

TEST(Resample, OtherSizesInterpolateLinearly) {
  const GammaRamp ramp = SampleRamp();
  // 255 and 257 sit one to either side of the plain copy at 256, and a table of 1 has no second
  // entry to interpolate towards.
  for (const std::size_t size : {1U, 2U, 16U, 255U, 257U, 1024U, 4096U}) {
    std::vector<std::uint16_t> server(size);
    ChannelToTable(ramp.Channel(1), server);
    EXPECT_EQ(server, test::ReferenceTable(ramp.Channel(1), size)) << "to " << size;

    GammaRamp back;
    TableToChannel(server, back.Channel(1));
    const std::vector<std::uint16_t> expected = test::ReferenceResampled(server, 256);
    for (int i = 0; i < 256; ++i) {
      EXPECT_EQ(std::bit_cast<std::uint16_t>(back.At(i, 1)), expected[static_cast<std::size_t>(i)])
          << "from " << size << " at " << i;
    }
  }
}

TEST(Resample, EndsOfTheRampStayPut) {
  const GammaRamp identity = IdentityRamp();
  std::vector<std::uint16_t> server(1024);
  ChannelToTable(identity.Channel(0), server);
  EXPECT_EQ(server.front(), 0);
  EXPECT_EQ(server.back(), 65535);
}

}  // namespace
}  // namespace dca
