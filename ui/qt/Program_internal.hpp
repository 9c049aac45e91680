#pragma once

// For the start-up's test and benchmark, which drive the window the start-up shows.

#include <functional>

class QWidget;

namespace dca::qt {

/// RunAdjuster, calling `afterShow` with the window once it has been shown and before the event
/// loop starts.
int RunAdjusterThen(int argc, char** argv, const std::function<void(QWidget&)>& afterShow);

}  // namespace dca::qt
