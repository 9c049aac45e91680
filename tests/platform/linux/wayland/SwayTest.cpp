// The program under a real headless sway (tools/with-sway.sh): sway offers the gamma-control
// manager and an output, but its headless outputs have no gamma, so every control fails; and
// sway's Xwayland accepts every CRTC gamma write without showing it. Either way the program must
// say that the display did not take the ramp.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/Layout.hpp"
#include "app/Texts.hpp"
#include "tests/support/dbus/PrivateBus.hpp"
#include "tests/support/program/ProgramDriver.hpp"
#include "tests/support/wayland/RawGammaClient.hpp"

namespace dca::wltest {
namespace {

using namespace std::chrono_literals;

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

class UnderSway : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(Env("WAYLAND_DISPLAY").empty()) << "run under tools/with-sway.sh";
    ASSERT_FALSE(Env("DISPLAY").empty()) << "run under tools/with-sway.sh";
    ASSERT_TRUE(x_.Connected()) << "cannot reach sway's Xwayland at " << Env("DISPLAY");
  }

  drive::XDriver x_;
};

// The premise of the program's tests below, checked with a client of our own.
TEST_F(UnderSway, SwayOffersGammaControlButEveryHeadlessOutputRefusesIt) {
  RawGammaClient client(Env("WAYLAND_DISPLAY"));
  ASSERT_TRUE(client.Connected());
  EXPECT_TRUE(client.HasManager());
  const std::vector<std::string> outputs = client.Outputs();
  ASSERT_FALSE(outputs.empty());
  for (const std::string& output : outputs) {
    client.GetControl(output);
  }
  ASSERT_TRUE(client.Roundtrip());
  for (const std::string& output : outputs) {
    EXPECT_TRUE(client.Failed(output)) << output;
    EXPECT_EQ(client.GammaSize(output), std::nullopt) << output;
  }
}

TEST_F(UnderSway, TheProgramNeverReportsARampTakenThatSwayCannotShow) {
  struct Case {
    const char* how;
    drive::ProgramProcess::Environment environment;
  };
  drive::TempDirectory runtime;
  // The session bus at $XDG_RUNTIME_DIR/bus, where the holder is looked for and started.
  const bustest::PrivateBus bus(runtime.Path() + "/bus");
  const std::vector<Case> cases{
      // The window on Xwayland, where the test finds it; the ramps still go through sway's
      // gamma control, as WAYLAND_DISPLAY says.
      {"Wayland gamma control",
       {{"WAYLAND_DISPLAY", Env("WAYLAND_DISPLAY")}, {"QT_QPA_PLATFORM", "xcb"}}},
      {"X11 on Xwayland", {{"WAYLAND_DISPLAY", std::nullopt}}},
  };
  const std::string plain(layout::kWindow.title);
  const std::string refused = plain + std::string(texts::kRampRefusedNotice);
  for (Case c : cases) {
    c.environment["XDG_RUNTIME_DIR"] = runtime.Path();
    c.environment["DBUS_SESSION_BUS_ADDRESS"] = std::nullopt;
    drive::ProgramProcess program(c.environment);
    const drive::XWindowId window = x_.WaitForWindow(program.Pid(), 30s);
    ASSERT_NE(window, 0U) << c.how << ": no window; stderr: " << program.Stderr();
    const std::string atStart = x_.Title(window);
    EXPECT_THAT(atStart, ::testing::StartsWith(plain)) << c.how;

    // Each move recomputes and sends a ramp; none of them may end in the plain title.
    for (const drive::SliderSide side :
         {drive::SliderSide::Right, drive::SliderSide::Right, drive::SliderSide::Left}) {
      x_.ClickSlider(window, 1, side);
      EXPECT_EQ(x_.WaitForTitle(window, refused, 10s), refused) << c.how;
    }
    // A later move that claimed success would take the notice away again.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(x_.Title(window), refused) << c.how;

    x_.AskToClose(window);
    EXPECT_EQ(program.WaitForExit(20s), 0) << c.how;
    EXPECT_THAT(program.Stderr(), ::testing::Not(::testing::HasSubstr("Sanitizer"))) << c.how;
  }
}

}  // namespace
}  // namespace dca::wltest
