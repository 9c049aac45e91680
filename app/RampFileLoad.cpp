/*
 * Turns what came of reading a ramp file into a GammaRamp or a RampFileError, and words such an
 * error for the user. LoadRampFile reads the file and passes the contents to
 * ParseRampFileContents, which parses them only after a successful read. RampFileProblemText is
 * the separate step a caller takes to show the error.
 */
#include "app/RampFileLoad.hpp"

#include <string>

#include "app/Texts.hpp"

namespace dca {
namespace {

// No default case, so a compiler that checks switches over enums can point out a new
// RampFileProblem that has no text. A value outside the list gives an empty view.
std::string_view ProblemText(RampFileProblem problem) {
  std::string_view text;
  switch (problem) {
    case RampFileProblem::CannotOpen:
      text = texts::kCannotOpen;
      break;
    case RampFileProblem::CannotRead:
      text = texts::kCannotRead;
      break;
    case RampFileProblem::TooLarge:
      text = texts::kTooLarge;
      break;
    case RampFileProblem::ByteOrderMark:
      text = texts::kByteOrderMark;
      break;
    case RampFileProblem::NotANumber:
      text = texts::kNotANumber;
      break;
    case RampFileProblem::NumberOutOfRange:
      text = texts::kNumberOutOfRange;
      break;
    case RampFileProblem::SpacesBetweenNumbers:
      text = texts::kSpacesBetweenNumbers;
      break;
    case RampFileProblem::EmptyField:
      text = texts::kEmptyField;
      break;
    case RampFileProblem::LoneLineBreak:
      text = texts::kLoneLineBreak;
      break;
    case RampFileProblem::TooFewNumbers:
      text = texts::kTooFewNumbers;
      break;
  }
  return text;
}

}  // namespace

std::string RampFileProblemText(const RampFileError& error) {
  std::string text(ProblemText(error.problem));
  if (error.line > 0) {
    text += texts::kPlaceOpen;
    text += std::to_string(error.line);
    text += texts::kPlaceLine;
    text += std::to_string(error.column);
    text += texts::kPlaceColumn;
    text += std::to_string(error.number);
    text += texts::kPlaceClose;
  }
  return text;
}

std::expected<GammaRamp, RampFileError> ParseRampFileContents(const FileContents& contents) {
  switch (contents.status) {
    case FileReadStatus::Read:
      return ParseRampText(contents.bytes, contents.complete);
    case FileReadStatus::CannotRead:
      return std::unexpected(RampFileError{RampFileProblem::CannotRead, 0, 0, 0});
    // These share the return after the switch, which also catches a status outside the list.
    case FileReadStatus::NotFound:
    case FileReadStatus::IsFolder:
    case FileReadStatus::NotAllowed:
    case FileReadStatus::CannotOpen:
      break;
  }
  return std::unexpected(RampFileError{RampFileProblem::CannotOpen, 0, 0, 0});
}

std::expected<GammaRamp, RampFileError> LoadRampFile(ProgramFiles& files, const FilePath& path) {
  return ParseRampFileContents(files.ReadFile(path, kMaxRampFileBytes));
}

}  // namespace dca
