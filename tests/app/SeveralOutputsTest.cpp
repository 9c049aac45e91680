#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "ControllerFixture.hpp"
#include "tests/support/ControllerState.hpp"

namespace dca::test {
namespace {

using Outputs = std::vector<fake::OutputHandle>;
using Strings = std::vector<std::string>;

// `event` once for each of `count` outputs.
Strings Times(std::size_t count, const std::string& event) {
  return Strings(count, event);
}

Strings ChannelLabelEvents(const Percents& percents) {
  Strings events;
  for (ChannelIndex c = 0; c < 3; ++c) {
    events.push_back("View.SetChannelLabelText " + std::to_string(c) + " " +
                     ChannelLabelText(c, percents[static_cast<std::size_t>(c)]));
  }
  return events;
}

void Append(Strings& to, const Strings& more) {
  to.insert(to.end(), more.begin(), more.end());
}

// What one, two and three outputs share: each output is captured, adjusted and restored on its
// own, in one write batch per change, primary first.

TEST_P(OutputCountTest, StartupCapturesEachOutputOnceWritesNothingAndSetsUpSlidersAndLabels) {
  Load();

  Strings opening{"DisplayGamma.OpenScreen"};
  Append(opening, Times(outputs.size(), "ScreenGamma.Capture"));
  EXPECT_EQ(log.Matching({"DisplayGamma.", "ScreenGamma."}), opening);
  EXPECT_EQ(display.CaptureCalls(), static_cast<int>(outputs.size()));
  EXPECT_TRUE(display.Applies().empty());
  ExpectEachAdjustedBy({0, 0, 0});  // each output keeps the ramp it had
  EXPECT_EQ(log.Matching({"View.Set", "View.ValueChanged"}),
            (Strings{"View.SetSliderMinimum 0 -50", "View.SetSliderMaximum 0 50",
                     "View.SetSliderValue 0 0", "View.SetSliderMinimum 1 -50",
                     "View.SetSliderMaximum 1 50", "View.SetSliderValue 1 0",
                     "View.SetSliderMinimum 2 -50", "View.SetSliderMaximum 2 50",
                     "View.SetSliderValue 2 0", "View.SetChannelLabelText 0 红色 0%",
                     "View.SetChannelLabelText 1 绿色 0%", "View.SetChannelLabelText 2 蓝色 0%"}));
  for (ChannelIndex c = 0; c < 3; ++c) {
    EXPECT_EQ(view.SliderMinimum(c), -50);
    EXPECT_EQ(view.SliderMaximum(c), 50);
    EXPECT_EQ(view.SliderValue(c), 0);
  }
  EXPECT_EQ(view.Title(), kTitle);
  EXPECT_EQ(log.Count("ProgramFiles."), 0);  // the ramp file is read only by the restore
  EXPECT_TRUE(messageBox.Shown().empty());
  EXPECT_EQ(StateIds(), outputs);
  for (const OutputState& output : StateOf(controller).outputs) {
    EXPECT_EQ(output.baseRamp, BaselineOf(HandleNamed(output.name))) << "output " << output.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Outputs, OutputCountTest, ::testing::ValuesIn(kOutputCounts),
                         [](const auto& testInfo) { return OutputCountName(testInfo.param); });

/// A sequence of user moves, each (slider, value); every move must end in one write batch.
struct MovesCase {
  const char* name;
  std::vector<std::pair<ChannelIndex, int>> moves;
};
void PrintTo(const MovesCase& c, std::ostream* os) {
  *os << c.name;
}
const MovesCase kMoveCases[] = {
    {"GreenAlone", {{1, -10}}},
    {"OneAfterAnother", {{0, 20}, {1, -10}, {2, 5}}},
    {"BothEnds", {{2, 50}, {0, -50}, {1, 1}, {1, -1}}},
    {"BackToZero", {{0, 30}, {0, 0}}},  // all at zero: each baseline word for word
};

// Every move ends in one write batch in which every output, primary first, gets its own baseline
// adjusted by all three sliders of that moment, after the labels are rewritten.
using MoveTest = CaseAndOutputCountTest<MovesCase>;

TEST_P(MoveTest, EachMoveRecomputesAllChannelsOfEveryOutputFromItsOwnBaseline) {
  Load();
  Percents percents{0, 0, 0};
  for (const auto& [slider, value] : TestCase().moves) {
    ForgetCalls();
    percents[static_cast<std::size_t>(slider)] = value;

    view.SetSliderValue(slider, value);

    EXPECT_EQ(display.WriteBatches(), 1) << "slider " << slider << " to " << value;
    ASSERT_EQ(display.Applies().size(), outputs.size()) << "slider " << slider << " to " << value;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
      EXPECT_EQ(display.Applies()[i].output, outputs[i]);
      EXPECT_EQ(display.Applies()[i].ramp, ExpectedRamp(baselines[i], percents));
    }
    Strings expected{"View.SetSliderValue " + std::to_string(slider) + " " + std::to_string(value)};
    Append(expected, ChannelLabelEvents(percents));
    Append(expected, Times(outputs.size(), "ScreenGamma.Apply accepted"));
    // News that came while writing are taken at once.
    expected.push_back("ScreenGamma.TakeChanges");
    // The notification ran to its end, writes included, before the assignment returned.
    EXPECT_EQ(log.Matching({"View.Set", "ScreenGamma."}), expected);
  }
  ExpectEachAdjustedBy(percents);
  EXPECT_EQ(view.Title(), kTitle);
  for (const OutputState& output : StateOf(controller).outputs) {
    EXPECT_EQ(output.baseRamp, BaselineOf(HandleNamed(output.name)));  // nothing accumulates
  }
}

INSTANTIATE_TEST_SUITE_P(Moves, MoveTest,
                         ::testing::Combine(::testing::ValuesIn(kMoveCases),
                                            ::testing::ValuesIn(kOutputCounts)),
                         CaseAndOutputCountName{});

// Whichever slider notifies, every output gets the same ramps and the labels the same texts.
TEST_P(OutputCountTest, TheNotifyingSliderMakesNoDifference) {
  const Percents percents{20, -10, 5};
  LoadAt(percents);
  for (ChannelIndex index = 0; index < 3; ++index) {
    const int value = percents[static_cast<std::size_t>(index)];
    view.SetSliderValue(index, value + 1);
    ForgetCalls();
    // Slider `index` notifies, and only it.
    view.SetSliderValue(index, value);
    ASSERT_EQ(display.Applies().size(), outputs.size());
    for (std::size_t i = 0; i < outputs.size(); ++i) {
      EXPECT_EQ(display.Applies()[i].ramp, ExpectedRamp(baselines[i], percents))
          << "index " << index << " output " << outputs[i];
    }
    EXPECT_EQ(
        log.Matching({"View.SetChannelLabelText"}),
        (Strings{"View.SetChannelLabelText 0 红色 20%", "View.SetChannelLabelText 1 绿色 -10%",
                 "View.SetChannelLabelText 2 蓝色 5%"}));
  }
  ExpectEachAdjustedBy(percents);
}

struct RestoreCase {
  const char* name;
  Percents sliders;
  bool filePresent;
  std::vector<Percents> intermediates;  // the settings written before the baseline, in order
};
void PrintTo(const RestoreCase& c, std::ostream* os) {
  *os << c.name;
}
const RestoreCase kRestoreCases[] = {
    {"AllAwayWithFile", {20, -10, 5}, true, {{0, -10, 5}, {0, 0, 5}, {0, 0, 0}}},
    {"AllAwayWithoutFile", {20, -10, 5}, false, {{0, -10, 5}, {0, 0, 5}, {0, 0, 0}}},
    {"OnlyBlueWithFile", {0, 0, -40}, true, {{0, 0, 0}}},
    {"OnlyBlueWithoutFile", {0, 0, 5}, false, {{0, 0, 0}}},
    {"RedAndBlueAtTheEnds", {-50, 0, 50}, true, {{0, 0, 50}, {0, 0, 0}}},
    {"AllZeroWithFile", {0, 0, 0}, true, {}},
    {"AllZeroWithoutFile", {0, 0, 0}, false, {}},
};

using RestoreSequenceTest = CaseAndOutputCountTest<RestoreCase>;

// The sliders go to zero in order, each change written to every output before the next; then the
// file's ramp goes to all of them, or without a file each gets its own baseline back; the next
// move works from those.
TEST_P(RestoreSequenceTest, ZeroesTheSlidersInOrderThenAppliesTheBaselines) {
  const RestoreCase& c = TestCase();
  const GammaRamp fileRamp = ScatteredRamp(2);
  if (c.filePresent) {
    WriteRampFile(fileRamp);
  }
  LoadAt(c.sliders);
  std::size_t appliesWhileOpen = 0;
  messageBox.WhileOpen(
      [&](const fake::ShownWarning&) { appliesWhileOpen = display.Applies().size(); });

  controller.OnRestoreClick();

  for (std::size_t i = 0; i < outputs.size(); ++i) {
    std::vector<GammaRamp> expected;
    for (const Percents& setting : c.intermediates) {
      expected.push_back(ExpectedRamp(baselines[i], setting));
    }
    expected.push_back(c.filePresent ? fileRamp : baselines[i]);
    EXPECT_EQ(display.AppliedRamps(outputs[i]), expected) << "output " << outputs[i];
  }
  EXPECT_EQ(display.WriteBatches(), static_cast<int>(c.intermediates.size()) + 1);
  EXPECT_EQ(SliderValues(), (Percents{0, 0, 0}));
  EXPECT_EQ(view.ChannelLabel(0), "红色 0%");
  EXPECT_EQ(view.ChannelLabel(1), "绿色 0%");
  EXPECT_EQ(view.ChannelLabel(2), "蓝色 0%");
  EXPECT_EQ(files.PresenceTests(), std::vector<FilePath>{RampFilePath(files.Directory())});

  // Each zeroing that changes a value has written its ramps before the next one starts; the file
  // is looked for only afterwards; a box, when there is one, is closed before the last writes.
  Strings order;
  for (ChannelIndex s = 0; s < 3; ++s) {
    order.push_back("View.SetSliderValue " + std::to_string(s) + " 0");
    if (c.sliders[static_cast<std::size_t>(s)] != 0) {
      Append(order, Times(outputs.size(), "ScreenGamma.Apply accepted"));
      order.push_back("ScreenGamma.TakeChanges");
    }
  }
  order.push_back("ProgramFiles.RampFileExists " + RampPath().string() +
                  (c.filePresent ? " yes" : " no"));
  if (c.filePresent) {
    order.push_back("ProgramFiles.ReadFile " + RampPath().string());
    EXPECT_TRUE(messageBox.Shown().empty());
  } else {
    EXPECT_EQ(messageBox.Shown(),
              (std::vector<fake::ShownWarning>{{kWindowHandle, "提示", kMissingFileWarning}}));
    EXPECT_EQ(appliesWhileOpen, c.intermediates.size() * outputs.size());
    order.push_back("MessageBox.ShowWarning 提示: " + kMissingFileWarning);
    order.push_back("MessageBox.Closed");
  }
  Append(order, Times(outputs.size(), "ScreenGamma.Apply accepted"));
  order.push_back("ScreenGamma.TakeChanges");
  EXPECT_EQ(log.Matching({"View.SetSliderValue", "ScreenGamma.", "ProgramFiles.RampFileExists",
                          "ProgramFiles.ReadFile", "MessageBox."}),
            order);

  // The next move works from the new baselines: the file's on every output, or each its own.
  ForgetCalls();
  view.SetSliderValue(1, -20);
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    EXPECT_EQ(
        display.AppliedRamps(outputs[i]),
        std::vector<GammaRamp>{ExpectedRamp(c.filePresent ? fileRamp : baselines[i], {0, -20, 0})})
        << "output " << outputs[i];
  }
}

INSTANTIATE_TEST_SUITE_P(Sequences, RestoreSequenceTest,
                         ::testing::Combine(::testing::ValuesIn(kRestoreCases),
                                            ::testing::ValuesIn(kOutputCounts)),
                         CaseAndOutputCountName{});

// A refusal by any output, the only one or one of several, shows the notice until every output
// takes its ramp; the others take theirs all the same, and the window moves on.
TEST_P(OutputCountTest, ARefusalShowsTheNoticeUntilEveryOutputAccepts) {
  LoadAt({0, 10, 0});
  const fake::OutputHandle refusing = outputs[outputs.size() == 1 ? 0 : 1];
  display.RefuseAppliesTo(refusing, true);

  view.SetSliderValue(0, -15);
  EXPECT_EQ(view.Title(), kRefusedTitle);
  EXPECT_EQ(view.ChannelLabel(0), "红色 -15%");
  for (const fake::OutputHandle output : outputs) {
    // The others took theirs; the refusing one keeps the ramp it had.
    EXPECT_EQ(display.OutputRampOf(output),
              ExpectedRamp(BaselineOf(output),
                           output == refusing ? Percents{0, 10, 0} : Percents{-15, 10, 0}))
        << "output " << output;
  }

  view.SetSliderValue(0, -16);
  EXPECT_EQ(view.Title(), kRefusedTitle);
  EXPECT_EQ(view.ChannelLabel(0), "红色 -16%");

  display.RefuseAppliesTo(refusing, false);
  view.SetSliderValue(0, -17);
  EXPECT_EQ(view.Title(), kTitle);
  ExpectEachAdjustedBy({-17, 10, 0});

  // No box at any step, and the title changes only when the state does: once on, once off.
  EXPECT_TRUE(messageBox.Shown().empty());
  EXPECT_EQ(log.Matching({"View.SetWindowTitle"}),
            (Strings{"View.SetWindowTitle " + kRefusedTitle, "View.SetWindowTitle " + kTitle}));
  ASSERT_EQ(display.Applies().size(), 3 * outputs.size());
  for (std::size_t batch = 0; batch < 3; ++batch) {
    for (std::size_t i = 0; i < outputs.size(); ++i) {
      const fake::ApplyRecord& apply = display.Applies()[batch * outputs.size() + i];
      EXPECT_EQ(apply.output, outputs[i]);
      EXPECT_EQ(apply.accepted, apply.output != refusing || batch == 2)
          << "batch " << batch << " output " << apply.output;
    }
  }
}

// The behaviour of several outputs alone, on three outputs whose baselines differ.
class SeveralOutputsTest : public ControllerTest {
 protected:
  SeveralOutputsTest() {
    ConnectOutputs(3);
    first = outputs[0];
    second = outputs[1];
    third = outputs[2];
  }

