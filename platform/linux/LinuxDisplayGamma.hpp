#pragma once

#include <memory>

#include "platform/DisplayGamma.hpp"

namespace dca::linux_gamma {

/// The display gamma of this session, the one choice that the window and the command line share.
[[nodiscard]] std::unique_ptr<DisplayGammaService> MakeDisplayGamma();

}  // namespace dca::linux_gamma
