// Outputs that go and come back keep the baseline the program knows them by, unless someone else
// set their ramp meanwhile; a screen that starts with no output in use takes the first that comes.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "ControllerFixture.hpp"
#include "tests/support/ControllerState.hpp"

namespace dca::test {
namespace {

// What a display that keeps only the high byte of each word reads back.
GammaRamp HighBytesOnly(const GammaRamp& ramp) {
  GammaRamp kept = ramp;
  for (std::int16_t& word : kept.words) {
    const auto high = static_cast<std::uint16_t>(static_cast<std::uint16_t>(word) & 0xFF00U);
    word = static_cast<std::int16_t>(high | (high >> 8));
  }
  return kept;
}

// Three outputs with baselines of their own; the second is the one that goes and comes back.
// Public, for the table's steps.
class ComebackTest : public ControllerTest {
 public:
  using ControllerTest::controller;
  using ControllerTest::display;
  using ControllerTest::WriteRampFile;

  ComebackTest() {
    second = display.AddOutput(secondBaseline);
    third = display.AddOutput(thirdBaseline);
  }

  void Away() {
    display.RemoveOutput(second);
    controller.OnDisplayNews();
  }
  void Back() {
    display.ReconnectOutput(second);
    controller.OnDisplayNews();
  }
  void Move(const Percents& to) {
    for (ChannelIndex c = 0; c < 3; ++c) {
      view.SetSliderValue(c, to[static_cast<std::size_t>(c)]);
    }
  }

  // Every output holds its baseline adjusted by the sliders, the second from `secondBase`.
  void ExpectAllAdjusted(const GammaRamp& secondBase, const std::string& when) const {
    const Percents percents = SliderValues();
    EXPECT_EQ(display.OutputRampOf(first), ExpectedRamp(firstBase, percents)) << when;
    EXPECT_EQ(display.OutputRampOf(second), ExpectedRamp(secondBase, percents)) << when;
    EXPECT_EQ(display.OutputRampOf(third), ExpectedRamp(thirdBase, percents)) << when;
  }