  fake::OutputHandle first = 0;
  fake::OutputHandle second = 0;
  fake::OutputHandle third = 0;
};

TEST_F(SeveralOutputsTest, AnOutputThatAppearsIsCapturedAndAdjustedAtOnce) {
  LoadAt({10, -20, 30});
  const GammaRamp fourthBaseline = ScatteredRamp(4);
  const fake::OutputHandle fourth = display.AddOutput(fourthBaseline);
  ForgetCalls();

  controller.OnDisplayNews();

  // Captured once, written in the same batch as the others get their current ramps back.
  EXPECT_EQ(display.CaptureCalls(), 1);
  EXPECT_EQ(display.WriteBatches(), 1);
  EXPECT_EQ(display.AppliedRamps(fourth),
            std::vector<GammaRamp>{ExpectedRamp(fourthBaseline, {10, -20, 30})});
  ExpectEachAdjustedBy({10, -20, 30});
  EXPECT_EQ(StateIds(), (Outputs{first, second, third, fourth}));
  EXPECT_EQ(log.Count("View.Set"), 0);  // no slider moved, no label rewritten

  view.SetSliderValue(2, 0);
  EXPECT_EQ(display.OutputRampOf(fourth), ExpectedRamp(fourthBaseline, {10, -20, 0}));
  ExpectEachAdjustedBy({10, -20, 0});
}

TEST_F(SeveralOutputsTest, ANewPrimaryOutputComesFirst) {
  LoadAt({-5, 0, 0});
  const fake::OutputHandle primary = display.AddOutput(ScatteredRamp(5), true);
  controller.OnDisplayNews();
  EXPECT_EQ(StateIds(), (Outputs{primary, first, second, third}));
  EXPECT_EQ(display.OutputRampOf(primary), ExpectedRamp(ScatteredRamp(5), {-5, 0, 0}));
}

TEST_F(SeveralOutputsTest, AnOutputThatAppearsAfterARestoreFromTheFileStartsFromItsOwnRamp) {
  WriteRampFile(ScatteredRamp(99));
  LoadAt({0, 0, 0});
  controller.OnRestoreClick();
  view.SetSliderValue(0, 25);
  const fake::OutputHandle fourth = display.AddOutput(ScatteredRamp(4));

  controller.OnDisplayNews();

  EXPECT_EQ(display.OutputRampOf(fourth), ExpectedRamp(ScatteredRamp(4), {25, 0, 0}));
  EXPECT_EQ(display.OutputRampOf(first), ExpectedRamp(ScatteredRamp(99), {25, 0, 0}));
}

TEST_F(SeveralOutputsTest, AnOutputThatGoesIsDroppedAndTheRestKeepWorking) {
  LoadAt({0, 0, -25});
  display.RemoveOutput(second);
  ForgetCalls();

  controller.OnDisplayNews();

  EXPECT_EQ(StateIds(), (Outputs{first, third}));
  EXPECT_TRUE(display.AppliedRamps(second).empty());
  EXPECT_EQ(view.Title(), kTitle);

  view.SetSliderValue(1, 5);
  EXPECT_TRUE(display.AppliedRamps(second).empty());
  ExpectEachAdjustedBy({0, 5, -25}, {first, third});
  EXPECT_EQ(view.Title(), kTitle);
}

// A write that reaches a gone output is refused; the news of its going, taken right after the
// write, drop it and the notice with it in the same move, and the refusal's reason is logged.
TEST_F(SeveralOutputsTest, AGoneOutputsRefusalEndsWithTheNewsTakenAfterTheWrite) {
  LoadAt({0, 0, 0});
  display.RemoveOutput(third);
  view.SetSliderValue(0, 1);

  EXPECT_EQ(view.Title(), kTitle);
  EXPECT_EQ(StateIds(), (Outputs{first, second}));
  ExpectEachAdjustedBy({1, 0, 0}, {first, second});
  const std::string name = display.NameOf(third);
  EXPECT_EQ(errors.Lines(), std::vector<std::string>{name + ": apply " + name + ": " +
                                                     fake::FakeDisplayGamma::kRefusal});
}

// A refusal is logged once per reason, not at every slider step, and the title says so until the
// output takes a ramp again.
TEST_F(SeveralOutputsTest, ARefusingOutputIsLoggedOncePerReason) {
  LoadAt({0, 0, 0});
  display.RefuseAppliesTo(second, true);
  for (const int value : {1, 2, 3}) {
    view.SetSliderValue(0, value);
    EXPECT_EQ(view.Title(), kRefusedTitle);
  }
  EXPECT_EQ(errors.Lines().size(), 1U);
  display.RefuseAppliesTo(second, false);
  view.SetSliderValue(0, 4);
  EXPECT_EQ(view.Title(), kTitle);
  ExpectEachAdjustedBy({4, 0, 0});
}

TEST_F(SeveralOutputsTest, AnOutputThatLostItsRampGetsTheCurrentOneBack) {
  LoadAt({-40, 0, 12});
  display.SetOutputRamp(second, IdentityRamp());  // a mode change reset it
  display.SignalChange();
  ForgetCalls();

  controller.OnDisplayNews();

  EXPECT_EQ(display.CaptureCalls(), 0);  // the baseline stays the one captured at start
  ExpectEachAdjustedBy({-40, 0, 12});
}

TEST_F(SeveralOutputsTest, NothingHappensWhenTheDescriptorReportsNoChange) {
  display.SetChangeDescriptor(0);  // a screen that tells of its changes itself
  LoadAt({3, 3, 3});
  ForgetCalls();
  controller.OnDisplayNews();
  EXPECT_EQ(log.Matching({"ScreenGamma."}), std::vector<std::string>{"ScreenGamma.TakeChanges"});
}

// On a screen without a change source (Windows) the window's own triggers (a display change, the
// display waking, an unlock) are the news: each one re-applies.
TEST_F(SeveralOutputsTest, ADisplayChangeReappliesEveryCurrentRamp) {
  LoadAt({7, 0, 0});
  for (const fake::OutputHandle output : outputs) {
    display.SetOutputRamp(output, IdentityRamp());
  }
  ForgetCalls();
  controller.OnDisplayNews();
  EXPECT_EQ(display.WriteBatches(), 1);
  ExpectEachAdjustedBy({7, 0, 0});
}

TEST_F(SeveralOutputsTest, ANewOutputWithoutAUsableRampStartsFromTheLinearOne) {
  LoadAt({0, -50, 0});
  const fake::OutputHandle blank = display.AddOutput(GammaRamp{});
  const fake::OutputHandle failing = display.AddOutput(ScatteredRamp(8));
  display.FailCaptureOf(failing, true);
  controller.OnDisplayNews();
  EXPECT_EQ(display.OutputRampOf(blank), ExpectedRamp(LinearRamp(), {0, -50, 0}));
  EXPECT_EQ(display.OutputRampOf(failing), ExpectedRamp(LinearRamp(), {0, -50, 0}));
}

// While any output shows advanced colour (HDR) the title says that the ramp may not show; the
// notice follows the listing at every change, beside the refusal notice.
TEST_F(SeveralOutputsTest, TheTitleSaysSoWhileAnOutputShowsAdvancedColour) {
  const std::string hdrTitle = kTitle + "（HDR 模式下 Windows 可能不显示颜色设置）";
  display.SetOutputAdvancedColour(second, true);
  LoadAt({5, 0, 0});
  EXPECT_EQ(view.Title(), hdrTitle);

  display.RefuseAppliesTo(first, true);
  view.SetSliderValue(0, 6);
  EXPECT_EQ(view.Title(), kRefusedTitle + "（HDR 模式下 Windows 可能不显示颜色设置）");
  display.RefuseAppliesTo(first, false);

  display.SetOutputAdvancedColour(second, false);
  display.SignalChange();
  controller.OnDisplayNews();
  EXPECT_EQ(view.Title(), kTitle);
  ExpectEachAdjustedBy({6, 0, 0});
}

// Why there is no screen goes to the log with what failed below.
TEST_F(ControllerTest, NoScreenIsLoggedWithItsCause) {
  display.FailOpenScreen(true);
  Load();
  EXPECT_EQ(errors.Lines(), std::vector<std::string>{fake::FakeDisplayGamma::kNoScreenDetail});
}

}  // namespace
}  // namespace dca::test
