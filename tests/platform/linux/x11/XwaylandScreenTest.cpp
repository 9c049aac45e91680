// Under a headless sway (tools/with-sway.sh), whose Xwayland takes every CRTC gamma write and
// shows none: the X backend gives no screen there, says that it is Xwayland and names the output
// that told it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/linux/x11/XRandRGamma.hpp"
#include "tests/support/fakes/FakeLog.hpp"
#include "tests/support/x11/ServerGamma.hpp"

namespace dca::x11 {
namespace {

TEST(XwaylandScreen, SwaysXwaylandGivesNoScreenAndSaysWhy) {
  const char* display = std::getenv("DISPLAY");
  ASSERT_TRUE(display != nullptr && *display != '\0') << "run under tools/with-sway.sh";
  // The outputs as the tests' own connection reads them.
  const xtest::ServerGamma server;
  const std::vector<std::string> names = server.OutputNames();
  ASSERT_FALSE(names.empty());
  ASSERT_THAT(names.front(), ::testing::StartsWith("XWAYLAND"));

  fake::FakeLog log;
  for (const ChangeWatch watch : {ChangeWatch::Watched, ChangeWatch::Unwatched}) {
    XRandRDisplayGamma service(log, display, watch);
    const OpenedScreen screen = service.OpenScreen();
    ASSERT_FALSE(screen.has_value());
    EXPECT_EQ(screen.error().reason, NoScreenReason::Xwayland);
    EXPECT_EQ(screen.error().error.what, "RRGetOutputInfo");
    EXPECT_THAT(screen.error().error.why, ::testing::HasSubstr("output " + names.front() + " "));
  }
  EXPECT_TRUE(log.Lines().empty());
}

}  // namespace
}  // namespace dca::x11
