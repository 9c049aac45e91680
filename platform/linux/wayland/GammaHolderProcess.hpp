#pragma once

#include <optional>

#include "platform/linux/wayland/GammaHolder.hpp"

namespace dca::holder {

/// The hidden mode of the program: takes the session's holder lock, the Wayland gamma controls
/// and the socket, writes one HolderStart byte to `readyFd` and closes it, then serves until the
/// compositor goes away. Returns the process's exit status.
[[nodiscard]] int RunHolderProcess(int readyFd);

/// When the program's arguments ask for the hidden mode (kHolderArgument and a descriptor
/// number, nothing else), runs it and returns its exit status; nullopt for any other arguments.
[[nodiscard]] std::optional<int> RunHolderMode(int argc, const char* const* argv);

}  // namespace dca::holder
