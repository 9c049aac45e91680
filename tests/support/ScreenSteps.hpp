#pragma once

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/DisplayGamma.hpp"

namespace dca::test {

/// Sends `ramp` to the output called `name` alone; its answer.
inline Applied ApplyTo(ScreenGamma& screen, std::string_view name, const GammaRamp& ramp) {
  const OutputRamp entry{name, &ramp};
  std::vector<Applied> answers = screen.ApplyEach(std::span(&entry, 1));
  return answers.size() == 1 ? std::move(answers.front())
                             : std::unexpected(Error{"ApplyEach", "not one answer for one ramp"});
}

/// Success when every answer is, else the reasons of those that are not.
inline ::testing::AssertionResult AllTook(const std::vector<Applied>& answers) {
  ::testing::AssertionResult result = ::testing::AssertionSuccess();
  for (std::size_t i = 0; i < answers.size(); ++i) {
    if (!answers[i]) {
      if (result) {
        result = ::testing::AssertionFailure();
      }
      result << "entry " << i << ": " << answers[i].error().Text() << "; ";
    }
  }
  return result;
}

/// A failure's words, whether it is an Error or already text.
template <class Failure>
std::string WordsOf(const Failure& failure) {
  if constexpr (requires { failure.Text(); }) {
    return failure.Text();
  } else {
    return std::string(failure);
  }
}

/// The names of the screen's outputs, as listed.
inline std::vector<std::string> Names(ScreenGamma& screen) {
  std::vector<std::string> names;
  for (const OutputInfo& output : screen.Listing()) {
    names.push_back(output.name);
  }
  return names;
}

}  // namespace dca::test
