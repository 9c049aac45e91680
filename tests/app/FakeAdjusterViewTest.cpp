/*
 * Drives the fake view directly, with no controller, and checks when it notifies, what it holds
 * and what it logs. The fixture's handler turns each notification into an "index=value" string in
 * `seen`, which the tests compare after their assignments.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/fakes/EventLog.hpp"
#include "tests/support/fakes/FakeAdjusterView.hpp"

namespace dca::fake {
namespace {

// The controller tests lean on the fake following the view's notification rule.
class FakeAdjusterViewTest : public ::testing::Test {
 protected:
  FakeAdjusterViewTest() {
    // Reading the value back inside the handler shows that it is stored before the notification
    // goes out. The read itself is logged too.
    view.SetSliderChangedHandler([this](ChannelIndex index) {
      seen.push_back(std::to_string(index) + "=" + std::to_string(view.SliderValue(index)));
    });
  }

  // Declared before `view`, whose initializer takes it.
  EventLog log;
  FakeAdjusterView view{log};
  std::vector<std::string> seen;
};

TEST_F(FakeAdjusterViewTest, ADifferentValueNotifiesBeforeTheAssignmentReturns) {
  view.SetSliderValue(1, -7);
  EXPECT_EQ(seen, std::vector<std::string>{"1=-7"});
  EXPECT_EQ(view.Notifications(), 1);
}

TEST_F(FakeAdjusterViewTest, TheHeldValueAndTheRangeNeverNotify) {
  // A slider starts at 0, so this assignment changes nothing; of the two assignments of 4 below,
  // only the first notifies.
  view.SetSliderValue(0, 0);
  view.SetSliderMinimum(0, -50);
  view.SetSliderMaximum(0, 50);
  view.SetSliderValue(2, 4);
  view.SetSliderValue(2, 4);
  EXPECT_EQ(seen, std::vector<std::string>{"2=4"});
  EXPECT_EQ(view.SliderMinimum(0), -50);
  EXPECT_EQ(view.SliderMaximum(0), 50);
}

TEST_F(FakeAdjusterViewTest, LogsEveryCallInOrder) {
  view.SetChannelLabelText(0, "红色 3%");
  view.SetSliderValue(0, 3);
  view.SetWindowTitle("标题");
  static_cast<void>(view.Handle());
  EXPECT_EQ(log.Events(), (std::vector<std::string>{"View.SetChannelLabelText 0 红色 3%",
                                                    "View.SetSliderValue 0 3",
                                                    "View.ValueChanged 0", "View.SliderValue 0",
                                                    "View.SetWindowTitle 标题", "View.Handle"}));
  EXPECT_EQ(view.ChannelLabel(0), "红色 3%");
  EXPECT_EQ(view.Title(), "标题");
  EXPECT_THROW(view.SetSliderValue(3, 1), std::out_of_range);
}

}  // namespace
}  // namespace dca::fake
