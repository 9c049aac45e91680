#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "platform/linux/XRandRGamma.hpp"
#include "platform/linux/XRandRScreen.hpp"
#include "tests/platform/linux/ServerGamma.hpp"

namespace dca::xrandr {
namespace {

GammaRamp SampleRamp() {
  GammaRamp ramp;
  for (int i = 0; i < kRampWords; ++i) {
    // Both signs of the stored words, and different channels.
    ramp.words[static_cast<std::size_t>(i)] =
        static_cast<std::int16_t>(static_cast<std::uint16_t>((i * 40503 + 12345) & 0xFFFF));
  }
  return ramp;
}

int countedErrors = 0;
int CountingHandler(Display*, XErrorEvent*) {
  ++countedErrors;
  return 0;
}

class XRandRGammaTest : public ::testing::Test {
 protected:
  void SetUp() override { server_.ResetToIdentity(); }

  [[nodiscard]] std::unique_ptr<ScreenGamma> OpenScreen() {
    XRandRDisplayGamma service;
    return service.OpenScreen();
  }

  xtest::ServerGamma server_;
};

TEST_F(XRandRGammaTest, CapturesTheIdentityRampTheServerHolds) {
  const std::unique_ptr<ScreenGamma> screen = OpenScreen();
  ASSERT_NE(screen, nullptr);
  GammaRamp ramp;
  ASSERT_TRUE(screen->Capture(ramp));
  EXPECT_EQ(xtest::ToServerWords(ramp), xtest::IdentityWords());
}

TEST_F(XRandRGammaTest, CapturesTheWordsOfThePrimaryOutputsCrtc) {
  const std::unique_ptr<ScreenGamma> screen = OpenScreen();
  ASSERT_NE(screen, nullptr);
  const unsigned long primary = server_.PrimaryCrtc();
  ASSERT_NE(primary, 0UL);
  const xtest::ServerWords written = xtest::ToServerWords(SampleRamp());
  server_.Write(primary, written);

  GammaRamp ramp;
  ASSERT_TRUE(screen->Capture(ramp));
  EXPECT_EQ(xtest::ToServerWords(ramp), written);
}

TEST_F(XRandRGammaTest, ApplySendsTheExactWordsToEveryDrivingCrtcOnly) {
  const std::unique_ptr<ScreenGamma> screen = OpenScreen();
  ASSERT_NE(screen, nullptr);
  const GammaRamp ramp = SampleRamp();
  ASSERT_TRUE(screen->Apply(ramp));

  const std::vector<unsigned long> driving = server_.DrivingCrtcs();
  ASSERT_FALSE(driving.empty());
  for (const unsigned long crtc : driving) {
    EXPECT_EQ(server_.Read(crtc), xtest::ToServerWords(ramp)) << "CRTC " << crtc;
  }
  for (const unsigned long crtc : server_.AllCrtcs()) {
    if (std::find(driving.begin(), driving.end(), crtc) == driving.end()) {
      EXPECT_EQ(server_.Read(crtc), xtest::IdentityWords()) << "idle CRTC " << crtc;
    }
  }
}

TEST_F(XRandRGammaTest, TheRampOutlivesTheConnection) {
  const GammaRamp ramp = SampleRamp();
  {
    const std::unique_ptr<ScreenGamma> screen = OpenScreen();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(screen->Apply(ramp));
  }
  EXPECT_EQ(server_.Read(server_.PrimaryCrtc()), xtest::ToServerWords(ramp));
}

TEST_F(XRandRGammaTest, XErrorsMakeTheCallsFailWithoutTouchingTheRamp) {
  const std::vector<unsigned long> all = server_.AllCrtcs();
  const RRCrtc bogus = *std::max_element(all.begin(), all.end()) + 1000;
  const RRCrtc real = server_.PrimaryCrtc();

  XErrorHandler previous = XSetErrorHandler(&CountingHandler);
  countedErrors = 0;
  {
    CrtcSet crtcs;
    crtcs.driving = {{real, 256}, {bogus, 256}};
    crtcs.capture = CrtcTarget{bogus, 256};
    XRandRScreenGamma screen(DisplayPtr(XOpenDisplay(nullptr)), crtcs);

    GammaRamp captured = SampleRamp();
    EXPECT_FALSE(screen.Capture(captured));
    EXPECT_EQ(captured, SampleRamp());  // left as it was
    EXPECT_FALSE(screen.Apply(IdentityRamp()));
    EXPECT_FALSE(screen.Apply(SampleRamp()));
  }
  // The trapped errors never reached the handler installed before, which is back in place.
  EXPECT_EQ(countedErrors, 0);
  EXPECT_EQ(XSetErrorHandler(previous), &CountingHandler);

  // A later, valid screen works: nothing of the failure sticks.
  const std::unique_ptr<ScreenGamma> screen = OpenScreen();
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(screen->Apply(SampleRamp()));
  EXPECT_EQ(server_.Read(real), xtest::ToServerWords(SampleRamp()));
}

// An error on one connection fails the trap of that connection only, even inside another's trap.
TEST_F(XRandRGammaTest, NestedTrapsKeepTheirConnectionsApart) {
  const DisplayPtr outerDisplay(XOpenDisplay(nullptr));
  const DisplayPtr innerDisplay(XOpenDisplay(nullptr));
  ASSERT_NE(outerDisplay, nullptr);
  ASSERT_NE(innerDisplay, nullptr);
  const std::vector<unsigned long> all = server_.AllCrtcs();
  const RRCrtc bogus = *std::max_element(all.begin(), all.end()) + 1000;

  ErrorTrap outer(outerDisplay.get());
  {
    ErrorTrap inner(innerDisplay.get());
    XRRFreeGamma(XRRGetCrtcGamma(outerDisplay.get(), bogus));
    EXPECT_TRUE(inner.SyncAndCheck());
  }
  EXPECT_FALSE(outer.SyncAndCheck());
}

TEST_F(XRandRGammaTest, NoDisplayMeansNoScreen) {
  XRandRDisplayGamma service(":999");
  EXPECT_EQ(service.OpenScreen(), nullptr);
  EXPECT_FALSE(CanOpenDisplay(":999"));
  EXPECT_TRUE(CanOpenDisplay());
}

// A monitor switched on while the program runs receives the next ramp.
TEST_F(XRandRGammaTest, AMonitorSwitchedOnLaterGetsTheNextRamp) {
  const std::unique_ptr<ScreenGamma> screen = OpenScreen();
  ASSERT_NE(screen, nullptr);
  ASSERT_EQ(server_.DrivingCrtcs().size(), 1U);

  xtest::RunProgram({"xrandr", "--addmode", "DUMMY1", "1024x768"});
  ASSERT_EQ(xtest::RunProgram(
                {"xrandr", "--output", "DUMMY1", "--mode", "1024x768", "--right-of", "DUMMY0"}),
            0);
  // Straight after the switch, with no other round trip first: the write itself must see it.
  const bool applied = screen->Apply(SampleRamp());
  const std::vector<unsigned long> driving = server_.DrivingCrtcs();
  std::vector<xtest::ServerWords> held;
  for (const unsigned long crtc : driving) {
    held.push_back(server_.Read(crtc));
  }
  ASSERT_EQ(xtest::RunProgram({"xrandr", "--output", "DUMMY1", "--off"}), 0);

  EXPECT_TRUE(applied);
  ASSERT_EQ(driving.size(), 2U);
  for (const xtest::ServerWords& words : held) {
    EXPECT_EQ(words, xtest::ToServerWords(SampleRamp()));
  }
}

}  // namespace
}  // namespace dca::xrandr
