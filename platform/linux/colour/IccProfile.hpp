#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/GammaRamp.hpp"

namespace dca::colour {

/// The bytes of an ICC profile file.
using ProfileBytes = std::vector<std::uint8_t>;

/// The calibration (VCGT) of an ICC profile as a ramp of 256 levels, resampled when the table
/// has another size; the identity when the profile has none. What is wrong when the bytes are
/// no profile.
[[nodiscard]] std::expected<GammaRamp, std::string> ReadCalibration(
    std::span<const std::uint8_t> profile);

/// A profile whose calibration is `ramp` (256 entries of 16 bits, so every word is kept) and
/// whose other tags are those of `base`, or of sRGB when `base` is empty; `description` is the
/// name the desktop's colour settings show. Its header carries the profile's MD5 ID.
[[nodiscard]] std::expected<ProfileBytes, std::string> ProfileWithCalibration(
    std::span<const std::uint8_t> base, const GammaRamp& ramp, std::string_view description);

/// The MD5 digest of `bytes` in 32 lower-case hex digits, as colord and Mutter name profile
/// files by their content.
[[nodiscard]] std::string Md5Hex(std::span<const std::uint8_t> bytes);

}  // namespace dca::colour
