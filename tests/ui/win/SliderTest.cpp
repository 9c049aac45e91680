// The three scroll bars driven with real messages, and the ramp that reaches the display as
// Wine's GetDeviceGammaRamp reports it.
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "app/AdjusterController.hpp"
#include "app/Layout.hpp"
#include "app/Texts.hpp"
#include "platform/win/WideText.hpp"
#include "tests/platform/win/WinTestSupport.hpp"
#include "tests/ui/win/WindowFixture.hpp"

namespace dca::wintest {
namespace {

using Values = std::array<int, 3>;

// Wine, like Windows, refuses some ramps. Its VidMode path here takes every ramp that pulls
// channels towards black and refuses any that lifts a channel's black level.
bool WineTakes(const Values& values) {
  // One positive value is enough: {0, -15, 0} is taken, but {20, -15, 0} is refused as a whole,
  // because the three channels travel to the display in one ramp.
  return values[0] <= 0 && values[1] <= 0 && values[2] <= 0;
}

std::string RefusedTitle() {
  return std::string(layout::kWindow.title) + std::string(texts::kRampRefusedNotice);
}

// Adds to the window fixture one check of everything a value change must show. The tests derived
// from it take a copy of the display before they act and hand it to that check.
class SliderTest : public WindowTest {
 protected:
  [[nodiscard]] Values CurrentValues() const { return {Value(0), Value(1), Value(2)}; }

  // After a change to `values`: labels, title and the display, given what the display showed
  // before.
  void ExpectShown(const Values& values, const GammaRamp& displayBefore) const {
    // Labels are checked whether or not the ramp is taken, since a refused ramp still leaves the
    // new values on the sliders and labels.
    for (ChannelIndex c = 0; c < 3; ++c) {
      EXPECT_EQ(TextOf(Hwnd(layout::ChannelLabelOf(c))),
                ChannelLabelText(c, values[static_cast<std::size_t>(c)]));
    }
    // The expected ramp is worked out from the baseline and never from the previous ramp.
    // `displayBefore` counts only for a refused change, which must leave the display alone, so
    // callers have to read it before they act.
    const GammaRamp expected =
        WineTakes(values)
            ? AsDisplayKeepsIt(test::ExpectedRamp(baseline_, {values[0], values[1], values[2]}))
            : displayBefore;
    EXPECT_EQ(RampDifferences(Display(), expected), "");
    EXPECT_EQ(Title(), WineTakes(values) ? std::string(layout::kWindow.title) : RefusedTitle());
  }
};

TEST_F(SliderTest, StartupCapturesOnceWritesNothingAndSetsTheRange) {
  EXPECT_EQ(display_.opens, 1);
  EXPECT_EQ(display_.captures, 1);
  EXPECT_EQ(display_.applies, 0);
  EXPECT_EQ(RampDifferences(Display(), baseline_), "");
  for (int c = 0; c < 3; ++c) {
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_RANGE | SIF_POS;
    ASSERT_NE(GetScrollInfo(Slider(c), SB_CTL, &info), FALSE);
    EXPECT_EQ(info.nMin, -50);
    EXPECT_EQ(info.nMax, 50);
    EXPECT_EQ(info.nPos, 0);
    EXPECT_EQ(Value(c), 0);
  }
  EXPECT_EQ(Title(), layout::kWindow.title);
  // What was captured is the baseline: the first move adjusts it.
  const GammaRamp before = Display();
  // A negative value, so that Wine takes the ramp and the display can prove which baseline was
  // used.
  window_->SetSliderValue(0, -10);
  ExpectShown({-10, 0, 0}, before);
}

struct ScrollCase {
  const char* name;
  int start;
  WORD code;
  // Read only by the SB_THUMBPOSITION rows; the other rows pass 0.
  int thumb;
  int expected;
  // False where the move ends at the value it started from, in which case no ramp may be written.
  bool notifies;
};

// Clicking the track steps by 1 just as an arrow does, so -7 goes to -8. Steps past -50 or 50 stay
// at the limit and do not notify.
const ScrollCase kScrollCases[] = {
    {"ArrowRight", 0, SB_LINERIGHT, 0, 1, true},
    {"ArrowLeft", 0, SB_LINELEFT, 0, -1, true},
    {"TrackRightOfThumb", 0, SB_PAGERIGHT, 0, 1, true},
    {"TrackLeftOfThumb", -7, SB_PAGELEFT, 0, -8, true},
    {"LeftEnd", -3, SB_LEFT, 0, -50, true},
    {"RightEnd", 3, SB_RIGHT, 0, 50, true},
    {"ThumbReleased", 0, SB_THUMBPOSITION, -20, -20, true},
    {"ThumbReleasedPositive", -4, SB_THUMBPOSITION, 35, 35, true},
    {"ThumbReleasedWhereItWas", -20, SB_THUMBPOSITION, -20, -20, false},
    {"ArrowLeftAtMinimum", -50, SB_LINELEFT, 0, -50, false},
    {"TrackRightAtMaximum", 50, SB_PAGERIGHT, 0, 50, false},
    {"EndOfScroll", -5, SB_ENDSCROLL, 0, -5, false},
};

class ScrollKindTest : public SliderTest, public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(ScrollKindTest, MovesTheValueAndNotifiesOncePerCompletedMove) {
  const ScrollCase& scroll = GetParam();
  for (int c = 0; c < 3; ++c) {
    SCOPED_TRACE("slider " + std::to_string(c));
    // Set before the write count and the display are read, so that the write this assignment
    // causes is not taken for one caused by the scroll message.
    window_->SetSliderValue(static_cast<ChannelIndex>(c), scroll.start);
    Values values = CurrentValues();
    const GammaRamp before = Display();
    const int applies = display_.applies;

    Scroll(c, scroll.code, scroll.thumb);

    // Only the scrolled channel may differ; the other two are compared with what they were before
    // the message.
    values[static_cast<std::size_t>(c)] = scroll.expected;
    EXPECT_EQ(CurrentValues(), values);
    EXPECT_EQ(ThumbPosition(c), scroll.expected);
    EXPECT_EQ(display_.applies - applies, scroll.notifies ? 1 : 0);
    ExpectShown(values, scroll.notifies ? before : Display());
    // Back to zero before the next slider's turn: a 50 left here would make Wine refuse every ramp
    // of the following channels, whatever their own values.
    window_->SetSliderValue(static_cast<ChannelIndex>(c), 0);
  }
}

// The row's name becomes part of the test's name, so names must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(AllKinds, ScrollKindTest, ::testing::ValuesIn(kScrollCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(SliderTest, DraggingMovesOnlyTheThumbUntilItIsReleased) {
  const GammaRamp before = Display();
  // Three tracking messages stand for one drag still in progress: the thumb follows each, while
  // value, label and ramp stay at 0.
  for (int position : {-3, -17, -30}) {
    Scroll(1, SB_THUMBTRACK, position);
    EXPECT_EQ(ThumbPosition(1), position);
    EXPECT_EQ(Value(1), 0);
  }
  EXPECT_EQ(display_.applies, 0);
  EXPECT_EQ(TextOf(Hwnd(layout::ChannelLabelOf(1))), ChannelLabelText(1, 0));
  EXPECT_EQ(RampDifferences(Display(), before), "");

