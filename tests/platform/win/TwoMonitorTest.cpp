// Under Wine with both dummy monitors switched on: one device context per monitor, each write
// read back, and the controller adjusting both.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AdjusterController.hpp"
#include "platform/win/GdiGamma.hpp"
#include "tests/platform/win/WinTestSupport.hpp"
#include "tests/support/ControllerState.hpp"
#include "tests/support/ExpectedRamp.hpp"
#include "tests/support/fakes/EventLog.hpp"
#include "tests/support/fakes/FakeAdjusterView.hpp"
#include "tests/support/fakes/FakeMessageBox.hpp"
#include "tests/support/fakes/FakeProcess.hpp"
#include "tests/support/fakes/FakeProgramFiles.hpp"
#include "tests/support/fakes/FakeShell.hpp"

namespace dca::wintest {
namespace {

class TwoMonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(MonitorDevices(), (std::vector<std::wstring>{L"\\\\.\\DISPLAY1", L"\\\\.\\DISPLAY2"}))
        << "needs both dummy monitors: run under with-xorg.sh --second-monitor";
    ASSERT_TRUE(WriteDisplayRamp(start_)) << "the display refused the starting ramp";
  }

  const GammaRamp start_ = CurveRamp(1.2, 0.95, 0.9, 0.97);
};

TEST_F(TwoMonitorTest, EachMonitorGetsItsOwnDeviceContextAndEveryWriteIsReadBack) {
  RecordingGammaCalls calls;
  win::GdiDisplayGamma service(calls);
  const std::unique_ptr<ScreenGamma> screen = service.OpenScreen().value_or(nullptr);
  ASSERT_NE(screen, nullptr);
  const std::vector<OutputId> outputs = screen->Outputs();
  ASSERT_EQ(outputs.size(), 2U);
  const HDC first = calls.DeviceContextOf(*screen, outputs[0]);
  const HDC second = calls.DeviceContextOf(*screen, outputs[1]);
  EXPECT_EQ(calls.MonitorOf(first), MonitorDevices()[0]);
  EXPECT_EQ(calls.MonitorOf(second), MonitorDevices()[1]);
  EXPECT_NE(first, second);
  const std::vector<OutputInfo> listing = screen->Listing();
  ASSERT_EQ(listing.size(), 2U);
  EXPECT_EQ(listing[0].name, "\\\\.\\DISPLAY1");
  EXPECT_EQ(listing[1].name, "\\\\.\\DISPLAY2");
  EXPECT_TRUE(listing[0].primary);
  EXPECT_FALSE(listing[1].primary);
  // Both DCs write into one store here, so each write is checked right after it is made.
  for (const OutputId output : outputs) {
    const GammaRamp ramp = test::ExpectedRamp(start_, {-10 * static_cast<int>(output), -5, 0});
    EXPECT_TRUE(ApplyOne(*screen, output, ramp));
    EXPECT_EQ(RampDifferences(ReadDisplayRamp().value_or(GammaRamp{}), AsDisplayKeepsIt(ramp)), "");
  }
}

TEST_F(TwoMonitorTest, TheControllerAdjustsBothAndReportsNoRefusal) {
  fake::EventLog log;
  fake::FakeAdjusterView view(log, fake::FakeAdjusterView::kDefaultHandle, "title");
  fake::FakeShell shell(log);
  fake::FakeMessageBox box(log);
  fake::FakeProgramFiles files(log);
  fake::FakeProcess process(log);
  win::GdiDisplayGamma display;
  AdjusterController controller(view, {display, shell, box, files, process});
  view.SetSliderChangedHandler([&](ChannelIndex /*index*/) { controller.OnSliderChanged(); });
  controller.OnWindowLoad();
  ASSERT_EQ(StateOf(controller).outputs.size(), 2U);

  view.SetSliderValue(0, -30);
  EXPECT_EQ(view.Title(), "title");  // no refusal notice
  const GammaRamp expected = test::ExpectedRamp(AsDisplayKeepsIt(start_), {-30, 0, 0});
  EXPECT_EQ(RampDifferences(ReadDisplayRamp().value_or(GammaRamp{}), AsDisplayKeepsIt(expected)),
            "");
}

}  // namespace
}  // namespace dca::wintest
