#pragma once

// Free of Xlib, for code that holds descriptors and no X handles; LinuxHandles.hpp includes it.

#include <unistd.h>

#include "platform/UniqueHandle.hpp"

namespace dca::posix {

/// Owns a file descriptor until it is closed; -1 holds nothing.
using FileDescriptor = UniqueValue<int, &::close, -1>;

}  // namespace dca::posix
