#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace dca::drive {

/// How a command ended and what it wrote.
struct Finished {
  int status = -1;  ///< the exit status; -1 when it could not start or ended by a signal
  std::string out;
  std::string err;
};

/// Runs `argv` without a shell (argv[0] looked up in PATH) with `extraEnvironment` ("NAME=value")
/// put before the tests' own; captures standard output and error, and waits for the end.
[[nodiscard]] Finished RunCaptured(const std::vector<std::string>& argv,
                                   const std::vector<std::string>& extraEnvironment = {});

/// Whether a process we did not start ourselves has ended: gone, or a zombie nobody has reaped
/// yet (it is not our child, so it cannot be waited for).
[[nodiscard]] bool ProcessEnded(pid_t pid);
/// Waits up to `limit` for ProcessEnded; whether it came.
[[nodiscard]] bool WaitForProcessEnd(pid_t pid, std::chrono::milliseconds limit);

}  // namespace dca::drive