  const fake::OutputHandle first = fake::FakeDisplayGamma::kFirstOutput;
  const GammaRamp secondBaseline = ScatteredRamp(7);
  const GammaRamp thirdBaseline = ScatteredRamp(8);
  const GammaRamp otherClients = ScatteredRamp(9);
  const GammaRamp fileRamp = ScatteredRamp(10);
  fake::OutputHandle second = 0;
  fake::OutputHandle third = 0;
  // The baselines of the two that stay: their own until a restore reads the file.
  GammaRamp firstBase = captured;
  GammaRamp thirdBase = thirdBaseline;
};

// What happens while the second output is away, and the baseline it must come back to.
struct AwayCase {
  const char* name;
  std::function<void(ComebackTest&)> whileAway;
  std::function<GammaRamp(const ComebackTest&)> baseline;
};
void PrintTo(const AwayCase& c, std::ostream* os) {
  *os << c.name;
}

class AwayTest : public ComebackTest, public ::testing::WithParamInterface<AwayCase> {};

std::vector<AwayCase> AwayCases() {
  const auto remembered = [](const ComebackTest& t) { return t.secondBaseline; };
  return {
      {"NothingHappens", [](ComebackTest&) {}, remembered},
      {"TheSlidersMove",
       [](ComebackTest& t) {
         t.Move({-20, 4, 0});
       },
       remembered},
      {"AnotherClientSetsItsRamp",
       [](ComebackTest& t) { t.display.SetOutputRamp(t.second, t.otherClients); },
       [](const ComebackTest& t) { return t.otherClients; }},
      // A driver that keeps 8 bits: what it reads back is still the program's ramp.
      {"ItsDriverKeptOnlyTheHighBytes",
       [](ComebackTest& t) {
         t.display.SetOutputRamp(t.second, HighBytesOnly(t.display.OutputRampOf(t.second)));
       },
       remembered},
      {"ItGivesNoRampWhenItComesBack",
       [](ComebackTest& t) { t.display.FailCaptureOf(t.second, true); }, remembered},
      {"ItComesBackAllZero",
       [](ComebackTest& t) { t.display.SetOutputRamp(t.second, GammaRamp{}); }, remembered},
      // The file's ramp is every output's baseline, also of one that is away.
      {"ARestoreReadsTheFile",
       [](ComebackTest& t) {
         t.WriteRampFile(t.fileRamp);
         t.controller.OnRestoreClick();
         t.firstBase = t.fileRamp;
         t.thirdBase = t.fileRamp;
         t.Move({2, 0, -9});
       },
       [](const ComebackTest& t) { return t.fileRamp; }},
  };
}

// Twice away and back, as a monitor switched off and on again: every output holds its own
// baseline adjusted by the sliders after each step, and the next move works from it too.
TEST_P(AwayTest, ItComesBackToTheRightBaseline) {
  const AwayCase& c = GetParam();
  LoadAt({3, 0, -2});
  for (int round = 1; round <= 2; ++round) {
    const std::string when = std::string(c.name) + ", round " + std::to_string(round);
    Away();
    ASSERT_EQ(StateOf(controller).outputs.size(), 2U) << when;
    c.whileAway(*this);
    display.FailCaptureOf(second, false);
    ForgetCalls();
    Back();

    const GammaRamp base = c.baseline(*this);
    EXPECT_EQ(display.WriteBatches(), 1) << when << ": adjusted at once";
    ExpectAllAdjusted(base, when + ", back");
    EXPECT_EQ(StateOf(controller).outputs.at(1).baseRamp, base) << when;
    EXPECT_EQ(view.Title(), kTitle) << when;

    view.SetSliderValue(1, round * 6);
    ExpectAllAdjusted(base, when + ", moved");
  }
}

INSTANTIATE_TEST_SUITE_P(Table, AwayTest, ::testing::ValuesIn(AwayCases()),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// An output that never took a ramp from the program has nothing to be told apart from: what it
// holds when it comes back is its baseline.
TEST_F(ComebackTest, OneThatRefusedEveryRampStartsFromWhatItHoldsWhenItComesBack) {
  display.RefuseAppliesTo(second, true);
  LoadAt({10, 0, 0});
  EXPECT_EQ(view.Title(), kRefusedTitle);
  Away();
  EXPECT_EQ(view.Title(), kTitle);
  display.SetOutputRamp(second, otherClients);
  display.RefuseAppliesTo(second, false);
  Back();
  ExpectAllAdjusted(otherClients, "back");
}

// A write refused after an accepted one leaves the accepted ramp in force: that one is still
// the program's.
TEST_F(ComebackTest, TheLastRampItTookCountsNotTheLastOneSent) {
  LoadAt({10, 0, 0});
  display.RefuseAppliesTo(second, true);
  view.SetSliderValue(0, 12);
  display.RefuseAppliesTo(second, false);
  Away();
  Back();
  ExpectAllAdjusted(secondBaseline, "back");
}

TEST_F(ComebackTest, TheOthersKeepTheirStateWhileOneIsAway) {
  LoadAt({0, -7, 0});
  Away();
  view.SetSliderValue(2, 15);
  EXPECT_EQ(display.OutputRampOf(first), ExpectedRamp(captured, {0, -7, 15}));
  EXPECT_EQ(display.OutputRampOf(third), ExpectedRamp(thirdBaseline, {0, -7, 15}));
  EXPECT_EQ(display.OutputRampOf(second), ExpectedRamp(secondBaseline, {0, -7, 0}));
  ForgetCalls();
  Back();
  EXPECT_EQ(display.CaptureCalls(), 1) << "only the returning output is read";
  EXPECT_EQ(StateOf(controller).outputs.size(), 3U);
  EXPECT_EQ(StateOf(controller).outputs.at(1).name, display.NameOf(second)) << "back in its place";
  ExpectAllAdjusted(secondBaseline, "back");
}

// With no output in use at the start (a laptop's lid shut, the monitor still asleep), the
// screen is kept: nothing is written, the title says that nothing took the ramp, and the first
// output to come gets the adjustment of that moment at once.
TEST_F(ControllerTest, AScreenWithNoOutputYetTakesTheFirstThatComes) {
  display.RemoveOutput(fake::FakeDisplayGamma::kFirstOutput);
  LoadAt({0, 0, 0});
  EXPECT_TRUE(StateOf(controller).outputs.empty());
  EXPECT_EQ(view.Title(), kTitle);
  view.SetSliderValue(0, -25);
  view.SetSliderValue(2, 5);
  EXPECT_TRUE(display.Applies().empty());
  EXPECT_EQ(view.Title(), kRefusedTitle);

  const GammaRamp found = ScatteredRamp(21);
  const fake::OutputHandle later = display.AddOutput(found);
  controller.OnDisplayNews();

  EXPECT_EQ(display.AppliedRamps(later), std::vector<GammaRamp>{ExpectedRamp(found, {-25, 0, 5})});
  EXPECT_EQ(view.Title(), kTitle);
  view.SetSliderValue(1, 30);
  EXPECT_EQ(display.OutputRampOf(later), ExpectedRamp(found, {-25, 30, 5}));
  EXPECT_EQ(view.Title(), kTitle);
}

}  // namespace
}  // namespace dca::test
