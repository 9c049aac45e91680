#include "platform/linux/PosixProgramFiles.hpp"

#include <system_error>

namespace dca::posix {

std::optional<std::filesystem::path> PosixProgramFiles::ExecutableDirectory() {
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || !executable.has_parent_path()) {
    return std::nullopt;
  }
  return executable.parent_path();
}

bool PosixProgramFiles::RampFileExists(const std::filesystem::path& path) {
  // Follows symbolic links, like opening the file would; a directory of that name is no file.
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

}  // namespace dca::posix
