#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/Resample.hpp"

namespace dca {
namespace {

// Reference: linear interpolation in double precision, rounded half up.
std::vector<std::uint16_t> Resampled(const std::vector<double>& from, int size) {
  std::vector<std::uint16_t> out(static_cast<std::size_t>(size));
  for (int j = 0; j < size; ++j) {
    const double position =
        size == 1 ? 0.0
                  : static_cast<double>(j) * static_cast<double>(from.size() - 1) / (size - 1);
    const auto low = static_cast<std::size_t>(std::floor(position));
    const std::size_t high = std::min(low + 1, from.size() - 1);
    const double fraction = position - static_cast<double>(low);
    out[static_cast<std::size_t>(j)] = static_cast<std::uint16_t>(
        std::floor(from[low] * (1 - fraction) + from[high] * fraction + 0.5));
  }
  return out;
}

GammaRamp SampleRamp() {
  GammaRamp ramp;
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
  for (const int size : {1, 2, 16, 255, 257, 1024, 4096}) {
    std::vector<double> levels;
    for (const std::int16_t w : ramp.Channel(1)) {
      levels.push_back(std::bit_cast<std::uint16_t>(w));
    }
    std::vector<std::uint16_t> server(static_cast<std::size_t>(size));
    ChannelToTable(ramp.Channel(1), server);
    EXPECT_EQ(server, Resampled(levels, size)) << "to " << size;

    GammaRamp back;
    TableToChannel(server, back.Channel(1));
    const std::vector<double> serverLevels(server.begin(), server.end());
    const std::vector<std::uint16_t> expected = Resampled(serverLevels, 256);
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
