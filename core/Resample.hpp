#pragma once

#include <cstdint>
#include <span>

#include "core/GammaRamp.hpp"

namespace dca {

/// A device's gamma table of `table.size()` entries for one 256-word channel: the words' bits
/// unchanged at 256 entries, one word at 1 entry, linear interpolation rounded to nearest
/// otherwise. An empty table is left empty.
void ChannelToTable(std::span<const std::int16_t, kInputLevels> channel,
                    std::span<std::uint16_t> table);

/// The inverse: a device table of any non-zero size as 256 words, interpolated the same way.
/// An empty table leaves `channel` as it was.
void TableToChannel(std::span<const std::uint16_t> table,
                    std::span<std::int16_t, kInputLevels> channel);

}  // namespace dca
