#pragma once

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace dca::test {

// The adjustment of one word as the reference algorithm states it: 16- and 32-bit integer steps,
// a double-precision division and std::nearbyint (ties to even under FE_TONEAREST). Every guard
// is checked explicitly; nullopt means a guard tripped. Callers set FE_TONEAREST.
inline std::optional<std::int16_t> ReferenceWord(std::int16_t baseline, std::int16_t percent) {
  if (percent == 0) {
    return baseline;
  }
  // Output level: the unsigned reading, one lower from 0x8000 up (so 0x8000 reads as 0x7FFF).
  const std::int32_t bits = static_cast<std::uint16_t>(baseline);
  const std::int32_t level = bits < 0x8000 ? bits : bits - 1;

  // k = 100 - abs(p) in 16 bits: abs(-32768) has no 16-bit value.
  if (percent == std::numeric_limits<std::int16_t>::min()) {
    return std::nullopt;
  }
  const int magnitude = percent < 0 ? -percent : percent;
  const int k = 100 - magnitude;
  if (k < std::numeric_limits<std::int16_t>::min() ||
      k > std::numeric_limits<std::int16_t>::max()) {
    return std::nullopt;
  }
  const std::int64_t operand = percent < 0 ? level : std::int64_t{65535} - level;
  const std::int64_t product = std::int64_t{k} * operand;
  if (product < std::numeric_limits<std::int32_t>::min() ||
      product > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  const double quotient = static_cast<double>(product) / 100.0;
  const double x = percent < 0 ? quotient : 65535.0 - quotient;
  if (!std::isfinite(x)) {
    return std::nullopt;
  }
  const double rounded = std::nearbyint(x);
  if (rounded < -2147483648.0 || rounded > 2147483647.0) {
    return std::nullopt;
  }
  auto v = static_cast<std::int32_t>(rounded);
  if (v > 32767) {
    v -= 65535;
  }
  if (v < -32768 || v > 32767) {
    return std::nullopt;
  }
  return static_cast<std::int16_t>(v);
}

}  // namespace dca::test
