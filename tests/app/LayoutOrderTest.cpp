#include <gtest/gtest.h>

#include <vector>

#include "app/Layout.hpp"

namespace dca::layout {
namespace {

// Worked out by hand from the layout table: the window's own children come first, by tab index
// (Command1 0, Command2 1, the scroll bars 2 to 4, the channel labels 5 to 7, Picture1 8), then
// the panel's children (Label2 9, Label3 10, and Image1, which has no tab index, last). Creation
// order is also the stacking order, which puts the scroll bars over the labels they overlap.
TEST(LayoutOrder, CreationOrderIsParentsFirstThenByTabIndex) {
  EXPECT_EQ(std::vector<Id>(kCreationOrder.begin(), kCreationOrder.end()),
            (std::vector<Id>{Id::RestoreButton, Id::HomePageButton, Id::RedSlider, Id::GreenSlider,
                             Id::BlueSlider, Id::RedLabel, Id::GreenLabel, Id::BlueLabel,
                             Id::HeaderPanel, Id::HeaderTitle, Id::SiteLink, Id::HeaderImage}));
}

// Tab moves from Command1 to Command2 and on to the red, green and blue scroll bars; the labels,
// the image and the panel take no focus.
TEST(LayoutOrder, TabOrderIsTheButtonsThenTheScrollBars) {
  EXPECT_EQ(std::vector<Id>(kTabOrder.begin(), kTabOrder.end()),
            (std::vector<Id>{Id::RestoreButton, Id::HomePageButton, Id::RedSlider, Id::GreenSlider,
                             Id::BlueSlider}));
}

}  // namespace
}  // namespace dca::layout
