#include "platform/linux/GammaHolder.hpp"
#include "ui/qt/Program.hpp"

int main(int argc, char** argv) {
  // The hidden mode that keeps a Wayland session's gamma controls; it never starts Qt.
  if (const std::optional<int> status = dca::holder::RunHolderMode(argc, argv)) {
    return *status;
  }
  return dca::qt::RunAdjuster(argc, argv);
}
