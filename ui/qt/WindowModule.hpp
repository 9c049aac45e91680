#pragma once

namespace dca::qt {

/// The module that holds the Qt window: in its installed folder relative to the program's, or
/// beside the program.
inline constexpr const char* kWindowModuleFile = "display-colour-adjuster-window.so";
/// Its one entry point: runs the window and returns the exit status.
inline constexpr const char* kWindowEntryName = "dca_run_window";
using WindowEntry = int (*)(int argc, char** argv);

}  // namespace dca::qt
