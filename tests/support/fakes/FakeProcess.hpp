#pragma once

#include "platform/Process.hpp"
#include "tests/support/fakes/EventLog.hpp"

namespace dca::fake {

/// Records the end of the process instead of ending it. Log entry: "Process.EndProcess".
class FakeProcess final : public ProcessControl {
 public:
  explicit FakeProcess(EventLog& log) : log_(log) {}

  [[nodiscard]] int EndProcessCalls() const { return endProcessCalls_; }

  void EndProcess() override {
    ++endProcessCalls_;
    log_.Record("Process.EndProcess");
  }

 private:
  EventLog& log_;
  int endProcessCalls_ = 0;
};

}  // namespace dca::fake
