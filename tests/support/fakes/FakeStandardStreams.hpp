#pragma once

#include <string>
#include <string_view>

#include "platform/StandardStreams.hpp"

namespace dca::fake {

/// Standard output and error kept in memory; either can be made to fail.
class FakeStandardStreams final : public StandardStreams {
 public:
  [[nodiscard]] const std::string& Output() const { return output_; }
  [[nodiscard]] const std::string& Error() const { return error_; }
  /// While set, writes to standard output fail and keep nothing.
  void FailOutput(bool fail) { failOutput_ = fail; }

  [[nodiscard]] bool WriteOutput(std::string_view text) override {
    if (failOutput_) {
      return false;
    }
    output_ += text;
    return true;
  }
  [[nodiscard]] bool WriteError(std::string_view text) override {
    error_ += text;
    return true;
  }

 private:
  std::string output_;
  std::string error_;
  bool failOutput_ = false;
};

}  // namespace dca::fake
