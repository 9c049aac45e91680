#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/GammaRamp.hpp"

namespace dca::test {

// `from` resampled to `size` entries, stated as the point on the line between the two entries
// nearest to entry j's place j * (from.size() - 1) / (size - 1), in long double, rounded half up.
// Where both sizes are equal every place is a whole entry, so the values come through as they
// are.
inline std::vector<std::uint16_t> ReferenceResampled(std::span<const std::uint16_t> from,
                                                     std::size_t size) {
  std::vector<std::uint16_t> to(size);
  const std::size_t last = from.size() - 1;
  for (std::size_t j = 0; j < size; ++j) {
    const long double place = size == 1
                                  ? 0.0L
                                  : static_cast<long double>(j) * static_cast<long double>(last) /
                                        static_cast<long double>(size - 1);
    const auto below = static_cast<std::size_t>(std::floor(place));
    const std::size_t above = below < last ? below + 1 : last;
    const long double low = from[below];
    const long double high = from[above];
    const long double value = std::lerp(low, high, place - static_cast<long double>(below));
    to[j] = static_cast<std::uint16_t>(std::floor(value + 0.5L));
  }
  return to;
}

// A device table of `size` entries for one channel of 256 words: the words' unsigned readings
// resampled.
inline std::vector<std::uint16_t> ReferenceTable(std::span<const std::int16_t> channel,
                                                 std::size_t size) {
  std::vector<std::uint16_t> levels;
  for (const std::int16_t word : channel) {
    levels.push_back(std::bit_cast<std::uint16_t>(word));
  }
  return ReferenceResampled(levels, size);
}

// What an output of `size` entries should get for `ramp`: each channel through ReferenceTable,
// red first.
inline std::vector<std::uint16_t> ReferenceTables(const GammaRamp& ramp, std::size_t size) {
  std::vector<std::uint16_t> words;
  for (ChannelIndex c = 0; c < kChannels; ++c) {
    const std::vector<std::uint16_t> channel = ReferenceTable(ramp.Channel(c), size);
    words.insert(words.end(), channel.begin(), channel.end());
  }
  return words;
}

}  // namespace dca::test
