#pragma once

#include "core/GammaRamp.hpp"

namespace dca {

enum class AdjustStatus {
  Ok,
  ChannelOutOfRange,  ///< channel not 0..2; nothing was written
  Overflow,           ///< a step left its integer range; nothing was written
};

/// Rewrites channel `channel` of `out` from the same channel of `base`: a negative percent scales
/// each output level towards none, a positive one scales its distance from full intensity, zero
/// copies the words. Results are rounded to nearest, ties to even. Only that channel of `out`
/// changes, and only when the result is Ok.
[[nodiscard]] AdjustStatus AdjustChannel(const GammaRamp& base, GammaRamp& out,
                                         ChannelPercent percent, ChannelIndex channel);

}  // namespace dca
