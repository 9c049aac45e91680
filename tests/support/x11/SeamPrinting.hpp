#pragma once

#include <ostream>

#include "platform/DisplayGamma.hpp"
#include "platform/Error.hpp"

namespace dca {

/// A failure as gtest prints it: what failed and why.
inline void PrintTo(const Error& error, std::ostream* out) {
  *out << '{' << error.what << " | " << error.why << '}';
}

/// An output's answer to a ramp as gtest prints it.
inline void PrintTo(const Applied& answer, std::ostream* out) {
  if (answer) {
    *out << "taken";
  } else {
    PrintTo(answer.error(), out);
  }
}

}  // namespace dca
