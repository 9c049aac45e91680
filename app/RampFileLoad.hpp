#pragma once

#include <optional>
#include <string>

#include "core/FilePath.hpp"
#include "core/GammaRamp.hpp"
#include "core/RampFile.hpp"
#include "platform/ProgramFiles.hpp"

namespace dca {

/// What is wrong with a ramp file and, when known, where: "含有不是整数的内容（第 2 行第 3 列，
/// 第 5 个数）". The window's warning and the command line's message both carry it.
[[nodiscard]] std::string RampFileProblemText(const RampFileError& error);

/// Parses what ReadFile gave into `ramp`; on any error `ramp` is left as it was. A file that did
/// not open is CannotOpen whatever the reason (the window has one text for all of them).
[[nodiscard]] std::optional<RampFileError> ParseRampFileContents(const FileContents& contents,
                                                                 GammaRamp& ramp);

/// Reads the ramp file at `path` through `files` (at most kMaxRampFileBytes of it) and parses it
/// into `ramp`; on any error `ramp` is left as it was. Nullopt means success.
[[nodiscard]] std::optional<RampFileError> LoadRampFile(ProgramFiles& files, const FilePath& path,
                                                        GammaRamp& ramp);

}  // namespace dca
