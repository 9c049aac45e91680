/*
 * Checks, against a running X server with two monitors, that gamma ramps reach and come from the
 * right CRTC. The fixture starts from the identity ramp and remembers which CRTC is primary,
 * because one test moves it. One test writes through the screen and reads back through server_;
 * the other writes through server_ and captures through the screen, so a mistake in one direction
 * is not cancelled out by the same mistake in the other.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "platform/linux/x11/XRandRGamma.hpp"
#include "tests/platform/linux/ServerGamma.hpp"

namespace dca::xrandr {
namespace {

xtest::ServerWords Scaled(int numerator, int denominator) {
  xtest::ServerWords words = xtest::IdentityWords();
  // The product is computed in int, so 65535 * 100 does not wrap; the division then drops the
  // fraction: 65535 at 30/200 gives 9830.
  for (std::uint16_t& w : words) {
    w = static_cast<std::uint16_t>(w * numerator / denominator);
  }
  return words;
}

// Runs with two monitors switched on (tools/with-xorg.sh --second-monitor).
class TwoMonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.ResetToIdentity();
    crtcs_ = server_.DrivingCrtcs();
    ASSERT_EQ(crtcs_.size(), 2U) << "needs two monitors: run under with-xorg.sh --second-monitor";
    originalPrimary_ = server_.PrimaryCrtc();
  }
  void TearDown() override {
    // GoogleTest calls TearDown even when the ASSERT in SetUp fails. The value is still 0 then,
    // and the server's primary is left alone.
    if (originalPrimary_ != 0) {
      server_.SetPrimary(originalPrimary_);
    }
  }

  xtest::ServerGamma server_;
  std::vector<unsigned long> crtcs_;
  unsigned long originalPrimary_ = 0;
};

GammaRamp RampOf(const xtest::ServerWords& words) {
  GammaRamp ramp;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // Keeps the 16 bits and changes only how they read: 40000 is stored as -25536.
    ramp.words[i] = static_cast<std::int16_t>(words[i]);
  }
  return ramp;
}

TEST_F(TwoMonitorTest, EachCrtcTakesItsOwnRampInOneWrite) {
  XRandRDisplayGamma service;
  const OpenedScreen opened = service.OpenScreen();
  ASSERT_TRUE(opened.has_value()) << opened.error().detail;
  ScreenGamma* screen = opened->get();
  const std::vector<OutputId> outputs = screen->Outputs();
  ASSERT_EQ(std::set<OutputId>(outputs.begin(), outputs.end()),
            std::set<OutputId>(crtcs_.begin(), crtcs_.end()));
  for (const int percent : {30, 80, 100}) {
    const GammaRamp first = RampOf(Scaled(percent, 100));
    const GammaRamp second = RampOf(Scaled(percent, 200));
    // The second ramp is half the first (15 percent beside 30), so swapped outputs would show. The
    // entries hold pointers, so both ramps must outlive the ApplyEach call.
    const std::array<OutputRamp, 2> ramps{OutputRamp{outputs[0], &first},
                                          OutputRamp{outputs[1], &second}};
    ASSERT_EQ(screen->ApplyEach(ramps), (std::vector<bool>{true, true}));
    EXPECT_EQ(server_.Read(static_cast<unsigned long>(outputs[0])), Scaled(percent, 100));
    EXPECT_EQ(server_.Read(static_cast<unsigned long>(outputs[1])), Scaled(percent, 200));
  }
}

TEST_F(TwoMonitorTest, ThePrimaryComesFirstAndEachCrtcGivesItsOwnRamp) {
  server_.Write(crtcs_[0], Scaled(1, 2));
  server_.Write(crtcs_[1], Scaled(1, 3));
  for (std::size_t primary = 0; primary < 2; ++primary) {
    server_.SetPrimary(crtcs_[primary]);
    // Opened anew after the primary has moved, so the order of the outputs is the one found at
    // opening.
    XRandRDisplayGamma service;
    const OpenedScreen opened = service.OpenScreen();
    ASSERT_TRUE(opened.has_value()) << opened.error().detail;
    ScreenGamma* screen = opened->get();
    const std::vector<OutputId> outputs = screen->Outputs();
    ASSERT_EQ(outputs.size(), 2U);
    EXPECT_EQ(outputs.front(), crtcs_[primary]);
    for (std::size_t i = 0; i < 2; ++i) {
      const std::optional<GammaRamp> ramp = screen->Capture(crtcs_[i]);
      ASSERT_TRUE(ramp.has_value());
      // The expected ramp follows the CRTC, not its place in the list: moving the primary reorders
      // the outputs but must not swap their ramps.
      EXPECT_EQ(xtest::ToServerWords(*ramp), i == 0 ? Scaled(1, 2) : Scaled(1, 3))
          << "CRTC " << crtcs_[i] << " with the primary on CRTC " << crtcs_[primary];
    }
  }
}

}  // namespace
}  // namespace dca::xrandr
