/*
 * Checks the RandR gamma backend against a live X server with two monitors on: a ramp per output,
 * the listing order that follows the primary, and an output that goes off and comes back. The
 * backend under test and the fixture's ServerGamma look at the same server, so what one writes can
 * be read through the other. The gamma tables, the primary and the switched-on outputs live in the
 * server and outlast a test. So SetUp resets the tables, and TearDown puts the outputs and the
 * primary back.
 */
#include <gtest/gtest.h>

#include <poll.h>

#include <algorithm>
#include <array>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/linux/x11/XRandRGamma.hpp"
#include "tests/support/fakes/FakeLog.hpp"
#include "tests/support/x11/SeamPrinting.hpp"
#include "tests/support/x11/ServerGamma.hpp"

namespace dca::x11 {
namespace {

// Multiplies before dividing, in int: 65535 at 80/100 gives 5242800 / 100 = 52428, where dividing
// first would give 0. The ratio must not exceed one, or a large word would wrap in the cast back
// to 16 bits.
xtest::ServerWords Scaled(int numerator, int denominator) {
  xtest::ServerWords words = xtest::IdentityWords();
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
    // A fatal failure here skips the test body but not TearDown, which then finds an empty
    // switchedOff_ and a zero originalPrimary_ and changes nothing.
    ASSERT_EQ(crtcs_.size(), 2U) << "needs two monitors: run under with-xorg.sh --second-monitor";
    originalPrimary_ = server_.PrimaryCrtc();
  }
  void TearDown() override {
    // True when a test stopped between switching its output off and on again; CRTC 0 means that
    // nothing drives the output. It goes back on before the primary is restored, so that both
    // monitors are there for the next test.
    if (!switchedOff_.empty() && server_.CrtcOf(switchedOff_) == 0) {
      xtest::RunProgram({"xrandr", "--output", switchedOff_, "--mode", "1024x768", "--right-of",
                         switchOnRightOf_});
    }
    if (originalPrimary_ != 0) {
      server_.SetPrimary(originalPrimary_);
    }
  }

