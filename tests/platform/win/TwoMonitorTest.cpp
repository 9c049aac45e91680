// Under Wine with both dummy monitors switched on: one device context per monitor, each write
// read back, and the controller adjusting both.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AdjusterController.hpp"
#include "app/CommandLine.hpp"
#include "app/CommandLineMessages.hpp"
#include "platform/win/GdiGamma.hpp"
#include "platform/win/GdiGamma_internal.hpp"
#include "tests/platform/win/GdiTestCalls.hpp"
#include "tests/platform/win/WinTestSupport.hpp"
#include "tests/support/ControllerState.hpp"
#include "tests/support/ExpectedRamp.hpp"
#include "tests/support/fakes/EventLog.hpp"
#include "tests/support/fakes/FakeAdjusterView.hpp"
#include "tests/support/fakes/FakeFileWriter.hpp"
#include "tests/support/fakes/FakeKeptAdjustment.hpp"
#include "tests/support/fakes/FakeLog.hpp"
#include "tests/support/fakes/FakeMessageBox.hpp"
#include "tests/support/fakes/FakeProcess.hpp"
#include "tests/support/fakes/FakeProgramFiles.hpp"
#include "tests/support/fakes/FakeShell.hpp"
#include "tests/support/fakes/FakeStandardStreams.hpp"

namespace dca::wintest {
namespace {

// Checks that the GDI screen, the command line and the controller each handle two monitors, by
// writing through them and reading the display back. Every test starts from the same ramp, which
// SetUp writes, so a result can be traced to what the test did. Where HDR matters,
// ScriptedDisplayConfig marks the second monitor as being in advanced colour. Results are compared
// in the form that AsDisplayKeepsIt gives, not with the raw computed words.
class TwoMonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running, so the tests may index both monitors
    // without checking again.
    ASSERT_EQ(MonitorDevices(), (std::vector<std::wstring>{L"\\\\.\\DISPLAY1", L"\\\\.\\DISPLAY2"}))
        << "needs both dummy monitors: run under with-xorg.sh --second-monitor";
    ASSERT_TRUE(WriteDisplayRamp(start_)) << "the display refused the starting ramp";
  }

  // Not the identity, so a result computed from the display's own ramp differs from one computed
  // from the identity.
  const GammaRamp start_ = CurveRamp(1.2, 0.95, 0.9, 0.97);
};

TEST_F(TwoMonitorTest, EachMonitorGetsItsOwnDeviceContextAndEveryWriteIsReadBack) {
  RecordingGammaCalls calls;
  ScriptedDisplayConfig displayConfig;
  // Declared after the two call objects, so it is destroyed before them.
  win::GdiScreenGamma screen({calls, displayConfig});
  const std::vector<OutputInfo> listing = screen.Listing();
  ASSERT_EQ(listing.size(), 2U);
  EXPECT_EQ(listing[0].name, "\\\\.\\DISPLAY1");
  EXPECT_EQ(listing[1].name, "\\\\.\\DISPLAY2");
  EXPECT_TRUE(listing[0].primary);
  EXPECT_FALSE(listing[1].primary);
  for (std::size_t i = 0; i < listing.size(); ++i) {
    // Has the screen read this output's ramp and returns what was noted while that DC was still
    // alive.
    const std::optional<DcUse> use = calls.UseOf(screen, listing[i].name);
    ASSERT_TRUE(use.has_value());
    EXPECT_EQ(use->monitor, MonitorDevices()[i]);
    EXPECT_FALSE(use->desktopWindow);
  }
  // Both DCs write into one store here, so each write is checked right after it is made.
  int darker = 0;
  for (const OutputInfo& output : listing) {
    // The first monitor gets -10 and the second -20. With equal values the second check would pass
    // on what the first write had left.
    darker -= 10;
    const GammaRamp ramp = test::ExpectedRamp(start_, {darker, -5, 0});
    // The entry only points to the ramp, which must therefore live until ApplyEach returns.
    const OutputRamp entry{output.name, &ramp};
    const std::vector<Applied> answers = screen.ApplyEach(std::span(&entry, 1));
    ASSERT_EQ(answers.size(), 1U);
    EXPECT_TRUE(answers[0].has_value()) << answers[0].error().Text();
    // If the display cannot be read, a default ramp takes its place, and the failure shows up as
    // differences.
    EXPECT_EQ(RampDifferences(ReadDisplayRamp().value_or(GammaRamp{}), AsDisplayKeepsIt(ramp)), "");
  }
}

