// Feeds arbitrary bytes to the ramp text parser and checks what must hold for every input:
// - an error points into the text, on the line it names;
// - a parse of the first bytes only (complete = false) never succeeds or fails differently where
//   the whole text would not, apart from running out of text (TooLarge);
// - a parsed ramp, written out again in any layout of the format, parses to the same ramp.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <string>
#include <string_view>

#include "core/RampFile.hpp"

namespace {

using dca::GammaRamp;
using dca::RampFileError;
using dca::RampFileProblem;

void Check(bool condition, int line = __builtin_LINE()) {
  if (!condition) {
    std::fprintf(stderr, "invariant broken at RampTextFuzzer.cpp:%d\n", line);
    std::abort();
  }
}

bool SameBytes(const GammaRamp& a, const GammaRamp& b) {
  return std::memcmp(&a, &b, sizeof(GammaRamp)) == 0;
}

// Byte offset of an error: lines are counted by the CR LF pairs the parser consumed, which are
// the only CR LF pairs before the error.
std::size_t ErrorOffset(std::string_view text, const RampFileError& error) {
  std::size_t lineStart = 0;
  for (int line = 1; line < error.line; ++line) {
    const std::size_t end = text.find("\r\n", lineStart);
    Check(end != std::string_view::npos);
    lineStart = end + 2;
  }
  const std::size_t offset = lineStart + static_cast<std::size_t>(error.column - 1);
  Check(offset <= text.size());
  Check(text.substr(lineStart, offset - lineStart).find("\r\n") == std::string_view::npos);
  return offset;
}

void CheckError(std::string_view text, bool complete, const RampFileError& error) {
  Check(error.line >= 1 && error.column >= 1);
  Check(error.number >= 1 && error.number <= dca::kRampWords);
  Check(error.problem != RampFileProblem::CannotOpen &&
        error.problem != RampFileProblem::CannotRead);
  const std::size_t offset = ErrorOffset(text, error);
  if (complete) {
    Check(error.problem != RampFileProblem::TooLarge);
    if (error.problem == RampFileProblem::TooFewNumbers) {
      Check(offset == text.size());
    }
  } else {
    Check(error.problem != RampFileProblem::TooFewNumbers);
    if (error.problem == RampFileProblem::TooLarge) {
      Check(offset + 1 >= text.size());  // at the end, or at a final CR whose LF may follow
    }
  }
}

using Outcome = std::expected<GammaRamp, RampFileError>;

Outcome Parse(std::string_view text, bool complete) {
  const Outcome outcome = dca::ParseRampText(text, complete);
  if (!outcome) {
    CheckError(text, complete, outcome.error());
  }
  return outcome;
}

std::string Format(const GammaRamp& ramp, unsigned layout) {
  std::string text;
  const char* const around = (layout & 4U) != 0 ? " " : "";
  for (int k = 0; k < dca::kRampWords; ++k) {
    if (k > 0) {
      const bool lineEnd = (layout & 3U) == 0 || ((layout & 3U) == 1 && k % 3 == 0);
      text += lineEnd ? "\r\n" : ",";
    }
    const std::int16_t word = ramp.At(k / dca::kChannels, static_cast<dca::ChannelIndex>(k % 3));
    text += around + std::to_string(word) + around;
  }
  if ((layout & 8U) != 0) {
    text += "\r\n";
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::uint8_t seed = size > 0 ? data[0] : 0;

  const Outcome whole = Parse(text, true);

  // Any first part of the text, including all of it, read as a cut-off file.
  const std::size_t cuts[] = {size, size / 2, size > 0 ? seed % size : 0};
  for (const std::size_t cut : cuts) {
    const Outcome part = Parse(text.substr(0, cut), false);
    if (part) {
      Check(whole.has_value());
      Check(whole && SameBytes(*part, *whole));
    } else if (part.error().problem != RampFileProblem::TooLarge) {
      Check(!whole && whole.error() == part.error());
    }
  }

  if (whole) {
    // One layout per input, picked by its size, so that every layout gets its share.
    const std::string again = Format(*whole, static_cast<unsigned>(size % 16));
    const Outcome reparsed = Parse(again, true);
    Check(reparsed.has_value());
    Check(reparsed && SameBytes(*reparsed, *whole));
  }
  return 0;
}
