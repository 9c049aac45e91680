#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>

namespace dca {

inline constexpr int kInputLevels = 256;
inline constexpr int kChannels = 3;
inline constexpr int kRampWords = kInputLevels * kChannels;

/// 0 red, 1 green, 2 blue; selects a ramp channel, a slider and a label alike.
using ChannelIndex = std::int16_t;

/// Channel percent as the sliders hold it.
using ChannelPercent = std::int16_t;

/// One display gamma ramp, laid out exactly like the platform's gamma buffer: three runs of 256
/// words (red, green, blue), each word the unsigned intensity stored in signed form.
struct GammaRamp {
  std::array<std::int16_t, kRampWords> words{};

  /// The 256 words of one channel; `channel` must be 0..2.
  [[nodiscard]] std::span<std::int16_t, kInputLevels> Channel(ChannelIndex channel) {
    return std::span<std::int16_t, kInputLevels>(words.data() + kInputLevels * channel,
                                                 kInputLevels);
  }
  [[nodiscard]] std::span<const std::int16_t, kInputLevels> Channel(ChannelIndex channel) const {
    return std::span<const std::int16_t, kInputLevels>(words.data() + kInputLevels * channel,
                                                       kInputLevels);
  }

  /// The same memory as a (level, channel) table, level running fastest.
  [[nodiscard]] std::int16_t& At(int level, ChannelIndex channel) {
    return words[static_cast<std::size_t>(kInputLevels * channel + level)];
  }
  [[nodiscard]] std::int16_t At(int level, ChannelIndex channel) const {
    return words[static_cast<std::size_t>(kInputLevels * channel + level)];
  }

  friend bool operator==(const GammaRamp&, const GammaRamp&) = default;
};

// The platform reads and writes this memory directly: 768 words, nothing else.
static_assert(sizeof(GammaRamp) == kRampWords * sizeof(std::uint16_t));
static_assert(std::is_standard_layout_v<GammaRamp>);
static_assert(std::is_trivially_copyable_v<GammaRamp>);

/// Output level of a stored word, 0..65534 (the scale runs to 65535, so 0x8000 reads as 0x7FFF).
[[nodiscard]] constexpr std::int32_t WordToLevel(std::int16_t word) {
  return word < 0 ? std::int32_t{word} + 65535 : std::int32_t{word};
}

/// Stored word of an output level; nullopt (overflow) outside -32768..98302.
[[nodiscard]] constexpr std::optional<std::int16_t> LevelToWord(std::int32_t level) {
  if (level > 32767) {
    level -= 65535;
  }
  if (level < -32768 || level > 32767) {
    return std::nullopt;
  }
  return static_cast<std::int16_t>(level);
}

/// The ramp that leaves every colour as it is: level i of every channel has intensity i * 257.
[[nodiscard]] GammaRamp IdentityRamp();

/// False for the all-zero ramp that a display which never had one (an X server without a
/// monitor) reports: as a baseline or a saved file it would turn the screen black.
[[nodiscard]] bool IsUsableRamp(const GammaRamp& ramp);

}  // namespace dca
