/*
 * Checks how Xwayland is told apart from a real X server: first the rule for output names on its
 * own, then the whole detection on the running server, where opening a screen must also succeed.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "platform/linux/x11/XRandRGamma.hpp"
#include "platform/linux/x11/XRandRScreen.hpp"
#include "platform/linux/x11/XwaylandDetect.hpp"

namespace dca::xrandr {
namespace {

TEST(XwaylandDetect, OutputNames) {
  struct Case {
    std::string_view name;
    bool xwayland;
  };
  // A match needs the capital prefix at the very start and then digits, at least one, up to the
  // end: XWAYLAND12 passes, while XWAYLAND, XWAYLAND0-1 and MYXWAYLAND0 do not.
  constexpr Case kCases[] = {
      {"XWAYLAND0", true},  {"XWAYLAND1", true},    {"XWAYLAND12", true}, {"XWAYLAND", false},
      {"xwayland0", false}, {"XWAYLAND0-1", false}, {"DUMMY0", false},    {"eDP-1", false},
      {"HDMI-A-1", false},  {"XWAYLANDX", false},   {"", false},          {"MYXWAYLAND0", false},
  };
  for (const Case& c : kCases) {
    // The quotes keep the empty name visible in a failure message.
    EXPECT_EQ(IsXwaylandOutputName(c.name), c.xwayland) << "\"" << c.name << "\"";
  }
}

// The private Xorg server names its outputs DUMMY0, DUMMY1, ...: a real X server's gamma works.
TEST(XwaylandDetect, XorgIsNotXwayland) {
  const DisplayPtr display(XOpenDisplay(nullptr));
  ASSERT_NE(display, nullptr);
  EXPECT_FALSE(IsXwayland(display.get()));

  XRandRDisplayGamma service;
  EXPECT_TRUE(service.OpenScreen().has_value());
}

}  // namespace
}  // namespace dca::xrandr
