#include <type_traits>

#include "ui/qt/Program.hpp"
#include "ui/qt/WindowModule.hpp"

extern "C" __attribute__((visibility("default"))) int dca_run_window(int argc, char** argv) {
  return dca::qt::RunAdjuster(argc, argv);
}

// The program calls the entry through this type.
static_assert(std::is_same_v<decltype(&dca_run_window), dca::qt::WindowEntry>);
