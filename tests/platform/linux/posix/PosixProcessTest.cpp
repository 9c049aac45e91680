/*
 * Runs EndProcess in a death-test child and reads from the child's exit status and stderr how far
 * it got.
 */
#include "platform/linux/posix/PosixProcess.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace dca::posix {
namespace {

// Leaves a trace on stderr if the process ends through std::exit rather than at once.
void ReportExitHandler() {
  std::fputs("exit handlers ran", stderr);
}

// Ends at once with status 0: no exit handler, nothing after the call.
TEST(PosixProcessDeathTest, EndProcessExitsAtOnceWithStatusZero) {
  // Threadsafe style runs the child from a fresh start of the test binary.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::atexit(&ReportExitHandler);
        std::fputs("before", stderr);
        PosixProcess process;
        process.EndProcess();
        std::fputs("returned", stderr);
        std::exit(3);
      },
      ::testing::ExitedWithCode(0),
      ::testing::AllOf(::testing::HasSubstr("before"),
                       ::testing::Not(::testing::HasSubstr("returned")),
                       ::testing::Not(::testing::HasSubstr("exit handlers ran"))));
}

}  // namespace
}  // namespace dca::posix
