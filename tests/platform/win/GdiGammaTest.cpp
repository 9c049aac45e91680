// The GDI screen against Wine's real display: each monitor by its device name through a DC of its
// own, every write read back, refusals with their reasons, the desktop's DC as the last resort,
// and advanced colour as the display configuration tells it.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/AdjusterController.hpp"
#include "app/CommandLine.hpp"
#include "app/CommandLineMessages.hpp"
#include "app/Layout.hpp"
#include "app/Texts.hpp"
#include "platform/win/GdiGamma.hpp"
#include "platform/win/GdiGamma_internal.hpp"
#include "platform/win/WideText.hpp"
#include "tests/platform/win/GdiTestCalls.hpp"
#include "tests/platform/win/WinTestSupport.hpp"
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

using win::GdiScreenGamma;

// The real GDI calls, recorded and counted, with faults a driver may have.
class ScriptedCalls final : public RecordingGammaCalls {
 public:
  BOOL GetRamp(HDC dc, WORD* ramp) override {
    // A DC refused here never reaches the recording base class, so UseOf on a monitor gives no
    // value while this switch is on. Only ramp reads are held back: SetRamp does not look at the
    // switch.
    if (onlyDesktopGives && WindowFromDC(dc) != GetDesktopWindow()) {
      return FALSE;
    }
    return RecordingGammaCalls::GetRamp(dc, ramp);
  }
  BOOL SetRamp(HDC dc, WORD* ramp) override {
    // Counted before a fault is chosen, so `sets` holds tries, failed and ignored ones included,
    // and not successful writes.
    ++sets;
    // Scripted failures come before the ignored write, and each one uses up a count: with
    // failuresLeft at 2 the first two calls fail and the third goes on. The error code is set
    // right before the return, so that no other call can overwrite it.
    if (failuresLeft > 0) {
      --failuresLeft;
      SetLastError(failureCode);
      return FALSE;
    }
    if (ignoreButReportSuccess) {
      return TRUE;
    }
    return RecordingGammaCalls::SetRamp(dc, ramp);
  }

  int sets = 0;
  // Each switch starts off, so an untouched object only records, counts and passes calls on. Tests
  // may turn a switch in mid-run, since it is looked at anew on each call.
  int failuresLeft = 0;
  DWORD failureCode = ERROR_SUCCESS;  // what a failing call leaves for GetLastError
  bool ignoreButReportSuccess = false;
  bool onlyDesktopGives = false;
};

// The system's own words for `code`, read here without the product's help.
std::string WindowsWords(DWORD code) {
  std::array<wchar_t, 512> text{};
  // FormatMessageW returns the length without the terminator, and 0 when it fails, so a code
  // without a message gives an empty string.
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                     text.data(), static_cast<DWORD>(text.size()), nullptr);
  return win::WideToUtf8(std::wstring_view(text.data(), length));
}

// Puts a known ramp on the display, then takes a first listing through the scripted calls, which
// opens the monitors' DCs. Tests hold later listings against `listing_` and the display's ramp
// against `start_`.
class GdiGammaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Written before the first listing and outside `screen_`, so no test depends on the ramp an
    // earlier one left behind.
    ASSERT_TRUE(WriteDisplayRamp(start_)) << "the display refused the starting ramp";
    for (const std::wstring& device : MonitorDevices()) {
      monitors_.push_back(win::WideToUtf8(device));
    }
    ASSERT_FALSE(monitors_.empty());
    listing_ = screen_.Listing();
    ASSERT_FALSE(listing_.empty());
  }

  // Sends one ramp to one output as a batch of one. `entry` only points to the ramp and views the
  // name, which is enough because both outlive the call. An empty answer has already failed the
  // test by the time the fallback is returned; the fallback just keeps front() off an empty
  // vector.
  [[nodiscard]] Applied ApplyTo(std::string_view name, const GammaRamp& ramp) {
    const OutputRamp entry{name, &ramp};
    std::vector<Applied> answers = screen_.ApplyEach(std::span(&entry, 1));
    EXPECT_EQ(answers.size(), 1U);
    return answers.empty() ? Applied{} : answers.front();
  }

  // Empty when the display holds `expected`. The display is read without going through `screen_`,
  // so a write that the product wrongly believes in still shows here. `expected` is first put into
  // the form the display stores, and a display that can't be read is compared as a default
  // GammaRamp.
  [[nodiscard]] std::string HeldDifferences(const GammaRamp& expected) const {
    return RampDifferences(ReadDisplayRamp().value_or(GammaRamp{}), AsDisplayKeepsIt(expected));
  }

  [[nodiscard]] std::vector<std::string> ListedNames() {
    std::vector<std::string> names;
    for (const OutputInfo& info : screen_.Listing()) {
      names.push_back(info.name);
    }
    return names;
  }

  const GammaRamp start_ = CurveRamp(1.1, 0.96, 0.98, 0.93);
  ScriptedCalls calls_;
  ScriptedDisplayConfig displayConfig_;
  // Tests change `calls_` and `displayConfig_` after this is built and expect it to follow, so it
  // works on these very objects. They have to stay declared above it: members are built in this
  // order and destroyed in reverse.
  GdiScreenGamma screen_{{calls_, displayConfig_}};
  std::vector<std::string> monitors_;  // as EnumDisplayMonitors lists them, primary first
  std::vector<OutputInfo> listing_;
};

