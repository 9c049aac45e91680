/*
 * Sends text straight to standard output or standard error through WriteAll, which finishes short
 * writes and reports any error as false.
 */
#include "platform/linux/posix/PosixStandardStreams.hpp"

#include <unistd.h>

#include "platform/linux/posix/FileDescriptor.hpp"

namespace dca::posix {

bool PosixStandardStreams::WriteOutput(std::string_view text) {
  return WriteAll(STDOUT_FILENO, text);
}

bool PosixStandardStreams::WriteError(std::string_view text) {
  return WriteAll(STDERR_FILENO, text);
}

}  // namespace dca::posix
