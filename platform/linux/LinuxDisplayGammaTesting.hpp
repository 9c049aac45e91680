#pragma once

// What the tests and benchmarks put in place of the compositor's answer and of this program as
// the gamma holder. Not part of the library's interface.

#include <functional>
#include <memory>

#include "platform/DisplayGamma.hpp"
#include "platform/Log.hpp"
#include "platform/linux/wayland/WaylandGamma.hpp"
#include "platform/linux/wayland/holder/HolderStart.hpp"

namespace dca::linux_gamma {

/// Asks the compositor named by WAYLAND_DISPLAY what it offers for gamma.
using WaylandProbe = std::function<wayland::WaylandGammaSupport()>;

/// MakeDisplayGamma, with the compositor asked through `probe` and a holder, when one is to be
/// started, started with `launch`.
[[nodiscard]] std::unique_ptr<DisplayGammaService> MakeDisplayGamma(Log& log, ChangeWatch watch,
                                                                    WaylandProbe probe,
                                                                    holder::HolderLaunch launch);

}  // namespace dca::linux_gamma
