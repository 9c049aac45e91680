#pragma once

#include <expected>
#include <string>

#include "core/FilePath.hpp"
#include "core/GammaRamp.hpp"
#include "core/RampFile.hpp"
#include "platform/ProgramFiles.hpp"

namespace dca {

/// What is wrong with a ramp file and, when known, where: "含有不是整数的内容（第 2 行第 3 列，
/// 第 5 个数）". The window's warning and the command line's message both carry it.
[[nodiscard]] std::string RampFileProblemText(const RampFileError& error);

/// The ramp of what ReadFile gave, or what is wrong with it. A file that did not open is
/// CannotOpen whatever the reason (the window has one text for all of them).
[[nodiscard]] std::expected<GammaRamp, RampFileError> ParseRampFileContents(
    const FileContents& contents);

/// The ramp of the file at `path`, read through `files` (at most kMaxRampFileBytes of it), or
/// what is wrong with it.
[[nodiscard]] std::expected<GammaRamp, RampFileError> LoadRampFile(ProgramFiles& files,
                                                                   const FilePath& path);

}  // namespace dca
