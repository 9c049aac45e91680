#pragma once

#include "platform/Process.hpp"

namespace dca::win {

/// ExitProcess: nothing of the program runs after it, no destructor included.
class WinProcess final : public ProcessControl {
 public:
  [[noreturn]] void EndProcess() override;
};

}  // namespace dca::win
