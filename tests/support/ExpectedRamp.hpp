#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/GammaRamp.hpp"
#include "tests/support/ReferenceAdjust.hpp"

namespace dca::test {

using Percents = std::array<int, 3>;

// `base` with each channel adjusted by its percent, word by word with the reference adjustment.
// Within the sliders' range no guard of the reference trips; the default rounding mode is the one
// it needs.
inline GammaRamp ExpectedRamp(const GammaRamp& base, const Percents& percents) {
  GammaRamp out;
  for (std::size_t w = 0; w < out.words.size(); ++w) {
    out.words[w] =
        ReferenceWord(base.words[w], static_cast<std::int16_t>(
                                         percents[w / static_cast<std::size_t>(kInputLevels)]))
            .value();
  }
  return out;
}

// The ramp in which level i of every channel has intensity i * 257.
inline GammaRamp LinearRamp() {
  GammaRamp ramp;
  for (std::size_t w = 0; w < ramp.words.size(); ++w) {
    ramp.words[w] = static_cast<std::int16_t>(static_cast<std::uint16_t>((w % 256) * 257));
  }
  return ramp;
}

// A ramp unlike any other seed's and unlike the linear ramp, with different channels and the
// awkward words 0x0000, 0x7FFF, 0x8000 and 0xFFFF in each channel.
inline GammaRamp ScatteredRamp(std::uint32_t seed) {
  GammaRamp ramp;
  std::uint32_t x = seed;
  for (auto& word : ramp.words) {
    x = x * 1664525U + 1013904223U;
    word = static_cast<std::int16_t>(static_cast<std::uint16_t>(x >> 16));
  }
  for (int c = 0; c < 3; ++c) {
    ramp.words[static_cast<std::size_t>(256 * c + 3)] = 0;
    ramp.words[static_cast<std::size_t>(256 * c + 100)] = 0x7FFF;
    ramp.words[static_cast<std::size_t>(256 * c + 101)] = static_cast<std::int16_t>(-32768);
    ramp.words[static_cast<std::size_t>(256 * c + 255)] = -1;
  }
  return ramp;
}

// A ramp whose words run through the whole 16-bit range in a pattern of their own for each seed.
inline GammaRamp SpreadRamp(int seed) {
  GammaRamp ramp;
  for (int i = 0; i < kRampWords; ++i) {
    ramp.words[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(
        static_cast<std::uint16_t>((i * 40503 + seed * 977 + 12345) & 0xFFFF));
  }
  return ramp;
}

// A ramp file's text: one level a line, its red, green and blue words in signed form, CRLF.
inline std::string RampFileText(const GammaRamp& ramp) {
  std::string text;
  for (std::size_t level = 0; level < 256; ++level) {
    for (std::size_t c = 0; c < 3; ++c) {
      text += std::to_string(ramp.words[256 * c + level]);
      text += c < 2 ? "," : "\r\n";
    }
  }
  return text;
}

}  // namespace dca::test
