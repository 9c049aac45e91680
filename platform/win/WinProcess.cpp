/*
 * Ends the whole process at once with exit status 0.
 */
#include "platform/win/WinProcess.hpp"

#include <windows.h>

namespace dca::win {

void WinProcess::EndProcess() {
  ExitProcess(0);
}

}  // namespace dca::win
