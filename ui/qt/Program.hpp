#pragma once

namespace dca::qt {

/// Runs the program's window: checks that a window can open here, loads Qt's Chinese texts, wires
/// the real services to the window and runs the event loop; the exit status.
int RunAdjuster(int argc, char** argv);

}  // namespace dca::qt
