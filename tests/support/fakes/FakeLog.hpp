#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/Log.hpp"

namespace dca::fake {

/// A log that keeps its lines for the test to read.
class FakeLog final : public Log {
 public:
  void Write(std::string_view message) override { lines_.emplace_back(message); }

  [[nodiscard]] const std::vector<std::string>& Lines() const { return lines_; }
  void Clear() { lines_.clear(); }

 private:
  std::vector<std::string> lines_;
};

}  // namespace dca::fake
