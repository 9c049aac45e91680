#include "platform/linux/posix/PosixStandardStreams.hpp"

#include <unistd.h>

#include <cerrno>

namespace dca::posix {

bool WriteAll(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool PosixStandardStreams::WriteOutput(std::string_view text) {
  return WriteAll(STDOUT_FILENO, text);
}

bool PosixStandardStreams::WriteError(std::string_view text) {
  return WriteAll(STDERR_FILENO, text);
}

}  // namespace dca::posix