TEST_F(GdiGammaTest, EachMonitorIsNamedByItsDeviceAndReadThroughADeviceContextOfItsOwn) {
  ASSERT_EQ(listing_.size(), monitors_.size());
  // SetUp has listed once by now, so the count is one opened DC for each monitor. Taken before the
  // loop, it also shows below that neither captures nor a second listing open more.
  const int opened = calls_.Opened();
  EXPECT_EQ(opened, static_cast<int>(monitors_.size()));
  std::vector<HDC> dcs;
  for (std::size_t i = 0; i < listing_.size(); ++i) {
    SCOPED_TRACE(monitors_[i]);
    EXPECT_EQ(listing_[i].name, monitors_[i]);
    EXPECT_EQ(listing_[i].primary, i == 0);
    EXPECT_EQ(listing_[i].gammaSize, 256U);
    EXPECT_FALSE(listing_[i].advancedColour);
    const std::optional<DcUse> use = calls_.UseOf(screen_, listing_[i].name);
    ASSERT_TRUE(use.has_value());
    EXPECT_EQ(use->monitor, win::Utf8ToWide(monitors_[i]));
    EXPECT_EQ(use->objectType, static_cast<DWORD>(OBJ_DC));
    EXPECT_FALSE(use->desktopWindow) << "a monitor's own DC, not the desktop window's";
    // `dcs` holds the handles of the monitors before this one, so a count of 0 means that no DC
    // serves two monitors.
    EXPECT_EQ(std::count(dcs.begin(), dcs.end(), use->dc), 0);
    dcs.push_back(use->dc);
  }
  EXPECT_EQ(screen_.Listing(), listing_) << "listed again, each monitor has the same name";
  EXPECT_EQ(calls_.Opened(), opened) << "and keeps its DC";
  EXPECT_EQ(calls_.UseOf(screen_, listing_.front().name)->dc, dcs.front());
}

TEST_F(GdiGammaTest, CaptureReadsWhatEachMonitorReportsAndSaysWhyANameIsNotThere) {
  const std::optional<GammaRamp> reported = ReadDisplayRamp();
  ASSERT_TRUE(reported.has_value());
  for (const OutputInfo& output : listing_) {
    const std::expected<GammaRamp, Error> captured = screen_.Capture(output.name);
    ASSERT_TRUE(captured.has_value()) << captured.error().Text();
    // Two checks: the capture equals what the display reports at this moment, and that is the
    // starting ramp as the display stores it. The first alone would also pass on a ramp that SetUp
    // had not put there.
    EXPECT_EQ(*captured, *reported);
    EXPECT_EQ(RampDifferences(*captured, AsDisplayKeepsIt(start_)), "");
  }
  // The name has to be one that no monitor of the test display bears. The error must carry both
  // the call and the name, so that a message tells which output it is about.
  const std::expected<GammaRamp, Error> missing = screen_.Capture("\\\\.\\DISPLAY9");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().what, "GetDeviceGammaRamp \\\\.\\DISPLAY9");
  EXPECT_NE(missing.error().why, "");
}

