#include "platform/linux/posix/PosixProcess.hpp"

#include <cstdio>
#include <cstdlib>

namespace dca::posix {

void PosixProcess::EndProcess() {
  // Whatever the program printed must not be lost; nothing else needs an orderly shutdown.
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace dca::posix
