// Under Wine with both dummy monitors (the two-monitors pass of tools/test-windows.sh): the second
// monitor is unplugged and plugged in again, each time followed by the WM_DISPLAYCHANGE that
// Windows sends, and the real window must know it again by its device name.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/win/WinTestSupport.hpp"
#include "tests/ui/win/WindowFixture.hpp"

namespace dca::wintest {
namespace {

class RelistTest : public WindowTest {
 protected:
  void SetUp() override {
    monitors_ = MonitorDevices();
    ASSERT_EQ(monitors_.size(), 2U)
        << "needs both dummy monitors: run under with-xorg.sh --second-monitor";
    WindowTest::SetUp();
  }

  void DisplayChange() {
    SendMessageW(Main(), WM_DISPLAYCHANGE, 32, MAKELPARAM(2048, 768));
    Pump();
  }
  void Unplug() {
    calls_.Unplug(Second(), true);
    DisplayChange();
  }
  void PlugIn() {
    calls_.Unplug(Second(), false);
    DisplayChange();
  }
  [[nodiscard]] const std::wstring& First() const { return monitors_[0]; }
  [[nodiscard]] const std::wstring& Second() const { return monitors_[1]; }

  std::vector<std::wstring> monitors_;
};

// Both monitors share one gamma store under Wine, so the second comes back holding exactly what
// the program last sent it: it must be adjusted from its baseline again, not from that.
TEST_F(RelistTest, AMonitorBackWithTheProgramsRampKeepsItsBaseline) {
  SetValues(-12, 0, -3);
  ASSERT_EQ(
      RampDifferences(Display(), AsDisplayKeepsIt(test::ExpectedRamp(baseline_, {-12, 0, -3}))),
      "");
  for (int round = 1; round <= 2; ++round) {
    Unplug();
    const int capturesBefore = display_.captures;
    PlugIn();
    EXPECT_EQ(display_.captures, capturesBefore + 1)
        << "round " << round << ": the one back is read";
    EXPECT_EQ(calls_.LastSent(Second()), test::ExpectedRamp(baseline_, {-12, 0, -3}))
        << "round " << round;

    // Downwards: this Wine refuses a lifted black level.
    SetValues(-12, -4 * round, -3);
    const test::Percents now{-12, -4 * round, -3};
    EXPECT_EQ(calls_.LastSent(First()), test::ExpectedRamp(baseline_, now)) << "round " << round;
    EXPECT_EQ(calls_.LastSent(Second()), test::ExpectedRamp(baseline_, now)) << "round " << round;
    EXPECT_EQ(RampDifferences(Display(), AsDisplayKeepsIt(test::ExpectedRamp(baseline_, now))), "")
        << "round " << round;
    SetValues(-12, 0, -3);
  }
  EXPECT_EQ(Title(), std::string(layout::kWindow.title));
}

// Another client sets the ramp while the monitor is out: that ramp is the monitor's baseline.
TEST_F(RelistTest, AMonitorBackWithAnotherClientsRampTakesItAsItsBaseline) {
  SetValues(-12, 0, -3);
  Unplug();
  const GammaRamp other = CurveRamp(1.3, 0.8, 0.85, 0.9);
  ASSERT_TRUE(WriteDisplayRamp(other));
  const GammaRamp held = AsDisplayKeepsIt(other);
  PlugIn();
  EXPECT_EQ(calls_.LastSent(Second()), test::ExpectedRamp(held, {-12, 0, -3}));
  EXPECT_EQ(calls_.LastSent(First()), test::ExpectedRamp(baseline_, {-12, 0, -3}));

  SetValues(-20, 0, -3);
  EXPECT_EQ(calls_.LastSent(Second()), test::ExpectedRamp(held, {-20, 0, -3}));
  EXPECT_EQ(calls_.LastSent(First()), test::ExpectedRamp(baseline_, {-20, 0, -3}));
}

}  // namespace
}  // namespace dca::wintest
