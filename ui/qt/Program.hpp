#pragma once

#include <functional>

class QWidget;

namespace dca::qt {

/// Runs the program: checks for an X display, loads Qt's Chinese texts, wires the real services
/// to the window and runs the event loop. `afterShow`, when given, runs once the window has been
/// shown.
int RunAdjuster(int argc, char** argv, const std::function<void(QWidget&)>& afterShow = {});

}  // namespace dca::qt
