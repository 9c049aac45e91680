// The program exactly as it starts, ending once its window is on the screen.
#include "bench/linux/ShownProbe.hpp"
#include "ui/qt/Program.hpp"

int main(int argc, char** argv) {
  return dca::qt::RunAdjuster(argc, argv, &dca::bench::ExitWhenShown);
}
