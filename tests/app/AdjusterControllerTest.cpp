#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "ControllerFixture.hpp"
#include "tests/support/ControllerState.hpp"

namespace dca::test {
namespace {

using Strings = std::vector<std::string>;

// The event log is needed here: writing the same label again would leave its text unchanged, so
// only the count shows a needless call.
TEST_F(ControllerTest, AssigningTheHeldValueWritesNothing) {
  LoadAt({0, -20, 0});
  view.SetSliderValue(1, -20);
  EXPECT_TRUE(display.Applies().empty());
  EXPECT_EQ(log.Count("View.SetChannelLabelText"), 0);
}

// Positive values get no plus sign and single digits no padding: 7 gives "7%", and 50 gives "50%".
TEST(ChannelLabelTextTest, PrefixThenPlainDecimalThenPercent) {
  struct Case {
    ChannelIndex channel;
    int percent;
    std::string text;
  };
  for (const Case& c : std::vector<Case>{{0, -50, "红色 -50%"},
                                         {0, 0, "红色 0%"},
                                         {0, 50, "红色 50%"},
                                         {1, -50, "绿色 -50%"},
                                         {1, 0, "绿色 0%"},
                                         {1, 50, "绿色 50%"},
                                         {2, -50, "蓝色 -50%"},
                                         {2, 0, "蓝色 0%"},
                                         {2, 50, "蓝色 50%"},
                                         {2, -1, "蓝色 -1%"},
                                         {0, 7, "红色 7%"}}) {
    EXPECT_EQ(ChannelLabelText(c.channel, c.percent), c.text);
  }
}

// Channel 2 is not moved, so its label shows that the other two sliders leave it at 0%.
TEST_F(ControllerTest, LabelsFollowTheSlidersToBothEnds) {
  Load();
  view.SetSliderValue(0, -50);
  view.SetSliderValue(1, 50);
  EXPECT_EQ(view.ChannelLabel(0), "红色 -50%");
  EXPECT_EQ(view.ChannelLabel(1), "绿色 50%");
  EXPECT_EQ(view.ChannelLabel(2), "蓝色 0%");
}

TEST_F(ControllerTest, ADisplayThatRefusesRampsFarFromItsOwnOnlyTakesTheNearOnes) {
  // Like Windows, which refuses ramps that stray too far from the identity.
  display.SetApplyAccepts([this](const GammaRamp& ramp) {
    for (std::size_t w = 0; w < ramp.words.size(); ++w) {
      // Through uint16_t a word counts as 0 to 65535 whatever the sign of the stored type. Both
      // operands are then promoted to int, so the difference can be negative without wrapping.
      const int offset =
          static_cast<std::uint16_t>(ramp.words[w]) - static_cast<std::uint16_t>(captured.words[w]);
      // The limit is chosen for this test: it has to let blue at -10 and -20 through and refuse
      // blue at -50.
      if (offset > 20000 || offset < -20000) {
        return false;
      }
    }
    return true;
  });
  Load();

  view.SetSliderValue(2, -10);
  EXPECT_EQ(view.Title(), kTitle);
  // The refused write changes the title but not the screen, which keeps the ramp of the last
  // accepted move, -10.
  view.SetSliderValue(2, -50);
  EXPECT_EQ(view.Title(), kRefusedTitle);
  EXPECT_EQ(display.DisplayRamp(), ExpectedRamp(captured, {0, 0, -10}));
  // One accepted write is enough to take the notice away. The ramp is computed from the captured
  // baseline, so the refused -50 leaves no trace in it.
  view.SetSliderValue(2, -20);
  EXPECT_EQ(view.Title(), kTitle);
  EXPECT_EQ(display.DisplayRamp(), ExpectedRamp(captured, {0, 0, -20}));
}

TEST_F(ControllerTest, WithoutAScreenEveryWriteShowsTheNotice) {
  display.FailOpenScreen(true);
  Load();
  EXPECT_EQ(view.Title(), kTitle);  // nothing is written at startup, so nothing is refused yet
  view.SetSliderValue(1, 5);
  EXPECT_EQ(view.Title(), kRefusedTitle);
  // The label follows the slider even though the display took nothing, and the refusal is told in
  // the title alone, without a message box.
  EXPECT_EQ(view.ChannelLabel(1), "绿色 5%");
  EXPECT_TRUE(messageBox.Shown().empty());
}

// Where no slider move could ever change the screen (a desktop that gives programs no gamma, a
// holder without a session bus), the title says why at once, and no move, restore or display
// change ever claims a ramp taken or tries to write one. Without a display (or on Xwayland) the
// title says nothing until a change finds no screen.
struct NoScreenCase {
  const char* name;
  NoScreenReason reason;
  std::string titleAtStart;  ///< and for good; empty: the plain title, then the refusal notice
};
// GoogleTest finds this by argument type and prints the case's name in place of the raw bytes of
// the struct.
void PrintTo(const NoScreenCase& c, std::ostream* os) {
  *os << c.name;
}

class NoScreenTest : public ControllerTest, public ::testing::WithParamInterface<NoScreenCase> {};

TEST_P(NoScreenTest, TheTitleSaysWhyAndNothingIsWritten) {
  const NoScreenCase& c = GetParam();
  display.FailOpenScreenWith(c.reason);
  Load();
  // What the title must say from the first move on. For NoDisplay it changes from kTitle to
  // kRefusedTitle; for DesktopGivesNoGamma it is kNoDesktopGammaTitle before and after.
  const std::string told = c.titleAtStart.empty() ? kRefusedTitle : c.titleAtStart;
  EXPECT_EQ(view.Title(), c.titleAtStart.empty() ? kTitle : c.titleAtStart);
  view.SetSliderValue(0, 20);
  EXPECT_EQ(view.Title(), told);
  EXPECT_EQ(view.ChannelLabel(0), "红色 20%");
  view.SetSliderValue(2, -50);
  controller.OnRestoreClick();
  controller.OnDisplayNews();
  EXPECT_EQ(view.Title(), told);
  EXPECT_TRUE(display.Applies().empty());
  // One title change in either kind of case: at load when the reason is told at once, otherwise at
  // the first move. The second move, the restore and the display news must not set it again.
  EXPECT_EQ(log.Count("View.SetWindowTitle"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    EveryReason, NoScreenTest,
    ::testing::Values(NoScreenCase{"DesktopGivesNoGamma", NoScreenReason::DesktopGivesNoGamma,
                                   kNoDesktopGammaTitle},
                      NoScreenCase{"NoSessionBus", NoScreenReason::NoSessionBus,
                                   "显示器颜色调整器（没有会话总线，无法更改显示器颜色）"},
                      NoScreenCase{
                          "ColourManagerUnreachable", NoScreenReason::ColourManagerUnreachable,
                          "显示器颜色调整器（无法连接颜色管理服务 colord，无法更改显示器颜色）"},
                      NoScreenCase{"NoDisplay", NoScreenReason::NoDisplay, ""},
                      NoScreenCase{"Xwayland", NoScreenReason::Xwayland, ""}),
    [](const auto& param) { return std::string(param.param.name); });

// A baseline that would turn the screen black at the first move is replaced by the linear one.
struct CaptureCase {
  // Each case sets exactly one of the three flags, so a failure points to one cause.
  const char* name;
  bool failOpenScreen;
  bool failCapture;
  bool allZeroRamp;
};
void PrintTo(const CaptureCase& c, std::ostream* os) {
  *os << c.name;
}

class CaptureFallbackTest : public ControllerTest,
                            public ::testing::WithParamInterface<CaptureCase> {};

TEST_P(CaptureFallbackTest, TheLinearRampBecomesTheBaseline) {
  const CaptureCase& c = GetParam();
  display.FailOpenScreen(c.failOpenScreen);
  display.FailCapture(c.failCapture);
  if (c.allZeroRamp) {
    display.SetDisplayRamp(GammaRamp{});
  }
  Load();
  // Without a screen there is no output to hold a baseline, so the list is empty and outputs.at(0)
  // would throw.
  if (c.failOpenScreen) {
    EXPECT_TRUE(StateOf(controller).outputs.empty());
  } else {
    EXPECT_EQ(StateOf(controller).outputs.at(0).baseRamp, LinearRamp());
  }
  EXPECT_TRUE(display.Applies().empty());

  view.SetSliderValue(0, -50);
  if (!c.failOpenScreen) {
    // Asserted, not expected: the next line indexes the list and must not run on an empty one.
    ASSERT_EQ(display.Applies().size(), 1U);
    EXPECT_EQ(display.Applies()[0].ramp, ExpectedRamp(LinearRamp(), {-50, 0, 0}));
  }
}

INSTANTIATE_TEST_SUITE_P(Fallbacks, CaptureFallbackTest,
                         ::testing::Values(CaptureCase{"NoScreen", true, false, false},
                                           CaptureCase{"CaptureFails", false, true, false},
                                           CaptureCase{"AllZeroRamp", false, false, true}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The counterpart of the AllZeroRamp case: a single word of 1 makes the ramp count as a real
// capture, however dark it is.
TEST_F(ControllerTest, ACaptureWithOneNonZeroWordIsKept) {
  GammaRamp almostBlack;
  almostBlack.words[700] = 1;
  display.SetDisplayRamp(almostBlack);
  Load();
  EXPECT_EQ(StateOf(controller).outputs.at(0).baseRamp, almostBlack);
}

// The handler is held as a member pointer, so one test body serves both links.
struct LinkCase {
  const char* name;
  void (AdjusterController::*click)();
  std::string address;
};
void PrintTo(const LinkCase& c, std::ostream* os) {
  *os << c.name;
}

class LinkTest : public ControllerTest, public ::testing::WithParamInterface<LinkCase> {};

// Loading at red 3 gives the controller an adjustment it could wrongly write again; the click must
// leave the display alone.
TEST_P(LinkTest, HandsItsAddressAndTheWindowToTheShell) {
  LoadAt({3, 0, 0});
  (controller.*GetParam().click)();
  EXPECT_EQ(shell.Opened(),
            (std::vector<fake::OpenedAddress>{{kWindowHandle, GetParam().address}}));
  EXPECT_TRUE(display.Applies().empty());
  EXPECT_TRUE(messageBox.Shown().empty());
}

TEST_P(LinkTest, AFailedOpenAddsNothingAndTheWindowCarriesOn) {
  LoadAt({3, 0, 0});
  shell.Fail(true);
  (controller.*GetParam().click)();
  EXPECT_EQ(shell.Opened().size(), 1U);
  EXPECT_TRUE(messageBox.Shown().empty());
  EXPECT_EQ(view.Title(), kTitle);

  // The move after the failed open is written as usual, and as the only ramp, so the click itself
  // wrote none.
  view.SetSliderValue(0, 4);
  ASSERT_EQ(display.Applies().size(), 1U);
  EXPECT_EQ(display.Applies()[0].ramp, ExpectedRamp(captured, {4, 0, 0}));
}

// The expected addresses come from the build settings, not from the generated header.
INSTANTIATE_TEST_SUITE_P(
    Links, LinkTest,
    ::testing::Values(LinkCase{"HomePage", &AdjusterController::OnHomePageClick,
                               DCA_EXPECTED_MAKER_HOME_PAGE_ADDRESS},
                      LinkCase{"AuthorSite", &AdjusterController::OnSiteLinkClick,
                               DCA_EXPECTED_AUTHOR_SITE_ADDRESS}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(ControllerTest, UnloadEndsTheProcessAndLeavesTheDisplayAdjusted) {
  LoadAt({-30, 0, 12});
  controller.OnWindowUnload();
  EXPECT_EQ(process.EndProcessCalls(), 1);
  // The whole log is compared, so unloading may call nothing else that is logged, such as a
  // restore of the captured ramp.
  EXPECT_EQ(log.Events(), (Strings{"Process.EndProcess"}));
  EXPECT_TRUE(display.Applies().empty());
  EXPECT_EQ(display.DisplayRamp(), ExpectedRamp(captured, {-30, 0, 12}));
  EXPECT_EQ(display.OpenScreens(), 1);  // the screen is not given back
}

}  // namespace
}  // namespace dca::test