  Scroll(1, SB_THUMBPOSITION, -30);
  // The end-of-scroll message follows the release and must not notify again, so the count stays at
  // 1 for the whole drag.
  Scroll(1, SB_ENDSCROLL);
  EXPECT_EQ(display_.applies, 1);
  ExpectShown({0, -30, 0}, before);
}

TEST_F(SliderTest, ADragThatEndsWithoutAPositionPutsTheThumbBack) {
  window_->SetSliderValue(2, -6);
  // Counted after the assignment to -6, whose own write is therefore left out.
  const int applies = display_.applies;
  // The thumb goes to -40 but no SB_THUMBPOSITION follows, so the value never leaves -6 and the
  // thumb has to return to it.
  Scroll(2, SB_THUMBTRACK, -40);
  Scroll(2, SB_ENDSCROLL);
  EXPECT_EQ(ThumbPosition(2), -6);
  EXPECT_EQ(Value(2), -6);
  EXPECT_EQ(display_.applies, applies);
}

// Left, Right, Home and End are in the shared behaviour suite; these are the Win32 scroll bar's
// other keys.
struct KeyCase {
  const char* name;
  WPARAM key;
  int start;
  int expected;
};

// Every start and result is negative, so Wine takes each ramp and the step can be seen on the
// display as well as on the label. The page keys move by 1, like the arrows.
const KeyCase kKeyCases[] = {
    {"Down", VK_DOWN, -2, -1},
    {"Up", VK_UP, -2, -3},
    {"PageDown", VK_NEXT, -9, -8},
    {"PageUp", VK_PRIOR, -9, -10},
};

class KeyStepTest : public SliderTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyStepTest, AKeyOnTheFocusedScrollBarStepsItAndNotifiesOnce) {
  const KeyCase& step = GetParam();
  window_->SetSliderValue(0, step.start);
  SetFocus(Slider(0));
  // Stops the test here if the focus did not arrive, as the last check compares against this same
  // focus.
  ASSERT_EQ(GetFocus(), Slider(0));
  const GammaRamp before = Display();
  const int applies = display_.applies;