TEST_F(GdiGammaTest, AnAcceptedRampIsWrittenOnceAndReadBack) {
  const GammaRamp darker = test::ExpectedRamp(start_, {-35, -35, -35});
  for (const OutputInfo& output : listing_) {
    // Reset for each output, so the 1 below is the count for that output alone: an accepted write
    // is not sent a second time.
    calls_.sets = 0;
    const Applied applied = ApplyTo(output.name, darker);
    EXPECT_TRUE(applied.has_value()) << applied.error().Text();
    EXPECT_EQ(calls_.sets, 1);
    EXPECT_EQ(HeldDifferences(darker), "");
  }
}

TEST_F(GdiGammaTest, AFailedFirstCallIsRetried) {
  const GammaRamp darker = test::ExpectedRamp(start_, {-20, -10, 0});
  // Two failures and then a real write make the three calls expected below. `failureCode` is still
  // ERROR_SUCCESS, so the retry has to come from the FALSE result and not from an error code.
  calls_.failuresLeft = 2;
  const Applied applied = ApplyTo(listing_.front().name, darker);
  EXPECT_TRUE(applied.has_value()) << applied.error().Text();
  EXPECT_EQ(calls_.sets, 3);
  EXPECT_EQ(HeldDifferences(darker), "");
}

// One way for a write not to take effect. With neither fault chosen the ramp goes to the real
// display, which then has to refuse it by itself.
struct RefusalCase {
  const char* name;
  bool ignoreButReportSuccess;
  DWORD failureCode;  // with failures on every try; ERROR_SUCCESS: none scripted
  test::Percents percents;
};
// GoogleTest finds this by argument lookup and prints the case's name instead of its bytes.
void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.name;
}

