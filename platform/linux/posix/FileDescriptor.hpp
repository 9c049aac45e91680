#pragma once

// Descriptors and their reads and writes, for code that holds no other handles.

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string_view>

#include "platform/UniqueHandle.hpp"

namespace dca::posix {

/// Owns a file descriptor until it is closed; -1 holds nothing.
using FileDescriptor = UniqueValue<int, &::close, -1>;

/// Writes `size` bytes in one call, again when a signal interrupts it; whether all were written.
[[nodiscard]] inline bool WriteRetrying(int fd, const void* data, std::size_t size) {
  ssize_t written = 0;
  do {
    written = ::write(fd, data, size);
  } while (written < 0 && errno == EINTR);
  return written >= 0 && static_cast<std::size_t>(written) == size;
}

/// Writes all of `bytes`, in as many calls as it takes and again after interruptions; false on
/// any error.
[[nodiscard]] inline bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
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

/// Reads `size` bytes in one call, again when a signal interrupts it; whether all were read.
[[nodiscard]] inline bool ReadRetrying(int fd, void* data, std::size_t size) {
  ssize_t got = 0;
  do {
    got = ::read(fd, data, size);
  } while (got < 0 && errno == EINTR);
  return got >= 0 && static_cast<std::size_t>(got) == size;
}

}  // namespace dca::posix
