// The installed program as a user starts it: a process of its own on the private X server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "tests/support/program/ProgramDriver.hpp"
#include "tests/support/x11/ServerGamma.hpp"

namespace dca::program {
namespace {

using namespace std::chrono_literals;
using drive::ProgramProcess;
using drive::XWindowId;

TEST(Program, WithoutAnXDisplayItSaysSoAndFails) {
  for (const std::string display : {"", ":999"}) {
    ProgramProcess program(
        {{"DISPLAY", display.empty() ? std::nullopt : std::optional<std::string>(display)}});
    EXPECT_EQ(program.WaitForExit(20s), 1) << "DISPLAY=" << display;
    // In Chinese like every other message, whole and on one line.
    EXPECT_EQ(
        program.Stderr(),
        display.empty()
            ? "display-colour-adjuster：没有 X 显示器：DISPLAY 和 WAYLAND_DISPLAY 都未设置。"
              "请在 X11 会话中，或在允许程序调整颜色的 Wayland 桌面（如 sway）中启动本程序。\n"
            : "display-colour-adjuster：无法打开 X 显示器“:999”。\n");
  }
}

class ProgramOnTheServer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x_.Connected()) << "run under tools/with-xorg.sh";
    server_.ResetToIdentity();
    // Without a driving CRTC the ramp checks below would compare nothing and pass.
    ASSERT_FALSE(server_.DrivingCrtcs().empty()) << "no CRTC drives an output";
    for (const unsigned long crtc : server_.DrivingCrtcs()) {
      server_.Write(crtc, Baseline());
    }
  }
  void TearDown() override { server_.ResetToIdentity(); }

  static xtest::ServerWords Baseline() {
    xtest::ServerWords words = xtest::IdentityWords();
    for (std::uint16_t& w : words) {
      w = static_cast<std::uint16_t>(w * 3 / 4);
    }
    return words;
  }

  drive::XDriver x_;
  xtest::ServerGamma server_;
};

TEST_F(ProgramOnTheServer, StartsWithoutTouchingTheRampAndEndsWhenClosed) {
  ProgramProcess program({});
  const XWindowId window = x_.WaitForWindow(program.Pid(), 10s);
  ASSERT_NE(window, 0U) << "the program showed no window: " << program.Stderr();
  EXPECT_EQ(x_.Title(window), "显示器颜色调整器");
  for (const unsigned long crtc : server_.DrivingCrtcs()) {
    EXPECT_EQ(server_.Read(crtc), Baseline()) << "start-up wrote a ramp";
  }

  x_.AskToClose(window);
  EXPECT_EQ(program.WaitForExit(20s), 0);
  for (const unsigned long crtc : server_.DrivingCrtcs()) {
    EXPECT_EQ(server_.Read(crtc), Baseline()) << "closing wrote a ramp";
  }
}

}  // namespace
}  // namespace dca::program
