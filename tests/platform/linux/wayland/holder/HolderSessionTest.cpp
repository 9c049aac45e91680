// The session's display gamma in a Wayland session, as the window and the command line open it:
// the first run starts the holder and the next ones find it, a start that cannot serve says why
// at once, and each desktop without a holder to reach is named for what it lacks.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/LinuxDisplayGammaTesting.hpp"
#include "tests/platform/linux/wayland/holder/HolderSession.hpp"
#include "tests/support/ExpectedRamp.hpp"
#include "tests/support/ScreenSteps.hpp"
#include "tests/support/wayland/RecordingLog.hpp"

namespace dca::holder {
namespace {

// The probes the tests give the display service: a holder that runs is found without one.
wayland::WaylandGammaSupport Offered() {
  return wayland::WaylandGammaSupport::Offered;
}
wayland::WaylandGammaSupport NoProtocol() {
  return wayland::WaylandGammaSupport::NoProtocol;
}
wayland::WaylandGammaSupport NoConnection() {
  return wayland::WaylandGammaSupport::NoConnection;
}

class SessionTest : public StartTest {
 protected:
  SessionTest() { unsetenv("DISPLAY"); }

  std::unique_ptr<DisplayGammaService> Service(ChangeWatch watch,
                                               const linux_gamma::WaylandProbe& probe,
                                               const HolderLaunch& launch) {
    return linux_gamma::MakeDisplayGamma(log_, watch, probe, launch);
  }

  wltest::RecordingLog log_;
};

TEST_F(SessionTest, TheFirstRunStartsTheHolderAndTheNextOnesFindIt) {
  OpenedScreen window = Service(ChangeWatch::Watched, &Offered, Launch())->OpenScreen();
  ASSERT_TRUE(window.has_value()) << window.error().error.Text();
  ASSERT_EQ(Starts().size(), 1U);
  ASSERT_EQ((*window)->Listing().size(), 2U);
  const GammaRamp ramp = test::SpreadRamp(5);
  EXPECT_EQ(test::ApplyTo(**window, "OUT-1024", ramp), Applied());
  window->reset();  // the window closes

  // A probe that found no compositor would send the next run to the X server, which is not there:
  // only the running holder can answer it.
  OpenedScreen command = Service(ChangeWatch::Unwatched, &NoConnection, Launch())->OpenScreen();
  ASSERT_TRUE(command.has_value()) << command.error().error.Text();
  EXPECT_EQ((*command)->Capture("OUT-1024"), ramp) << "the holder kept the ramp";
  EXPECT_EQ(Starts().size(), 1U) << "a second holder started";
}

TEST_F(SessionTest, AStartThatCannotServeSaysWhyWithoutWaitingItOut) {
  struct Case {
    const char* name;
    std::string display;
    HolderLaunch launch;
  };
  const std::vector<Case> cases{
      {"a holder that cannot reach the compositor", runtime_.Path() + "/no-compositor", Launch()},
      {"a program that is not there", compositor_.SocketPath(),
       HolderLaunch{runtime_.Path() + "/missing", {"missing"}}},
  };
  for (const Case& c : cases) {
    setenv("WAYLAND_DISPLAY", c.display.c_str(), 1);
    const auto before = std::chrono::steady_clock::now();
    const OpenedScreen opened = Service(ChangeWatch::Watched, &Offered, c.launch)->OpenScreen();
    EXPECT_LT(std::chrono::steady_clock::now() - before, kStartTimeout / 2) << c.name;
    ASSERT_FALSE(opened.has_value()) << c.name;
    EXPECT_EQ(opened.error().reason, NoScreenReason::NoDisplay) << c.name;
    EXPECT_NE(opened.error().error.Text().find("journalctl --user"), std::string::npos)
        << opened.error().error.Text();
  }
}

TEST_F(SessionTest, TheDisplayServiceSaysWhyThereIsNoScreen) {
  TempDirectory empty;
  struct Case {
    const char* name;
    bool sessionBus;
    linux_gamma::WaylandProbe probe;
    NoScreenReason reason;
  };
  const std::vector<Case> cases{
      {"no session bus where a holder is needed", false, &Offered, NoScreenReason::NoSessionBus},
      {"a desktop without gamma control", true, &NoProtocol, NoScreenReason::DesktopGivesNoGamma},
      {"the same without a session bus", false, &NoProtocol, NoScreenReason::DesktopGivesNoGamma},
      {"no compositor and no X server", true, &NoConnection, NoScreenReason::NoDisplay},
      {"the same without a session bus", false, &NoConnection, NoScreenReason::NoDisplay},
  };
  for (const Case& c : cases) {
    if (c.sessionBus) {
      setenv("DBUS_SESSION_BUS_ADDRESS", bus_.Address().c_str(), 1);
      setenv("XDG_RUNTIME_DIR", runtime_.Path().c_str(), 1);
    } else {
      // Neither an address nor $XDG_RUNTIME_DIR/bus.
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
      setenv("XDG_RUNTIME_DIR", empty.Path().c_str(), 1);
    }
    const OpenedScreen opened = Service(ChangeWatch::Unwatched, c.probe, Launch())->OpenScreen();
    ASSERT_FALSE(opened.has_value()) << c.name;
    EXPECT_EQ(opened.error().reason, c.reason) << c.name << ": " << opened.error().error.Text();
    EXPECT_FALSE(opened.error().error.Text().empty()) << c.name;
  }
  EXPECT_TRUE(Starts().empty()) << "a holder was started where none could serve";
}

}  // namespace
}  // namespace dca::holder