  PressKey(Slider(0), step.key);

  EXPECT_EQ(Value(0), step.expected);
  EXPECT_EQ(ThumbPosition(0), step.expected);
  EXPECT_EQ(display_.applies - applies, 1);
  ExpectShown({step.expected, 0, 0}, before);
  EXPECT_EQ(GetFocus(), Slider(0)) << "a step must not move the focus";
}

INSTANTIATE_TEST_SUITE_P(AllKeys, KeyStepTest, ::testing::ValuesIn(kKeyCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(SliderTest, TheProgramsOwnAssignmentNotifiesOnlyForANewValue) {
  const GammaRamp before = Display();
  // The slider already stands at 0, so this assignment changes nothing and must not write a ramp.
  window_->SetSliderValue(1, 0);
  EXPECT_EQ(display_.applies, 0);

  window_->SetSliderValue(1, -12);
  // Done, ramp written, by the time the assignment returns.
  EXPECT_EQ(display_.applies, 1);
  ExpectShown({0, -12, 0}, before);

  window_->SetSliderValue(1, -12);
  EXPECT_EQ(display_.applies, 1);
}

TEST_F(SliderTest, EveryChangeRecomputesAllChannelsFromTheBaseline) {
  const GammaRamp start = Display();
  // The channels are moved out of order, with one write each. Had each ramp been built on the one
  // shown before, the earlier changes would be applied twice and the final comparison would fail.
  Scroll(0, SB_THUMBPOSITION, -40);
  Scroll(2, SB_THUMBPOSITION, -25);
  Scroll(1, SB_THUMBPOSITION, -10);
  EXPECT_EQ(display_.applies, 3);
  ExpectShown({-40, -10, -25}, start);
  // Back to zero gives the baseline again, word for word as the display keeps it.
  Scroll(0, SB_THUMBPOSITION, 0);
  Scroll(1, SB_THUMBPOSITION, 0);
  Scroll(2, SB_THUMBPOSITION, 0);
  EXPECT_EQ(RampDifferences(Display(), baseline_), "");
}

TEST_F(SliderTest, AnAcceptedRampReachesTheDisplayAndARefusedOneKeepsThePrevious) {
  const GammaRamp start = Display();
  Scroll(1, SB_THUMBPOSITION, -15);
  EXPECT_EQ(display_.refused, 0);
  const GammaRamp accepted = AsDisplayKeepsIt(test::ExpectedRamp(baseline_, {0, -15, 0}));
  EXPECT_EQ(RampDifferences(Display(), accepted), "");
  EXPECT_EQ(Title(), layout::kWindow.title);

  // The log is empty up to here, so the single line expected below can only come from the refusal
  // that follows.
  EXPECT_TRUE(programLog_.Lines().empty());

  // Channel 1 still holds -15; the 20 in channel 0 alone gets the whole ramp refused, and the
  // display keeps the one for {0, -15, 0}.
  Scroll(0, SB_THUMBPOSITION, 20);
  EXPECT_EQ(display_.refused, 1) << "this Wine refuses ramps with a lifted black level";
  EXPECT_EQ(RampDifferences(Display(), accepted), "");
  EXPECT_EQ(Title(), RefusedTitle());
  // The title sums the refusal up; the log says which monitor and why.
  ASSERT_EQ(programLog_.Lines().size(), 1U);
  EXPECT_NE(
      programLog_.Lines()[0].find("SetDeviceGammaRamp " + win::WideToUtf8(MonitorDevices()[0])),
      std::string::npos)
      << programLog_.Lines()[0];
  // The sliders and labels show the new values all the same.
  EXPECT_EQ(TextOf(Hwnd(layout::ChannelLabelOf(0))), ChannelLabelText(0, 20));

  // Returning channel 0 below zero gives a ramp Wine takes. It includes the -15 of channel 1, adds
  // no refusal and clears the notice from the title.
  Scroll(0, SB_THUMBPOSITION, -5);
  EXPECT_EQ(display_.refused, 1);
  ExpectShown({-5, -15, 0}, start);
  EXPECT_EQ(Title(), layout::kWindow.title);
}

}  // namespace
}  // namespace dca::wintest
