// The window's behaviour, the same for every front-end: each scenario of the table runs against
// the real window through this program's driver, and after every stage the sliders, labels, title,
// focus, boxes, shell calls and the display's ramp are compared with what the table and the
// reference adjustment say.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>

#include "tests/support/ExpectedRamp.hpp"
#include "tests/support/behaviour/Scenarios.hpp"
#include "tests/support/behaviour/WindowDriver.hpp"

namespace dca::behaviour {
namespace {

constexpr std::string_view kTitle = "显示器颜色调整器";
constexpr std::string_view kRefusedTitle = "显示器颜色调整器（显示器未接受颜色设置）";

// Callers must pass HomePage or AuthorSite: None would fall through to the author's address, which
// is why Expect handles None before it calls this.
std::string AddressOf(Link link) {
  return link == Link::HomePage ? DCA_EXPECTED_MAKER_HOME_PAGE_ADDRESS
                                : DCA_EXPECTED_AUTHOR_SITE_ADDRESS;
}

// What the display and the title must show, kept along the stages: every write is the reference
// adjustment of the baseline of that moment by the slider values; a display that refuses it keeps
// the ramp it held, and the title says so until a write is taken.
struct Model {
  GammaRamp baseline;
  // Changes only when the display takes a write, so after a refusal it still names the earlier
  // ramp.
  GammaRamp held;
  bool refused = false;
  bool fileThere = false;
  // Decides whether a restore replaces the baseline; stays false for a directory or malformed
  // bytes, where a restore must keep the old one.
  bool fileGood = false;
};

class BehaviourTest : public ::testing::TestWithParam<Scenario> {
 protected:
  // The baseline is read and the ramp file put in place before the window opens, so the model
  // starts from the untouched display.
  void SetUp() override {
    driver_ = MakeWindowDriver();
    ASSERT_NE(driver_, nullptr);
    model_.baseline = driver_->Baseline();
    model_.held = model_.baseline;
    // With an identity baseline, a display reset to the identity would look the same as one that
    // was left alone.
    ASSERT_NE(model_.baseline, IdentityRamp()) << "the baseline must not pass for the identity";
    const RampFile& file = GetParam().file;
    switch (file.kind) {
      case FileKind::None:
        driver_->PutRampFile(std::nullopt);
        break;
      case FileKind::Good:
        // The file's text comes from the same ramp that Expect later takes as the new baseline, so
        // the two cannot drift apart.
        driver_->PutRampFile(test::RampFileText(GoodFileRamp()));
        model_.fileThere = model_.fileGood = true;
        break;
      case FileKind::Directory:
        driver_->PutRampFileDirectory();
        break;
      case FileKind::Bytes:
        driver_->PutRampFile(std::string(file.bytes));
        model_.fileThere = true;
        break;
    }
    driver_->Open();
  }
  void TearDown() override { driver_.reset(); }

  void Perform(const Step& step) {
    switch (step.what) {
      case Do::ClickSlider:
        driver_->ClickSlider(step.slider, step.part);
        break;
      case Do::PressKey:
        driver_->PressKey(step.key);
        break;
      case Do::DragThumb:
        // The held ramp goes along because the driver compares the display with it while the
        // button is still down.
        CheckDrag(step, driver_->DragThumb(step.slider, step.steps, model_.held));
        break;
      case Do::ClickRestore:
        driver_->ClickRestore();
        break;
      case Do::ClickHomePage:
        driver_->ClickHomePage();
        break;
      case Do::ClickSiteLink:
        driver_->ClickSiteLink();
        break;
      case Do::ClickBeyondSiteLink:
        driver_->ClickBeyondSiteLink();
        break;
      case Do::RemoveRampFile:
        driver_->PutRampFile(std::nullopt);
        // The model's baseline stays as it is: a ramp taken from the file by an earlier restore
        // remains in force after the file is gone.
        model_.fileThere = model_.fileGood = false;
        break;
      case Do::Close:
        driver_->Close();
        break;
    }
  }

  // Before the release nothing but the thumb moves: no value, label, display or write.
  void CheckDrag(const Step& step, const std::vector<DragFrame>& frames) {
    // A fatal failure here only leaves this method; the test body sees it through HasFatalFailure
    // and stops before the next Expect.
    ASSERT_FALSE(frames.empty()) << "the thumb was never dragged";
    const auto index = static_cast<std::size_t>(step.slider);
    bool moved = false;
    for (const DragFrame& frame : frames) {
      EXPECT_EQ(frame.value, values_[index]) << "the value changed during the drag";
      EXPECT_EQ(frame.label, labels_[index]) << "the label changed during the drag";
      EXPECT_EQ(frame.display, "") << "the display changed during the drag";
      EXPECT_EQ(frame.writes, 0) << "a ramp was written during the drag";
      // One frame away from the old value is enough, since early frames may still show the thumb
      // where it started.
      moved = moved || frame.thumb != values_[index];
    }
    EXPECT_TRUE(moved) << "the thumb did not follow the mouse";
  }

