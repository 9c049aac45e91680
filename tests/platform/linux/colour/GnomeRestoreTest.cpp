// The window's restore under a real Mutter: the ramp file beside the program becomes every
// output's baseline, and without it each output gets its own baseline back, both as profiles
// that Mutter puts on the CRTCs.
#include <gtest/gtest.h>

#include <QPoint>
#include <filesystem>
#include <fstream>
#include <memory>

#include "core/RampFile.hpp"
#include "platform/linux/LinuxDisplayGamma.hpp"
#include "tests/platform/linux/colour/GnomeFixture.hpp"
#include "tests/support/fakes/FakeLog.hpp"
#include "tests/ui/qt/WindowHarness.hpp"

namespace dca::gnome {
namespace {

// Drives the window inside the test process against the two calibrated outputs of OnGnome. Each
// test first moves one slider, so that the CRTCs differ from their baselines, then presses the
// restore button and waits for the CRTCs to follow. Whether the ramp file exists at that press
// selects the outcome, so it is removed around each test.
class RestoreOnGnome : public OnGnome {
 protected:
  void SetUp() override {
    // A file left by an interrupted run would change what restore does; removing a missing one is
    // no error.
    std::filesystem::remove(qttest::RampFileBesideTest());
    OnGnome::SetUp();
  }
  void TearDown() override {
    std::filesystem::remove(qttest::RampFileBesideTest());
    OnGnome::TearDown();
  }

  // `ramps` is indexed like crtcs_, primary first, and needs an entry for each.
  void ExpectOnEveryCrtc(const std::vector<GammaRamp>& ramps) {
    for (std::size_t i = 0; i < crtcs_.size(); ++i) {
      const xtest::ServerWords want = MutterWords(ramps[i]);
      EXPECT_EQ(WaitForCrtc(server_, crtcs_[i], want), want) << connectors_[i];
    }
  }

  // Declared before display_, whose initialiser uses it.
  fake::FakeLog log_;
  std::unique_ptr<DisplayGammaService> display_ = linux_gamma::MakeDisplayGamma(log_);
};

TEST_F(RestoreOnGnome, TheRampFileBecomesEveryOutputsBaseline) {
  const GammaRamp file = test::ScatteredRamp(31);
  {
    std::ofstream out(qttest::RampFileBesideTest(), std::ios::binary);
    out << FormatRampText(file);
  }
  qttest::Window w(display_.get());
  QScrollBar* green = w.Slider(1);
  w.Click(green, qttest::SubControlCentre(green, QStyle::SC_ScrollBarAddLine));
  // The file is already there, yet the click still counts from each output's own calibration:
  // green goes from 0 to 1 percent.
  ExpectOnEveryCrtc(
      {test::ExpectedRamp(bases_[0], {0, 1, 0}), test::ExpectedRamp(bases_[1], {0, 1, 0})});

  qttest::BoxCloser boxes(&w.View());
  w.Click(w.Button(layout::Id::RestoreButton), QPoint(5, 5));
  EXPECT_TRUE(boxes.Seen().empty());
  // Both outputs now hold the file's words alone, without the green step.
  ExpectOnEveryCrtc({file, file});
  EXPECT_EQ(w.View().windowTitle().toStdString(), std::string(layout::kWindow.title));
}

TEST_F(RestoreOnGnome, WithoutTheFileEachOutputGetsItsOwnBaselineBack) {
  qttest::Window w(display_.get());
  QScrollBar* red = w.Slider(0);
  w.Click(red, qttest::SubControlCentre(red, QStyle::SC_ScrollBarSubLine));
  ExpectOnEveryCrtc(
      {test::ExpectedRamp(bases_[0], {-1, 0, 0}), test::ExpectedRamp(bases_[1], {-1, 0, 0})});

  qttest::BoxCloser boxes(&w.View());
  w.Click(w.Button(layout::Id::RestoreButton), QPoint(5, 5));
  // Unlike the restore from a file, this one shows one box.
  EXPECT_EQ(boxes.Seen().size(), 1U);
  ExpectOnEveryCrtc(bases_);
}

}  // namespace
}  // namespace dca::gnome
