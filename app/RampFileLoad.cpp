#include "app/RampFileLoad.hpp"

namespace dca {

std::optional<RampFileError> LoadRampFile(ProgramFiles& files, const FilePath& path,
                                          GammaRamp& ramp) {
  const FileContents contents = files.ReadFile(path, kMaxRampFileBytes);
  switch (contents.status) {
    case FileReadStatus::Read:
      return ParseRampText(contents.bytes, contents.complete, ramp);
    case FileReadStatus::CannotRead:
      return RampFileError{RampFileProblem::CannotRead, 0, 0, 0};
    case FileReadStatus::CannotOpen:
      break;
  }
  return RampFileError{RampFileProblem::CannotOpen, 0, 0, 0};
}

}  // namespace dca
