#pragma once

#include "platform/Process.hpp"

namespace dca::posix {

/// Ends the process with status 0 without running destructors or exit handlers: the window and
/// its X connections go with the process, and the last ramp stays on the server.
class PosixProcess final : public ProcessControl {
 public:
  [[noreturn]] void EndProcess() override;
};

}  // namespace dca::posix
