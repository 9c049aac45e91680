#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/GammaRamp.hpp"

namespace dca::wayland {

/// Makes `table` the gamma table the protocol sends for `ramp` on an output of `gammaSize`
/// entries: red, then green, then blue, each channel resampled from its 256 words. `previous` is
/// the ramp `table` was last made for at this size, or null: only the channels that differ from
/// it are resampled again, as a slider move changes one channel.
void UpdateGammaTable(const GammaRamp& ramp, const GammaRamp* previous, std::size_t gammaSize,
                      std::vector<std::uint16_t>& table);

}  // namespace dca::wayland
