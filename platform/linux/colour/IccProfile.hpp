#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/GammaRamp.hpp"
#include "platform/Error.hpp"

namespace dca::colour {

/// The bytes of an ICC profile file.
using ProfileBytes = std::vector<std::uint8_t>;

/// The entries of a profile's metadata dictionary (its 'meta' tag), which colord shows as the
/// profile's Metadata: names and values, in the order they stand.
using ProfileMetadata = std::vector<std::pair<std::string, std::string>>;

/// The calibration (VCGT) of an ICC profile as a ramp of 256 levels, resampled when the table
/// has another size; the identity when the profile has none. What is wrong when the bytes are
/// no profile.
[[nodiscard]] std::expected<GammaRamp, Error> ReadCalibration(
    std::span<const std::uint8_t> profile);

/// The metadata dictionary of an ICC profile; empty when it has none.
[[nodiscard]] std::expected<ProfileMetadata, Error> ReadMetadata(
    std::span<const std::uint8_t> profile);

/// A profile whose calibration is `ramp` (256 entries of 16 bits, so every word is kept) and
/// whose other tags are those of `base`, or of sRGB when `base` is empty; `description` is the
/// name the desktop's colour settings show, and `metadata` is set in its dictionary over what
/// `base` has there. Its header carries the profile's MD5 ID.
[[nodiscard]] std::expected<ProfileBytes, Error> ProfileWithCalibration(
    std::span<const std::uint8_t> base, const GammaRamp& ramp, std::string_view description,
    const ProfileMetadata& metadata = {});

/// The MD5 digest of `bytes` in 32 lower-case hex digits, as colord and Mutter name profile
/// files by their content.
[[nodiscard]] std::string Md5Hex(std::span<const std::uint8_t> bytes);

}  // namespace dca::colour
