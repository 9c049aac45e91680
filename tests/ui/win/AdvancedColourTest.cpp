// The real window with a monitor in advanced colour (HDR), as the display configuration tells it:
// the title says that Windows may not show the colour setting, from the start or from the display
// change that turns it on, until the one that turns it off; the ramp goes out all the same.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "app/Texts.hpp"
#include "tests/platform/win/WinTestSupport.hpp"
#include "tests/ui/win/WindowFixture.hpp"

namespace dca::wintest {
namespace {

const std::string kTitle(layout::kWindow.title);
const std::string kHdrTitle = kTitle + std::string(texts::kAdvancedColourNotice);

class AdvancedColourTest : public WindowTest {
 protected:
  void DisplayChange() {
    SendMessageW(Main(), WM_DISPLAYCHANGE, 32, MAKELPARAM(1024, 768));
    Pump();
  }
  [[nodiscard]] std::wstring FirstMonitor() const { return MonitorDevices().front(); }
};

TEST_F(AdvancedColourTest, TheDisplayChangeThatTurnsItOnPutsTheNoticeInTheTitleUntilItIsOff) {
  ASSERT_EQ(Title(), kTitle);
  displayConfig_.advancedColourOn = {FirstMonitor()};
  DisplayChange();
  EXPECT_EQ(Title(), kHdrTitle);

  // The ramp goes out and is read back as ever; the notice stays, and the slider path asks the
  // display configuration nothing: only a listing does.
  const int questionsBefore = displayConfig_.advancedColourQuestions;
  SetValues(-12, 0, -3);
  EXPECT_EQ(
      RampDifferences(Display(), AsDisplayKeepsIt(test::ExpectedRamp(baseline_, {-12, 0, -3}))),
      "");
  EXPECT_EQ(Title(), kHdrTitle);
  EXPECT_EQ(displayConfig_.advancedColourQuestions, questionsBefore);

  displayConfig_.advancedColourOn.clear();
  DisplayChange();
  EXPECT_EQ(Title(), kTitle);
}

class AdvancedColourFromTheStartTest : public AdvancedColourTest {
 protected:
  void SetUp() override {
    displayConfig_.advancedColourOn = {MonitorDevices().front()};
    WindowTest::SetUp();
  }
};

TEST_F(AdvancedColourFromTheStartTest, TheTitleSaysSoOnceTheWindowIsShown) {
  EXPECT_EQ(Title(), kHdrTitle);
  EXPECT_EQ(RampDifferences(Display(), AsDisplayKeepsIt(baseline_)), "");
}

// Older Windows and Wine answer the question with an error: the title stays as it was.
TEST_F(AdvancedColourTest, AnUnsupportedAnswerChangesNothing) {
  displayConfig_.advancedColourOn = {FirstMonitor()};
  displayConfig_.failing = ScriptedDisplayConfig::Step::AdvancedColour;
  displayConfig_.failure = ERROR_NOT_SUPPORTED;
  const int questionsBefore = displayConfig_.advancedColourQuestions;
  DisplayChange();
  EXPECT_GT(displayConfig_.advancedColourQuestions, questionsBefore) << "asked again";
  EXPECT_EQ(Title(), kTitle);
  SetValues(-7, 0, 0);
  EXPECT_EQ(Title(), kTitle);
}

}  // namespace
}  // namespace dca::wintest
