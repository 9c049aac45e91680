// The program exactly as it starts, ending once its window is on the screen.
#include "bench/linux/ShownProbe.hpp"
#include "ui/qt/Program_internal.hpp"

int main(int argc, char** argv) {
  return dca::qt::RunAdjusterThen(argc, argv, &dca::bench::ExitWhenShown);
}
