#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/FilePath.hpp"
#include "core/GammaRamp.hpp"

namespace dca {

/// Name of the ramp file kept beside the program.
inline constexpr std::string_view kRampFileName = "mc.ms";

/// A file that has not produced its 768 numbers within this many bytes is rejected.
inline constexpr std::size_t kMaxRampFileBytes = std::size_t{1} << 20;

enum class RampFileProblem {
  CannotOpen,            ///< the file could not be opened (a directory cannot)
  CannotRead,            ///< reading failed part way
  TooLarge,              ///< no complete ramp within kMaxRampFileBytes
  ByteOrderMark,         ///< the text starts with a UTF-8/UTF-16 byte-order mark
  NotANumber,            ///< a character that cannot start or continue a number
  NumberOutOfRange,      ///< a number outside -32768..32767
  SpacesBetweenNumbers,  ///< two numbers separated by spaces alone
  EmptyField,            ///< a separator with no number before it (",," or a blank line)
  LoneLineBreak,         ///< a line feed without carriage return, or a carriage return alone
  TooFewNumbers,         ///< the text ends before the 768th number
};

/// What is wrong with a ramp file and where: `line` and `column` count from 1 (bytes within the
/// line), `number` is the 1-based position of the number being read (1..768).
struct RampFileError {
  RampFileProblem problem = RampFileProblem::CannotOpen;
  int line = 0;
  int column = 0;
  int number = 0;

  friend bool operator==(const RampFileError&, const RampFileError&) = default;
};

/// The file's path: the program's directory, the platform's separator, then the file name.
[[nodiscard]] FilePath RampFilePath(const FilePath& programDirectory);

/// The ramp of the first 768 numbers of a ramp text (level by level, red, green, blue within a
/// level; whatever follows them is not read), or what is wrong and where. `complete` says
/// whether `text` is the whole file or only its first bytes.
[[nodiscard]] std::expected<GammaRamp, RampFileError> ParseRampText(std::string_view text,
                                                                    bool complete);

/// The ramp as ramp-file text, the exact inverse of ParseRampText: one level a line, its red,
/// green and blue words in signed form separated by commas, each line ended by CR LF.
[[nodiscard]] std::string FormatRampText(const GammaRamp& ramp);

/// The extension of a kept ramp's file.
inline constexpr std::string_view kKeptRampExtension = ".ms";

/// The file name that keeps the ramp of the output called `outputName`: the name with every byte
/// outside A-Z, a-z, 0-9, "-" and "_" written as "%XX" (so "\\.\DISPLAY1" and names with "/"
/// or "." stay one plain file name), then kKeptRampExtension.
[[nodiscard]] std::string KeptRampFileName(std::string_view outputName);

/// The output name a kept ramp's file name stands for; nullopt for a name KeptRampFileName does
/// not give.
[[nodiscard]] std::optional<std::string> OutputNameOfKeptRamp(std::string_view fileName);

}  // namespace dca
