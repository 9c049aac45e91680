#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DisplayGamma.hpp"
#include "platform/Error.hpp"
#include "platform/Log.hpp"

namespace dca {

/// The failures as gtest prints them: what failed and why.
inline void PrintTo(const Error& error, std::ostream* out) {
  *out << '{' << error.what << " | " << error.why << '}';
}
inline void PrintTo(const Applied& answer, std::ostream* out) {
  if (answer) {
    *out << "taken";
  } else {
    PrintTo(answer.error(), out);
  }
}

namespace xtest {

/// A log that keeps every line the backend writes, for the tests to read.
class TestLog final : public Log {
 public:
  void Write(std::string_view message) override { lines.emplace_back(message); }

  std::vector<std::string> lines;
};

}  // namespace xtest
}  // namespace dca
