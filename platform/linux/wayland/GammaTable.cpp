/*
 * Updates the caller's table in place, so the slices of unchanged channels carry over unless the
 * size changes.
 */
#include "platform/linux/wayland/GammaTable.hpp"

#include <algorithm>
#include <span>

#include "core/Resample.hpp"

namespace dca::wayland {

void UpdateGammaTable(const GammaRamp& ramp, const GammaRamp* previous, std::size_t gammaSize,
                      std::vector<std::uint16_t>& table) {
  if (table.size() != 3 * gammaSize) {
    table.assign(3 * gammaSize, 0);
    // The table now holds only zeros, so skipping an equal channel would leave its slice zero.
    previous = nullptr;
  }
  for (ChannelIndex c = 0; c < kChannels; ++c) {
    const auto channel = ramp.Channel(c);
    if (previous != nullptr &&
        std::equal(channel.begin(), channel.end(), previous->Channel(c).begin())) {
      continue;
    }
    // With gammaSize 1024, channel 1 fills entries 1024 to 2047.
    ChannelToTable(channel,
                   std::span(table).subspan(static_cast<std::size_t>(c) * gammaSize, gammaSize));
  }
}

}  // namespace dca::wayland
