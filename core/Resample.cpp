/*
 * Stretches or shrinks a 256-word channel to a device table of another size and back. Both
 * directions map the first and last entries onto each other and leave the points between to
 * Interpolate, which works on the words' bits read as unsigned values.
 */
#include "core/Resample.hpp"

#include <algorithm>
#include <bit>

namespace dca {
namespace {

// Linear interpolation of `values` (count entries) at position num / den, den > 0, rounded half
// up; num / den stays within 0..count - 1.
template <typename Values>
std::uint16_t Interpolate(const Values& values, long count, long num, long den) {
  const long index = num / den;
  const long frac = num % den;
  // At the last position index + 1 would lie past the end; its weight is zero there, but the entry
  // is still read.
  const long next = std::min<long>(index + 1, count - 1);
  const long low = values(index);
  const long high = values(next);
  // With low 10, high 20, den 4 and frac 1 this is (30 + 20 + 2) / 4 = 13, that is 12.5 rounded
  // up.
  return static_cast<std::uint16_t>((low * (den - frac) + high * frac + den / 2) / den);
}

}  // namespace

void ChannelToTable(std::span<const std::int16_t, kInputLevels> channel,
                    std::span<std::uint16_t> table) {
  const auto size = static_cast<long>(table.size());
  const auto level = [&](long i) {
    return std::bit_cast<std::uint16_t>(channel[static_cast<std::size_t>(i)]);
  };
  if (size == kInputLevels) {
    std::transform(channel.begin(), channel.end(), table.begin(),
                   [](std::int16_t w) { return std::bit_cast<std::uint16_t>(w); });
    return;
  }
  // A single entry would make the denominator size - 1 zero.
  if (size == 1) {
    table[0] = level(0);
    return;
  }
  for (long j = 0; j < size; ++j) {
    table[static_cast<std::size_t>(j)] =
        Interpolate(level, kInputLevels, j * (kInputLevels - 1), size - 1);
  }
}

void TableToChannel(std::span<const std::uint16_t> table,
                    std::span<std::int16_t, kInputLevels> channel) {
  const auto size = static_cast<long>(table.size());
  if (size == 0) {
    return;
  }
  if (size == kInputLevels) {
    std::transform(table.begin(), table.end(), channel.begin(),
                   [](std::uint16_t w) { return std::bit_cast<std::int16_t>(w); });
    return;
  }
  const auto entry = [&](long j) { return table[static_cast<std::size_t>(j)]; };
  for (long i = 0; i < kInputLevels; ++i) {
    const std::uint16_t v =
        size == 1 ? table[0] : Interpolate(entry, size, i * (size - 1), kInputLevels - 1);
    channel[static_cast<std::size_t>(i)] = std::bit_cast<std::int16_t>(v);
  }
}

}  // namespace dca
