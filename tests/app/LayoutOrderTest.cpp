#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <vector>

#include "app/Layout.hpp"

namespace dca::layout {
namespace {

std::size_t PlaceIn(const std::vector<Id>& order, Id id) {
  return static_cast<std::size_t>(std::find(order.begin(), order.end(), id) - order.begin());
}

// The creation order holds every control once, parents before their children, and siblings by
// ascending tab index with those without one after them, as a stable sort of the table says.
TEST(LayoutOrder, CreationOrderIsAStableSortOfTheTableByDepthThenTabIndex) {
  const std::vector<Id> created(kCreationOrder.begin(), kCreationOrder.end());
  for (const Control& control : kControls) {
    ASSERT_LT(PlaceIn(created, control.id), created.size()) << control.name;
    if (control.parent) {
      EXPECT_LT(PlaceIn(created, *control.parent), PlaceIn(created, control.id)) << control.name;
    }
  }
  std::vector<const Control*> sorted;
  for (const Control& control : kControls) {
    sorted.push_back(&control);
  }
  const auto depth = [](const Control& control) {
    int levels = 0;
    for (const Control* at = &control; at->parent; at = &ControlOf(*at->parent)) {
      ++levels;
    }
    return levels;
  };
  std::stable_sort(sorted.begin(), sorted.end(), [&](const Control* a, const Control* b) {
    if (depth(*a) != depth(*b)) {
      return depth(*a) < depth(*b);
    }
    return a->tabIndex.value_or(INT_MAX) < b->tabIndex.value_or(INT_MAX);
  });
  std::vector<Id> expected;
  for (const Control* control : sorted) {
    expected.push_back(control->id);
  }
  EXPECT_EQ(created, expected);
}

// The tab order is every focus-taking control with a tab index, by ascending tab index.
TEST(LayoutOrder, TabOrderHoldsTheFocusTakersByTabIndex) {
  std::vector<const Control*> takers;
  for (const Control& control : kControls) {
    if ((control.kind == Kind::ScrollBar || control.kind == Kind::PushButton) && control.tabIndex) {
      takers.push_back(&control);
    }
  }
  ASSERT_FALSE(takers.empty());
  std::sort(takers.begin(), takers.end(),
            [](const Control* a, const Control* b) { return *a->tabIndex < *b->tabIndex; });
  std::vector<Id> expected;
  for (const Control* control : takers) {
    expected.push_back(control->id);
  }
  EXPECT_EQ(std::vector<Id>(kTabOrder.begin(), kTabOrder.end()), expected);
}

}  // namespace
}  // namespace dca::layout