// One HDR monitor beside an SDR one: only it is listed so.
TEST_F(TwoMonitorTest, OnlyTheMonitorInAdvancedColourIsListedSo) {
  RecordingGammaCalls calls;
  ScriptedDisplayConfig displayConfig;
  displayConfig.advancedColourOn = {MonitorDevices()[1]};
  win::GdiScreenGamma screen({calls, displayConfig});
  const std::vector<OutputInfo> listing = screen.Listing();
  ASSERT_EQ(listing.size(), 2U);
  EXPECT_FALSE(listing[0].advancedColour);
  EXPECT_TRUE(listing[1].advancedColour);
}

// --adjust over both: only the monitor in advanced colour is warned of.
TEST_F(TwoMonitorTest, AdjustWarnsOfTheMonitorInAdvancedColourOnly) {
  RecordingGammaCalls calls;
  ScriptedDisplayConfig displayConfig;
  displayConfig.advancedColourOn = {MonitorDevices()[1]};
  GdiDisplayWithCalls display({calls, displayConfig});
  fake::EventLog log;
  fake::FakeProgramFiles files(log);
  fake::FakeFileWriter writer(log);
  fake::FakeStandardStreams streams;
  fake::FakeKeptAdjustment kept(log);
  const std::vector<std::string> arguments{"--adjust", "-20,-5,0"};
  EXPECT_EQ(RunCommandLine(arguments, {display, files, writer, streams, kept}),
            ExitStatus::Success);
  // The whole error text is compared, so a line about DISPLAY1 would fail the test as well.
  EXPECT_EQ(streams.Error(), ProgramMessageLine(AdvancedColourMessage("\\\\.\\DISPLAY2")));
  // The expected ramp is built from the identity and not from start_: --adjust replaces what the
  // display held instead of adding to it.
  EXPECT_EQ(RampDifferences(ReadDisplayRamp().value_or(GammaRamp{}),
                            AsDisplayKeepsIt(test::ExpectedRamp(IdentityRamp(), {-20, -5, 0}))),
            "");
}

TEST_F(TwoMonitorTest, TheControllerAdjustsBothAndReportsNoRefusal) {
  fake::EventLog log;
  fake::FakeAdjusterView view(log, fake::FakeAdjusterView::kDefaultHandle, "title");
  fake::FakeShell shell(log);
  fake::FakeMessageBox box(log);
  fake::FakeProgramFiles files(log);
  fake::FakeProcess process(log);
  fake::FakeLog programLog;
  win::GdiDisplayGamma display;
  AdjusterController controller(view, {display, shell, box, files, process, programLog});
  // Connected before the window loads, so that the slider change below reaches the controller.
  view.SetSliderChangedHandler([&](ChannelIndex /*index*/) { controller.OnSliderChanged(); });
  controller.OnWindowLoad();
  // Fatal, because with one output missing the rest would pass without showing anything about two
  // monitors.
  ASSERT_EQ(StateOf(controller).outputs.size(), 2U);

  view.SetSliderValue(0, -30);
  EXPECT_EQ(view.Title(), "title");  // no refusal notice
  EXPECT_TRUE(programLog.Lines().empty());
  // The controller starts from the ramp it read from the display, so the base is start_ as the
  // display kept it; the adjusted result is then put through the same form once more.
  const GammaRamp expected = test::ExpectedRamp(AsDisplayKeepsIt(start_), {-30, 0, 0});
  EXPECT_EQ(RampDifferences(ReadDisplayRamp().value_or(GammaRamp{}), AsDisplayKeepsIt(expected)),
            "");
}

}  // namespace
}  // namespace dca::wintest
