#include "ui/qt/Program.hpp"

int main(int argc, char** argv) {
  return dca::qt::RunAdjuster(argc, argv);
}