  // The display, title and counts after a stage whose outcome is `then`.
  void Expect(const Step* step, const Outcome& then) {
    // A restore is either a click on the button or a key press that the table marks as activating
    // it.
    const bool restore = step != nullptr && (step->what == Do::ClickRestore || step->restores);
    // This must come before the expected ramp is computed: the write that ends a restore already
    // uses the file's ramp.
    if (restore && model_.fileGood) {
      model_.baseline = GoodFileRamp();
    }
    // Only the stage's last write is modelled, from the final slider values. A restore with three
    // writes ends at 0, 0, 0, so the display must then hold the adjustment of the baseline by
    // zeros. A stage without writes leaves both the held ramp and the refusal as they were.
    if (then.writes > 0) {
      const GammaRamp written = test::ExpectedRamp(model_.baseline, then.values);
      if (driver_->DisplayTakes(written)) {
        model_.held = written;
        model_.refused = false;
      } else {
        model_.refused = true;
      }
    }
    // After Close there are no controls to ask, but the display, writes, boxes, addresses and end
    // requests are still checked.
    const bool shown = step == nullptr || step->what != Do::Close;
    if (shown) {
      for (std::size_t c = 0; c < 3; ++c) {
        const int channel = static_cast<int>(c);
        EXPECT_EQ(driver_->SliderValue(channel), then.values[c]) << "slider " << c;
        EXPECT_EQ(driver_->ThumbPosition(channel), then.values[c]) << "thumb of slider " << c;
        EXPECT_EQ(driver_->LabelText(channel), then.labels[c]) << "label " << c;
      }
      EXPECT_EQ(driver_->Title(), model_.refused ? kRefusedTitle : kTitle);
      if (!then.focus.empty()) {
        EXPECT_EQ(driver_->FocusedControl(), then.focus);
      }
    }
    EXPECT_EQ(driver_->DisplayDifference(model_.held), "");
    // The driver counts from the window's opening, so the total after the previous stage is
    // subtracted. If the total goes from 2 to 5, this stage made 3 writes.
    EXPECT_EQ(driver_->RampWrites() - writes_, then.writes) << "ramp writes";
    writes_ = driver_->RampWrites();

    const std::vector<SeenBox> boxes = driver_->Boxes();
    // The driver's list only grows, so the difference in size is what this stage added, and the
    // newest box is the last element.
    const std::size_t newBoxes = boxes.size() - boxes_;
    boxes_ = boxes.size();
    if (then.box.empty()) {
      EXPECT_EQ(newBoxes, 0U) << "an unexpected message box";
    } else if (newBoxes != 1) {
      ADD_FAILURE() << newBoxes << " message boxes instead of one";
    } else {
      const SeenBox& box = boxes.back();
      EXPECT_EQ(box.title, "提示");
      EXPECT_EQ(box.text, then.box);
      EXPECT_TRUE(box.warningIcon);
      EXPECT_EQ(box.buttons, 1);
      EXPECT_TRUE(box.modalToWindow);
    }

    const std::vector<OpenedAddress> opened = driver_->Opened();
    const std::size_t newOpens = opened.size() - opened_;
    opened_ = opened.size();
    if (then.opened == Link::None) {
      EXPECT_EQ(newOpens, 0U) << "an unexpected address went to the shell";
    } else if (newOpens != 1) {
      ADD_FAILURE() << newOpens << " addresses went to the shell instead of one";
    } else {
      EXPECT_EQ(opened.back().address, AddressOf(then.opened));
      EXPECT_TRUE(opened.back().ownedByWindow);
    }
    // This is the total since opening, not a difference, so a stage placed after Close would have
    // to expect an end request too.
    EXPECT_EQ(driver_->EndRequests(), then.ends ? 1 : 0);

    // Kept for the next stage's drag check, which needs the values and labels from before the
    // drag.
    values_ = then.values;
    for (std::size_t c = 0; c < 3; ++c) {
      labels_[c] = then.labels[c];
    }
  }

  std::unique_ptr<WindowDriver> driver_;
  Model model_;
  std::array<int, 3> values_{0, 0, 0};
  std::array<std::string, 3> labels_{"红色 0%", "绿色 0%", "蓝色 0%"};
  int writes_ = 0;
  std::size_t boxes_ = 0;
  std::size_t opened_ = 0;
};

// The start is checked first with no step, which also sets the counts that later stages subtract.
// Each stage then acts and compares. A mismatch found by Expect is not fatal, so the later stages
// still run, and the trace tells which stage failed.
TEST_P(BehaviourTest, ShowsWhatTheTableSays) {
  const Outcome start{.values = {0, 0, 0},
                      .labels = {"红色 0%", "绿色 0%", "蓝色 0%"},
                      .writes = 0,
                      .focus = "Command1"};
  {
    SCOPED_TRACE("at the start");
    Expect(nullptr, start);
  }
  int number = 0;
  for (const Stage& stage : GetParam().stages) {
    SCOPED_TRACE("stage " + std::to_string(++number));
    Perform(stage.step);
    if (HasFatalFailure()) {
      return;
    }
    Expect(&stage.step, stage.then);
  }
}

// The scenario's name becomes part of the test's name, so it must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Window, BehaviourTest, ::testing::ValuesIn(Scenarios()),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
}  // namespace dca::behaviour
