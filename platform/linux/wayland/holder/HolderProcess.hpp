#pragma once

#include <optional>

#include "platform/Log.hpp"

namespace dca::holder {

/// The hidden mode of the program, in the session of WAYLAND_DISPLAY and the session bus: takes
/// the display's holder name (ending at once when another holder has it), then each output's
/// gamma control from the compositor, then serves them until the compositor or the bus goes
/// away. What fails goes to `log`, which every part of the holder writes to. Returns the
/// process's exit status.
[[nodiscard]] int RunHolderProcess(Log& log);

/// When the program's arguments ask for the hidden mode (kHolderArgument alone), runs it with the
/// system log under the program's name and returns its exit status; nullopt for any other
/// arguments.
[[nodiscard]] std::optional<int> RunHolderMode(int argc, const char* const* argv);

}  // namespace dca::holder
