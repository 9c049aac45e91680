#pragma once

namespace dca {

/// The running process.
class ProcessControl {
 public:
  ProcessControl() = default;
  ProcessControl(const ProcessControl&) = delete;
  ProcessControl& operator=(const ProcessControl&) = delete;
  virtual ~ProcessControl() = default;

  /// Ends the whole program at once; the real implementations do not return.
  virtual void EndProcess() = 0;
};

}  // namespace dca
