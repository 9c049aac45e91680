#pragma once

#include "core/GammaRamp.hpp"

namespace dca {

/// The channel percents the sliders can give, and the only ones AdjustChannel accepts.
inline constexpr ChannelPercent kLowestPercent = -50;
inline constexpr ChannelPercent kHighestPercent = 50;

enum class AdjustStatus {
  Ok,
  ChannelOutOfRange,  ///< channel not 0..2; nothing was written
  PercentOutOfRange,  ///< percent not -50..50; nothing was written
};

/// Rewrites channel `channel` of `out` from the same channel of `base`: a negative percent scales
/// each output level towards none, a positive one scales its distance from full intensity, zero
/// copies the words. Results are rounded to nearest, ties to even. Only that channel of `out`
/// changes, and only when the result is Ok.
[[nodiscard]] AdjustStatus AdjustChannel(const GammaRamp& base, GammaRamp& out,
                                         ChannelPercent percent, ChannelIndex channel);

}  // namespace dca