class GdiRefusalTest : public GdiGammaTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(GdiRefusalTest, IsTriedThreeTimesThenReportedWithItsReasonAndTheDisplayKeepsItsRamp) {
  const RefusalCase& refusal = GetParam();
  calls_.ignoreButReportSuccess = refusal.ignoreButReportSuccess;
  if (refusal.failureCode != ERROR_SUCCESS) {
    // As many failures as there are tries, so that no try gets through to the display. One fewer
    // would turn the case into a retry that succeeds.
    calls_.failuresLeft = GdiScreenGamma::kWriteTries;
    calls_.failureCode = refusal.failureCode;
  }
  const Applied applied =
      ApplyTo(listing_.front().name, test::ExpectedRamp(start_, refusal.percents));
  ASSERT_FALSE(applied.has_value());
  EXPECT_EQ(applied.error().what, "SetDeviceGammaRamp " + listing_.front().name);
  // Must stay ahead of the comparison below, which an empty reason would pass: the first 0
  // characters of a text equal an empty string.
  EXPECT_NE(applied.error().why, "");
  if (refusal.failureCode != ERROR_SUCCESS) {
    // Compared as a prefix, since the system's message ends in a line break that the product's
    // reason may lack. The system's text is cut to the length of the reason, so each character the
    // reason has must still match.
    EXPECT_EQ(applied.error().why,
              WindowsWords(refusal.failureCode).substr(0, applied.error().why.size()));
  }
  EXPECT_EQ(calls_.sets, GdiScreenGamma::kWriteTries);
  EXPECT_EQ(HeldDifferences(start_), "");
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, GdiRefusalTest,
    // A lifted black level, which this Wine refuses; a driver that says TRUE and does nothing;
    // and one that fails with a reason.
    ::testing::Values(RefusalCase{"LiftedBlackLevel", false, ERROR_SUCCESS, {10, 10, 10}},
                      RefusalCase{"TrueButUnchanged", true, ERROR_SUCCESS, {-30, 0, 0}},
                      RefusalCase{"FailsWithAReason", false, ERROR_INVALID_PARAMETER, {-30, 0, 0}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(GdiGammaTest, WithoutAMonitorThatGivesARampTheDesktopsDeviceContextStandsIn) {
  // SetUp's listing already found the monitors, so this also shows that a later listing asks the
  // DCs again and drops those that no longer give a ramp.
  calls_.onlyDesktopGives = true;
  const std::vector<OutputInfo> desktop = screen_.Listing();
  ASSERT_EQ(desktop.size(), 1U);
  EXPECT_EQ(desktop[0].name, GdiScreenGamma::kDesktopName);
  EXPECT_TRUE(desktop[0].primary);
  EXPECT_EQ(desktop[0].gammaSize, 256U);
  const std::optional<DcUse> use = calls_.UseOf(screen_, desktop[0].name);
  ASSERT_TRUE(use.has_value());
  EXPECT_TRUE(use->desktopWindow);
  // The recorder knows names only for DCs opened through OpenMonitor, and gives none for a DC that
  // belongs to a window.
  EXPECT_EQ(use->monitor, L"");

  const GammaRamp darker = test::ExpectedRamp(start_, {0, -25, 0});
  const Applied applied = ApplyTo(desktop[0].name, darker);
  EXPECT_TRUE(applied.has_value()) << applied.error().Text();
  EXPECT_EQ(HeldDifferences(darker), "");
  // `listing_` still holds the monitor's earlier name. The write must fail for that name and not
  // slip through to the desktop's DC, although the desktop would take the same ramp.
  EXPECT_FALSE(ApplyTo(listing_.front().name, darker).has_value())
      << "a monitor whose DC gives no ramp takes none";

  calls_.onlyDesktopGives = false;
  EXPECT_EQ(screen_.Listing(), listing_) << "the monitors come back by their names";
}

// The whole path from a slider to the title: a driver that reports TRUE and keeps its ramp is
// tried three times per monitor, the window then says that the display refused the change, and
// the log says why.
TEST_F(GdiGammaTest, AnIgnoredWriteEndsInTheRefusedNoticeAndAnAcceptedOneClearsIt) {
  fake::EventLog log;
  const std::string title(layout::kWindow.title);
  fake::FakeAdjusterView view(log, fake::FakeAdjusterView::kDefaultHandle, title);
  fake::FakeShell shell(log);
  fake::FakeMessageBox box(log);
  fake::FakeProgramFiles files(log);
  fake::FakeProcess process(log);
  fake::FakeLog programLog;
  // Built over the fixture's own scripted calls, so faults set on `calls_` reach the screen the
  // controller opens, and its writes are counted there.
  GdiDisplayWithCalls service({calls_, displayConfig_});
  AdjusterController controller(view, {service, shell, box, files, process, programLog});
  view.SetSliderChangedHandler([&](ChannelIndex /*index*/) { controller.OnSliderChanged(); });
  controller.OnWindowLoad();

  // Turned on, and the count cleared, only after the window has loaded: loading runs without
  // faults, and whatever it wrote stays out of the count.
  calls_.ignoreButReportSuccess = true;
  calls_.sets = 0;
  view.SetSliderValue(2, -40);
  // With two monitors and three tries each this is 6: a monitor that ignores its ramp must not
  // keep the next one from being tried.
  EXPECT_EQ(calls_.sets, GdiScreenGamma::kWriteTries * static_cast<int>(listing_.size()));
  EXPECT_EQ(view.Title(), title + std::string(texts::kRampRefusedNotice));
  EXPECT_EQ(HeldDifferences(start_), "");
  ASSERT_FALSE(programLog.Lines().empty());
  // The first line logged has to be about the first listed monitor, and has to name the call that
  // was refused.
  EXPECT_NE(programLog.Lines().front().find("SetDeviceGammaRamp " + listing_.front().name),
            std::string::npos)
      << programLog.Lines().front();

  calls_.ignoreButReportSuccess = false;
  view.SetSliderValue(2, -41);
  EXPECT_EQ(view.Title(), title);
  // The expected ramp is -41 on the third channel counted from the starting ramp, not on top of
  // the refused -40. The base goes through AsDisplayKeepsIt because the adjustment starts from
  // what the display holds, not from what SetUp sent.
  EXPECT_EQ(HeldDifferences(test::ExpectedRamp(AsDisplayKeepsIt(start_), {0, 0, -41})), "");
}

// No machine the tests run on shows advanced colour, so the display configuration says it of the
// monitors the test names; everything else goes through the real calls.
TEST_F(GdiGammaTest, AMonitorInAdvancedColourIsListedAsSuchAtEveryListing) {
  const std::wstring first = win::Utf8ToWide(monitors_.front());
  // The set is looked up at each question, so a change counts from the next listing on, with no
  // need to open the screen again.
  displayConfig_.advancedColourOn = {first};
  std::vector<OutputInfo> listing = screen_.Listing();
  ASSERT_EQ(listing.size(), listing_.size());
  for (std::size_t i = 0; i < listing.size(); ++i) {
    EXPECT_EQ(listing[i].name, listing_[i].name);
    EXPECT_EQ(listing[i].advancedColour, i == 0) << listing[i].name;
  }
  // A lower bound, since the counter also holds the questions asked since the fixture was built,
  // SetUp's listing among them.
  EXPECT_GE(displayConfig_.advancedColourQuestions, static_cast<int>(listing.size()));

  // The ramp is sent all the same: the readback says whether it is in force.
  const GammaRamp darker = test::ExpectedRamp(start_, {-15, 0, 0});
  const Applied applied = ApplyTo(listing.front().name, darker);
  EXPECT_TRUE(applied.has_value()) << applied.error().Text();
  EXPECT_EQ(HeldDifferences(darker), "");

  displayConfig_.advancedColourOn.clear();
  EXPECT_EQ(screen_.Listing(), listing_) << "advanced colour off again";

  // The desktop's DC goes to every monitor: it shows advanced colour where any does.
  displayConfig_.advancedColourOn = {win::Utf8ToWide(monitors_.back())};
  calls_.onlyDesktopGives = true;
  listing = screen_.Listing();
  ASSERT_EQ(listing.size(), 1U);
  EXPECT_TRUE(listing[0].advancedColour);
}

// The step of the display configuration that fails, and the error code it fails with.
struct UnsupportedCase {
  const char* name;
  ScriptedDisplayConfig::Step failing;
  LONG failure;
};
void PrintTo(const UnsupportedCase& c, std::ostream* os) {
  *os << c.name;
}

class UnsupportedAdvancedColourTest : public GdiGammaTest,
                                      public ::testing::WithParamInterface<UnsupportedCase> {};

// Older Windows and Wine answer some of these questions with an error: the monitor is then taken
// as SDR, and nothing else of the listing changes.
TEST_P(UnsupportedAdvancedColourTest, LeavesEveryMonitorAsItIs) {
  // With each monitor marked as on, a listing without the failure would differ from `listing_`.
  // Equality below can therefore come only from the failed step being taken as SDR.
  for (const std::string& monitor : monitors_) {
    displayConfig_.advancedColourOn.insert(win::Utf8ToWide(monitor));
  }
  displayConfig_.failing = GetParam().failing;
  displayConfig_.failure = GetParam().failure;
  EXPECT_EQ(screen_.Listing(), listing_);
}

// Covers each step on the way to the answer: buffer sizes, paths, source name and the question
// itself. The last is tried with two error codes, so that the outcome doesn't hang on one of them.
INSTANTIATE_TEST_SUITE_P(
    Answers, UnsupportedAdvancedColourTest,
    ::testing::Values(
        UnsupportedCase{"AdvancedColourNotSupported", ScriptedDisplayConfig::Step::AdvancedColour,
                        ERROR_NOT_SUPPORTED},
        UnsupportedCase{"AdvancedColourInvalidParameter",
                        ScriptedDisplayConfig::Step::AdvancedColour, ERROR_INVALID_PARAMETER},
        UnsupportedCase{"NoSourceName", ScriptedDisplayConfig::Step::SourceName,
                        ERROR_NOT_SUPPORTED},
        UnsupportedCase{"NoPaths", ScriptedDisplayConfig::Step::Query, ERROR_NOT_SUPPORTED},
        UnsupportedCase{"NoBufferSizes", ScriptedDisplayConfig::Step::BufferSizes,
                        ERROR_INVALID_PARAMETER}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The command line over the real display with the first monitor in advanced colour, and with the
// question unanswered: --adjust warns for each output it set in HDR, and its status stays what
// the readback says, since the ramp may well be in force.
TEST_F(GdiGammaTest, AdjustWarnsOfEachOutputItSetInAdvancedColour) {
  for (const bool answered : {true, false}) {
    SCOPED_TRACE(answered ? "answered" : "unanswered");
    // Puts the starting ramp back for each pass; otherwise the second could succeed on the ramp
    // the first one left on the display.
    ASSERT_TRUE(WriteDisplayRamp(start_));
    displayConfig_.advancedColourOn = {win::Utf8ToWide(monitors_.front())};
    displayConfig_.failing = answered ? ScriptedDisplayConfig::Step::Nothing
                                      : ScriptedDisplayConfig::Step::AdvancedColour;
    fake::EventLog log;
    fake::FakeProgramFiles files(log);
    fake::FakeFileWriter writer(log);
    fake::FakeStandardStreams streams;
    fake::FakeKeptAdjustment kept(log);
    GdiDisplayWithCalls display({calls_, displayConfig_});
    const std::vector<std::string> arguments{"--adjust", "-10,0,-5"};
    EXPECT_EQ(RunCommandLine(arguments, {display, files, writer, streams, kept}),
              ExitStatus::Success);
    // The adjustment is counted from the identity ramp, not from `start_`: what the display held
    // before the command doesn't enter into the result.
    EXPECT_EQ(HeldDifferences(test::ExpectedRamp(IdentityRamp(), {-10, 0, -5})), "");
    const std::string warning = ProgramMessageLine(AdvancedColourMessage(monitors_.front()));
    // One line for both passes: the warning must be there when the question was answered, and must
    // be absent when it failed.
    EXPECT_EQ(streams.Error().find(warning) != std::string::npos, answered) << streams.Error();
    // Starts at 1 because only the first monitor is in advanced colour; the others must not be
    // named on the error stream in either pass.
    for (std::size_t i = 1; i < monitors_.size(); ++i) {
      EXPECT_EQ(streams.Error().find(monitors_[i]), std::string::npos) << streams.Error();
    }
  }
}

// Under Wine, which does not answer the advanced-colour question, the real calls take every
// monitor as SDR.
TEST(GdiDisplayGamma, UnderWineTheRealCallsListNoMonitorInAdvancedColour) {
  UINT32 pathCount = 0;
  UINT32 modeCount = 0;
  // The first call gives the array sizes, the second fills the arrays and sets the counts to the
  // entries really written, which is why `pathCount` is compared only after it.
  ASSERT_EQ(GetDisplayConfigBufferSizes(QDC_ONLY_ACTIVE_PATHS, &pathCount, &modeCount),
            ERROR_SUCCESS);
  std::vector<DISPLAYCONFIG_PATH_INFO> paths(pathCount);
  std::vector<DISPLAYCONFIG_MODE_INFO> modes(modeCount);
  ASSERT_EQ(QueryDisplayConfig(QDC_ONLY_ACTIVE_PATHS, &pathCount, paths.data(), &modeCount,
                               modes.data(), nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(pathCount, MonitorDevices().size()) << "one active path per monitor";
  for (UINT32 i = 0; i < pathCount; ++i) {
    DISPLAYCONFIG_GET_ADVANCED_COLOR_INFO info{};
    info.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_ADVANCED_COLOR_INFO;
    info.header.size = sizeof(info);
    // Advanced colour is asked of the path's target, that is the monitor's side; the GDI device
    // name would be asked of its source.
    info.header.adapterId = paths[i].targetInfo.adapterId;
    info.header.id = paths[i].targetInfo.id;
    // Pins down the ground the test stands on: if the question were answered, the listing below
    // could be free of advanced colour for another reason than the failed call.
    EXPECT_NE(DisplayConfigGetDeviceInfo(&info.header), ERROR_SUCCESS)
        << "this Wine answers the advanced-colour question now: the test needs another look";
  }

  // The product's own service, with no scripted calls in between, so the answers come from the
  // system.
  win::GdiDisplayGamma service;
  OpenedScreen screen = service.OpenScreen();
  ASSERT_TRUE(screen.has_value());
  const std::vector<OutputInfo> listing = (*screen)->Listing();
  ASSERT_EQ(listing.size(), MonitorDevices().size());
  for (const OutputInfo& output : listing) {
    EXPECT_FALSE(output.advancedColour) << output.name;
  }
}

}  // namespace
}  // namespace dca::wintest
