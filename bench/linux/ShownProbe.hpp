#pragma once

class QWidget;

namespace dca::bench {

/// Once `window` has been exposed and painted, prints "shown" on stdout and ends the process
/// at once, so that a run measures start-up to the first frame and the memory it took.
void ExitWhenShown(QWidget& window);

}  // namespace dca::bench
