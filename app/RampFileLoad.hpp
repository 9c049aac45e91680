#pragma once

#include <optional>

#include "core/FilePath.hpp"
#include "core/GammaRamp.hpp"
#include "core/RampFile.hpp"
#include "platform/ProgramFiles.hpp"

namespace dca {

/// Reads the ramp file at `path` through `files` (at most kMaxRampFileBytes of it) and parses it
/// into `ramp`; on any error `ramp` is left as it was. Nullopt means success.
[[nodiscard]] std::optional<RampFileError> LoadRampFile(ProgramFiles& files, const FilePath& path,
                                                        GammaRamp& ramp);

}  // namespace dca