  fake::FakeLog log_;
  xtest::ServerGamma server_;
  std::vector<unsigned long> crtcs_;
  unsigned long originalPrimary_ = 0;
  // An output a test switches off, and where it goes back on when the test fails midway.
  std::string switchedOff_;
  std::string switchOnRightOf_;
};

// The ramp stores signed words, so the cast keeps the 16 bits and changes their reading: 52428 is
// stored as -13108.
GammaRamp RampOf(const xtest::ServerWords& words) {
  GammaRamp ramp;
  for (std::size_t i = 0; i < words.size(); ++i) {
    ramp.words[i] = static_cast<std::int16_t>(words[i]);
  }
  return ramp;
}

TEST_F(TwoMonitorTest, EachCrtcTakesItsOwnRampInOneWrite) {
  XRandRDisplayGamma service(log_);
  const OpenedScreen opened = service.OpenScreen();
  ASSERT_TRUE(opened.has_value()) << opened.error().error.Text();
  ScreenGamma* screen = opened->get();
  const std::vector<OutputInfo> outputs = screen->Listing();
  const std::vector<unsigned long> crtcs = xtest::CrtcsOf(*screen, server_);
  ASSERT_EQ(outputs.size(), 2U);
  // Compared as sets because the listing puts the primary first, while the server's own order may
  // differ.
  ASSERT_EQ(std::set<unsigned long>(crtcs.begin(), crtcs.end()),
            std::set<unsigned long>(crtcs_.begin(), crtcs_.end()));
  // The second ramp is half the first, 0.30 and 0.15 in the first round, so swapped or shared
  // ramps would show up in the reads below.
  for (const int percent : {30, 80, 100}) {
    const GammaRamp first = RampOf(Scaled(percent, 100));
    const GammaRamp second = RampOf(Scaled(percent, 200));
    const std::array<OutputRamp, 2> ramps{OutputRamp{outputs[0].name, &first},
                                          OutputRamp{outputs[1].name, &second}};
    ASSERT_EQ(screen->ApplyEach(ramps), (std::vector<Applied>{Applied(), Applied()}));
    EXPECT_EQ(server_.Read(crtcs[0]), Scaled(percent, 100));
    EXPECT_EQ(server_.Read(crtcs[1]), Scaled(percent, 200));
  }
}

// Different words are written behind the backend's back, then each CRTC is made primary in turn. A
// new screen is opened per round, so the order comes from a fresh listing.
TEST_F(TwoMonitorTest, ThePrimaryComesFirstAndEachCrtcGivesItsOwnRamp) {
  server_.Write(crtcs_[0], Scaled(1, 2));
  server_.Write(crtcs_[1], Scaled(1, 3));
  for (std::size_t primary = 0; primary < 2; ++primary) {
    server_.SetPrimary(crtcs_[primary]);
    XRandRDisplayGamma service(log_);
    const OpenedScreen opened = service.OpenScreen();
    ASSERT_TRUE(opened.has_value()) << opened.error().error.Text();
    ScreenGamma* screen = opened->get();
    const std::vector<OutputInfo> outputs = screen->Listing();
    const std::vector<unsigned long> crtcs = xtest::CrtcsOf(*screen, server_);
    ASSERT_EQ(outputs.size(), 2U);
    EXPECT_EQ(crtcs.front(), crtcs_[primary]);
    EXPECT_EQ(outputs.front().name, server_.OutputName(crtcs_[primary]));
    EXPECT_EQ(outputs.front().primary, true);
    EXPECT_EQ(outputs.back().primary, false);
    for (std::size_t i = 0; i < 2; ++i) {
      const auto place = std::find(crtcs.begin(), crtcs.end(), crtcs_[i]) - crtcs.begin();
      // With two entries a CRTC that is not found gives place 2, which would index past the end of
      // the outputs below.
      ASSERT_LT(place, 2);
      const std::expected<GammaRamp, Error> ramp =
          screen->Capture(outputs[static_cast<std::size_t>(place)].name);
      ASSERT_TRUE(ramp.has_value()) << ramp.error().Text();
      EXPECT_EQ(xtest::ToServerWords(*ramp), i == 0 ? Scaled(1, 2) : Scaled(1, 3))
          << "CRTC " << crtcs_[i] << " with the primary on CRTC " << crtcs_[primary];
    }
  }
}

// Waits up to five seconds for the screen's news.
bool TurnsReadable(const ScreenGamma& screen) {
  // poll skips a negative descriptor and would sit out the whole timeout, so a screen without a
  // change source is turned down first.
  pollfd watched{screen.Changes().Descriptor(), POLLIN, 0};
  return watched.fd >= 0 && poll(&watched, 1, 5000) == 1;
}

// Each output is listed by its own name with its CRTC's gamma size, leaves the listing when it is
// switched off and comes back under the same name, which takes its ramp again. (The dummy driver
// gives each output one CRTC of its own, so it comes back on the same one here.)
TEST_F(TwoMonitorTest, AnOutputIsKnownByItsNameWhenItIsSwitchedOffAndOnAgain) {
  XRandRDisplayGamma service(log_);
  const OpenedScreen opened = service.OpenScreen();
  ASSERT_TRUE(opened.has_value()) << opened.error().error.Text();
  ScreenGamma& screen = **opened;
  const std::vector<OutputInfo> before = screen.Listing();
  ASSERT_EQ(before.size(), 2U);
  const std::vector<unsigned long> crtcs = xtest::CrtcsOf(screen, server_);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_NE(crtcs[i], 0UL) << before[i].name;
    EXPECT_EQ(before[i].gammaSize, static_cast<std::size_t>(server_.GammaSize(crtcs[i])));
  }
  EXPECT_NE(before[0].name, before[1].name);
  const OutputInfo& moving = before[1];
  // Noted before the switch, so that TearDown can undo it wherever the test stops.
  switchedOff_ = moving.name;
  switchOnRightOf_ = before[0].name;

  ASSERT_EQ(xtest::RunProgram({"xrandr", "--output", moving.name, "--off"}), 0);
  ASSERT_TRUE(TurnsReadable(screen));
  // Empties the descriptor, so that the second wait below answers to the switch-on and not to what
  // this switch left behind.
  static_cast<void>(screen.TakeChanges());
  const std::vector<OutputInfo> off = screen.Listing();
  const std::expected<GammaRamp, Error> capturedOff = screen.Capture(moving.name);
  ASSERT_EQ(xtest::RunProgram({"xrandr", "--output", moving.name, "--mode", "1024x768",
                               "--right-of", before[0].name}),
            0);
  ASSERT_TRUE(TurnsReadable(screen));
  static_cast<void>(screen.TakeChanges());
  const std::vector<OutputInfo> after = screen.Listing();

  // What was seen while the output was off is checked only now, so a wrong listing cannot end the
  // test with the monitor still off.
  ASSERT_EQ(off.size(), 1U);
  EXPECT_EQ(off[0], before[0]);
  EXPECT_FALSE(capturedOff.has_value());
  ASSERT_EQ(after.size(), 2U);
  EXPECT_EQ(after[0], before[0]);
  EXPECT_EQ(after[1], moving);
  const GammaRamp ramp = RampOf(Scaled(2, 5));
  const std::array<OutputRamp, 1> toMoving{OutputRamp{moving.name, &ramp}};
  ASSERT_EQ(screen.ApplyEach(toMoving), std::vector<Applied>{Applied()});
  EXPECT_EQ(server_.Read(server_.CrtcOf(moving.name)), Scaled(2, 5));
  // The ramp went to the returned output alone; its neighbour still has the identity from SetUp.
  EXPECT_EQ(server_.Read(server_.CrtcOf(before[0].name)), xtest::IdentityWords());
  EXPECT_TRUE(log_.Lines().empty());
}

}  // namespace
}  // namespace dca::x11
