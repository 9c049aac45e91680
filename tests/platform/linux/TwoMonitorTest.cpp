#include <gtest/gtest.h>

#include <memory>

#include "platform/linux/XRandRGamma.hpp"
#include "tests/platform/linux/ServerGamma.hpp"

namespace dca::xrandr {
namespace {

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
    ASSERT_EQ(crtcs_.size(), 2U) << "needs two monitors: run under with-xorg.sh --second-monitor";
    originalPrimary_ = server_.PrimaryCrtc();
  }
  void TearDown() override {
    if (originalPrimary_ != 0) {
      server_.SetPrimary(originalPrimary_);
    }
  }

  xtest::ServerGamma server_;
  std::vector<unsigned long> crtcs_;
  unsigned long originalPrimary_ = 0;
};

TEST_F(TwoMonitorTest, EveryRampReachesBothCrtcs) {
  XRandRDisplayGamma service;
  const std::unique_ptr<ScreenGamma> screen = service.OpenScreen();
  ASSERT_NE(screen, nullptr);
  for (const int percent : {30, 80, 100}) {
    GammaRamp ramp;
    const xtest::ServerWords words = Scaled(percent, 100);
    for (std::size_t i = 0; i < words.size(); ++i) {
      ramp.words[i] = static_cast<std::int16_t>(words[i]);
    }
    ASSERT_TRUE(screen->Apply(ramp));
    for (const unsigned long crtc : crtcs_) {
      EXPECT_EQ(server_.Read(crtc), words) << "CRTC " << crtc << " at " << percent;
    }
  }
}

TEST_F(TwoMonitorTest, CaptureFollowsThePrimaryOutput) {
  server_.Write(crtcs_[0], Scaled(1, 2));
  server_.Write(crtcs_[1], Scaled(1, 3));
  for (std::size_t primary = 0; primary < 2; ++primary) {
    server_.SetPrimary(crtcs_[primary]);
    XRandRDisplayGamma service;
    const std::unique_ptr<ScreenGamma> screen = service.OpenScreen();
    ASSERT_NE(screen, nullptr);
    GammaRamp ramp;
    ASSERT_TRUE(screen->Capture(ramp));
    EXPECT_EQ(xtest::ToServerWords(ramp), primary == 0 ? Scaled(1, 2) : Scaled(1, 3))
        << "primary on CRTC " << crtcs_[primary];
  }
}

}  // namespace
}  // namespace dca::xrandr
