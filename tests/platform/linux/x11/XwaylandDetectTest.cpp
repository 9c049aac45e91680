/*
 * Tells Xwayland from a real X server, first by output name alone and then by opening a screen on
 * a running server whose outputs are called DUMMY, both with and without watching for changes.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/x11/XRandRGamma.hpp"
#include "platform/linux/x11/XwaylandDetect.hpp"
#include "tests/support/fakes/FakeLog.hpp"
#include "tests/support/x11/ServerGamma.hpp"

namespace dca::x11 {
namespace {

TEST(XwaylandDetect, OutputNames) {
  struct Case {
    std::string_view name;
    bool xwayland;
  };
  // Digits must follow the prefix up to the end of the name: XWAYLAND12 matches, while
  // XWAYLAND0-1, the bare XWAYLAND and lower case do not.
  constexpr Case kCases[] = {
      {"XWAYLAND0", true},  {"XWAYLAND1", true},    {"XWAYLAND12", true}, {"XWAYLAND", false},
      {"xwayland0", false}, {"XWAYLAND0-1", false}, {"DUMMY0", false},    {"eDP-1", false},
      {"HDMI-A-1", false},  {"XWAYLANDX", false},   {"", false},          {"MYXWAYLAND0", false},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(IsXwaylandOutputName(c.name), c.xwayland) << "\"" << c.name << "\"";
  }
}

// The private Xorg server names its outputs DUMMY0, DUMMY1, ... (read through the tests' own
// connection): a real X server, whose gamma works, opens as a screen.
TEST(XwaylandDetect, XorgIsNotXwayland) {
  const xtest::ServerGamma server;
  const std::vector<std::string> names = server.OutputNames();
  // An empty list would let the loop below pass without having checked a name.
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    EXPECT_TRUE(name.starts_with("DUMMY")) << name;
  }
  fake::FakeLog log;
  for (const ChangeWatch watch : {ChangeWatch::Watched, ChangeWatch::Unwatched}) {
    XRandRDisplayGamma service(log, {}, watch);
    const OpenedScreen screen = service.OpenScreen();
    EXPECT_TRUE(screen.has_value()) << (screen ? "" : screen.error().error.Text());
  }
  // Opening a real server's screen must not log a word either.
  EXPECT_TRUE(log.Lines().empty());
}

}  // namespace
}  // namespace dca::x11
