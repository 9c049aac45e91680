#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "ControllerFixture.hpp"

namespace dca::test {
namespace {

using Outputs = std::vector<OutputId>;

// Three outputs whose baselines differ: the fixture's primary output and two more.
class SeveralOutputsTest : public ControllerTest {
 protected:
  SeveralOutputsTest() {
    second = display.AddOutput(secondBaseline);
    third = display.AddOutput(thirdBaseline);
  }

  [[nodiscard]] Outputs All() const { return {first, second, third}; }

  [[nodiscard]] const GammaRamp& BaselineOf(OutputId output) const {
    return output == first ? captured : output == second ? secondBaseline : thirdBaseline;
  }

  // Every output holds its own baseline adjusted by `percents`.
  void ExpectEachAdjustedBy(const Percents& percents, const Outputs& outputs) const {
    for (const OutputId output : outputs) {
      EXPECT_EQ(display.OutputRampOf(output), ExpectedRamp(BaselineOf(output), percents))
          << "output " << output;
    }
  }

  [[nodiscard]] Outputs StateIds() const {
    Outputs ids;
    for (const OutputState& output : controller.State().outputs) {
      ids.push_back(output.id);
    }
    return ids;
  }

  const OutputId first = fake::FakeDisplayGamma::kFirstOutput;
  const GammaRamp secondBaseline = ScatteredRamp(7);
  const GammaRamp thirdBaseline = LinearRamp();
  OutputId second = 0;
  OutputId third = 0;
};

TEST_F(SeveralOutputsTest, StartupCapturesEachOutputOnceAndWritesNothing) {
  Load();
  EXPECT_EQ(display.CaptureCalls(), 3);
  EXPECT_TRUE(display.Applies().empty());
  EXPECT_EQ(StateIds(), All());
  for (const OutputState& output : controller.State().outputs) {
    EXPECT_EQ(output.baseRamp, BaselineOf(output.id)) << "output " << output.id;
  }
}

// Every move of kMoveCases must end in one write batch in which every output gets its own
// baseline adjusted by the three sliders of that moment.
class SeveralOutputsMoveTest : public SeveralOutputsTest,
                               public ::testing::WithParamInterface<MovesCase> {};

TEST_P(SeveralOutputsMoveTest, EveryOutputIsAdjustedFromItsOwnBaseline) {
  Load();
  Percents percents{0, 0, 0};
  for (const auto& [slider, value] : GetParam().moves) {
    ForgetCalls();
    percents[static_cast<std::size_t>(slider)] = value;

    view.SetSliderValue(slider, value);

    EXPECT_EQ(display.WriteBatches(), 1) << "slider " << slider << " to " << value;
    ASSERT_EQ(display.Applies().size(), 3U);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(display.Applies()[i].output, All()[i]);  // primary first
      EXPECT_EQ(display.Applies()[i].ramp, ExpectedRamp(BaselineOf(All()[i]), percents));
    }
  }
  ExpectEachAdjustedBy(percents, All());
  EXPECT_EQ(view.Title(), kTitle);
}

INSTANTIATE_TEST_SUITE_P(Moves, SeveralOutputsMoveTest, ::testing::ValuesIn(kMoveCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(SeveralOutputsTest, TheNotifyingSliderAndTheOrderOfMovesMakeNoDifference) {
  const Percents percents{20, -10, 5};
  LoadAt(percents);
  // Slider `index` moved off its value and back: the move back notifies from it alone.
  const auto notifyFrom = [&](ChannelIndex index) {
    const int value = percents[static_cast<std::size_t>(index)];
    view.SetSliderValue(index, value + 1);
    ForgetCalls();
    view.SetSliderValue(index, value);
  };
  const std::vector<fake::ApplyRecord> expected = [&] {
    notifyFrom(0);
    return display.Applies();
  }();
  for (ChannelIndex index = 1; index < 3; ++index) {
    notifyFrom(index);
    ASSERT_EQ(display.Applies().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(display.Applies()[i].ramp, expected[i].ramp) << "index " << index;
    }
  }
  ExpectEachAdjustedBy({20, -10, 5}, All());
}

struct RestoreCase {
  const char* name;
  Percents sliders;
  bool filePresent;
  std::vector<Percents> intermediates;
};
void PrintTo(const RestoreCase& c, std::ostream* os) {
  *os << c.name;
}

class SeveralOutputsRestoreTest : public SeveralOutputsTest,
                                  public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(SeveralOutputsRestoreTest, TheFileRampGoesToAllElseEachGetsItsOwnBaselineBack) {
  const RestoreCase& c = GetParam();
  const GammaRamp fileRamp = ScatteredRamp(99);
  if (c.filePresent) {
    WriteRampFile(fileRamp);
  }
  LoadAt(c.sliders);

  controller.OnRestoreClick();

  for (const OutputId output : All()) {
    std::vector<GammaRamp> expected;
    for (const Percents& setting : c.intermediates) {
      expected.push_back(ExpectedRamp(BaselineOf(output), setting));
    }
    expected.push_back(c.filePresent ? fileRamp : BaselineOf(output));
    EXPECT_EQ(display.AppliedRamps(output), expected) << "output " << output;
  }
  EXPECT_EQ(display.WriteBatches(), static_cast<int>(c.intermediates.size()) + 1);
  EXPECT_EQ(messageBox.Shown().size(), c.filePresent ? 0U : 1U);

  // The next move works from the new baselines: the file's on every output, or each its own.
  ForgetCalls();
  view.SetSliderValue(1, -30);
  for (const OutputId output : All()) {
    EXPECT_EQ(display.OutputRampOf(output),
              ExpectedRamp(c.filePresent ? fileRamp : BaselineOf(output), {0, -30, 0}))
        << "output " << output;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, SeveralOutputsRestoreTest,
    ::testing::Values(
        RestoreCase{"AllMovedWithFile", {20, -10, 5}, true, {{0, -10, 5}, {0, 0, 5}, {0, 0, 0}}},
        RestoreCase{
            "AllMovedWithoutFile", {20, -10, 5}, false, {{0, -10, 5}, {0, 0, 5}, {0, 0, 0}}},
        RestoreCase{"OnlyBlueWithFile", {0, 0, -40}, true, {{0, 0, 0}}},
        RestoreCase{"AllZeroWithoutFile", {0, 0, 0}, false, {}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(SeveralOutputsTest, ARefusalByOneOutputShowsTheNoticeUntilAllAccept) {
  LoadAt({0, 10, 0});
  display.RefuseAppliesTo(second, true);

  view.SetSliderValue(0, -15);
  EXPECT_EQ(view.Title(), kRefusedTitle);
  // The others took theirs; the refusing one keeps the ramp it had.
  ExpectEachAdjustedBy({-15, 10, 0}, {first, third});
  EXPECT_EQ(display.OutputRampOf(second), ExpectedRamp(secondBaseline, {0, 10, 0}));

  view.SetSliderValue(0, -16);
  EXPECT_EQ(view.Title(), kRefusedTitle);

  display.RefuseAppliesTo(second, false);
  view.SetSliderValue(0, -17);
  EXPECT_EQ(view.Title(), kTitle);
  ExpectEachAdjustedBy({-17, 10, 0}, All());
  EXPECT_EQ(log.Count("View.SetWindowTitle"), 2);  // once on, once off
}

TEST_F(SeveralOutputsTest, AnOutputThatAppearsIsCapturedAndAdjustedAtOnce) {
  LoadAt({10, -20, 30});
  const GammaRamp fourthBaseline = ScatteredRamp(4);
  const OutputId fourth = display.AddOutput(fourthBaseline);
  ForgetCalls();

  controller.OnChangesReadable();

  // Captured once, written in the same batch as the others get their current ramps back.
  EXPECT_EQ(display.CaptureCalls(), 1);
  EXPECT_EQ(display.WriteBatches(), 1);
  EXPECT_EQ(display.AppliedRamps(fourth),
            std::vector<GammaRamp>{ExpectedRamp(fourthBaseline, {10, -20, 30})});
  ExpectEachAdjustedBy({10, -20, 30}, All());
  EXPECT_EQ(StateIds(), (Outputs{first, second, third, fourth}));
  EXPECT_EQ(log.Count("View.Set"), 0);  // no slider moved, no label rewritten

  view.SetSliderValue(2, 0);
  EXPECT_EQ(display.OutputRampOf(fourth), ExpectedRamp(fourthBaseline, {10, -20, 0}));
  ExpectEachAdjustedBy({10, -20, 0}, All());
}

TEST_F(SeveralOutputsTest, ANewPrimaryOutputComesFirst) {
  LoadAt({-5, 0, 0});
  const OutputId primary = display.AddOutput(ScatteredRamp(5), true);
  controller.OnChangesReadable();
  EXPECT_EQ(StateIds(), (Outputs{primary, first, second, third}));
  EXPECT_EQ(display.OutputRampOf(primary), ExpectedRamp(ScatteredRamp(5), {-5, 0, 0}));
}

TEST_F(SeveralOutputsTest, AnOutputThatAppearsAfterARestoreFromTheFileStartsFromItsOwnRamp) {
  WriteRampFile(ScatteredRamp(99));
  LoadAt({0, 0, 0});
  controller.OnRestoreClick();
  view.SetSliderValue(0, 25);
  const OutputId fourth = display.AddOutput(ScatteredRamp(4));

  controller.OnChangesReadable();

  EXPECT_EQ(display.OutputRampOf(fourth), ExpectedRamp(ScatteredRamp(4), {25, 0, 0}));
  EXPECT_EQ(display.OutputRampOf(first), ExpectedRamp(ScatteredRamp(99), {25, 0, 0}));
}

TEST_F(SeveralOutputsTest, AnOutputThatGoesIsDroppedAndTheRestKeepWorking) {
  LoadAt({0, 0, -25});
  display.RemoveOutput(second);
  ForgetCalls();

  controller.OnChangesReadable();

  EXPECT_EQ(StateIds(), (Outputs{first, third}));
  EXPECT_TRUE(display.AppliedRamps(second).empty());
  EXPECT_EQ(view.Title(), kTitle);

  view.SetSliderValue(1, 5);
  EXPECT_TRUE(display.AppliedRamps(second).empty());
  ExpectEachAdjustedBy({0, 5, -25}, {first, third});
  EXPECT_EQ(view.Title(), kTitle);
}

// A write that reaches a gone output before the screen has told of it is refused; once the
// change is taken the notice goes with the output.
TEST_F(SeveralOutputsTest, AGoneOutputsRefusalEndsWhenTheChangeIsTaken) {
  LoadAt({0, 0, 0});
  display.RemoveOutput(third);
  view.SetSliderValue(0, 1);
  EXPECT_EQ(view.Title(), kRefusedTitle);

  controller.OnChangesReadable();
  EXPECT_EQ(view.Title(), kTitle);
  ExpectEachAdjustedBy({1, 0, 0}, {first, second});
}

TEST_F(SeveralOutputsTest, AnOutputThatLostItsRampGetsTheCurrentOneBack) {
  LoadAt({-40, 0, 12});
  display.SetOutputRamp(second, IdentityRamp());  // a mode change reset it
  display.SignalChange();
  ForgetCalls();

  controller.OnChangesReadable();

  EXPECT_EQ(display.CaptureCalls(), 0);  // the baseline stays the one captured at start
  ExpectEachAdjustedBy({-40, 0, 12}, All());
}

TEST_F(SeveralOutputsTest, NothingHappensWhenTheDescriptorReportsNoChange) {
  LoadAt({3, 3, 3});
  ForgetCalls();
  controller.OnChangesReadable();
  EXPECT_EQ(log.Matching({"ScreenGamma."}), std::vector<std::string>{"ScreenGamma.TakeChanges"});
}

// The window's own triggers (a display change, the display waking, an unlock) re-apply without
// asking the screen first.
TEST_F(SeveralOutputsTest, ADisplayChangeReappliesEveryCurrentRamp) {
  LoadAt({7, 0, 0});
  for (const OutputId output : All()) {
    display.SetOutputRamp(output, IdentityRamp());
  }
  ForgetCalls();
  controller.OnDisplayChanged();
  EXPECT_EQ(display.WriteBatches(), 1);
  ExpectEachAdjustedBy({7, 0, 0}, All());
}

TEST_F(SeveralOutputsTest, ANewOutputWithoutAUsableRampStartsFromTheLinearOne) {
  LoadAt({0, -50, 0});
  const OutputId blank = display.AddOutput(GammaRamp{});
  const OutputId failing = display.AddOutput(ScatteredRamp(8));
  display.FailCaptureOf(failing, true);
  controller.OnChangesReadable();
  EXPECT_EQ(display.OutputRampOf(blank), ExpectedRamp(LinearRamp(), {0, -50, 0}));
  EXPECT_EQ(display.OutputRampOf(failing), ExpectedRamp(LinearRamp(), {0, -50, 0}));
}

}  // namespace
}  // namespace dca::test
