// The colour-profile backend under KWin 5.27 (tools/with-colour-desktop.sh --desktop kde): KWin
// makes a colord device for each output, named by its connector, and applies the calibration of
// the device's default profile. Its virtual outputs show no ramp, so colord is checked through
// colormgr: our profile is the default, with the calibration read from the file's raw tag.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/RampFile.hpp"
#include "platform/linux/LinuxDisplayGamma.hpp"
#include "platform/linux/colour/colord/ColourProfileGamma.hpp"
#include "tests/support/ExpectedRamp.hpp"
#include "tests/support/gnome/GnomeSession.hpp"
#include "tests/support/program/ProcessRun.hpp"
#include "tests/support/program/ProgramDriver.hpp"

namespace dca::gnome {
namespace {

const std::vector<std::string> kConnectors{"Virtual-0", "Virtual-1"};

class OnKde : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* desktop = std::getenv("WITH_COLOUR_DESKTOP");
    const char* data = std::getenv("XDG_DATA_HOME");
    ASSERT_TRUE(desktop != nullptr && std::string(desktop) == "kde" && data != nullptr)
        << "run under tools/with-colour-desktop.sh --desktop kde";
    iccFolder_ = std::string(data) + "/icc";
    std::filesystem::create_directories(iccFolder_);
    DeleteProfilesIn(iccFolder_);
  }
  void TearDown() override { DeleteProfilesIn(iccFolder_); }

  // The file of the default profile of KWin's device for `connector`; empty when it has none.
  static std::string DefaultFile(const std::string& connector) {
    const drive::Finished run =
        drive::RunCaptured({"colormgr", "device-get-default-profile", connector}, {"LC_ALL=C"});
    const std::vector<std::string> files = Fields(run.out, "Filename:");
    return run.status == 0 && !files.empty() ? files.front() : std::string();
  }

  static std::unique_ptr<ScreenGamma> Open() {
    OpenedScreen opened = linux_gamma::MakeDisplayGamma()->OpenScreen();
    if (!opened) {
      ADD_FAILURE() << "no screen: " << opened.error().detail;
      return nullptr;
    }
    return std::move(*opened);
  }

  std::string iccFolder_;
};

TEST_F(OnKde, KWinsOutputsAreFoundByTheirDevicesAndStartFromTheIdentity) {
  const std::unique_ptr<ScreenGamma> screen = Open();
  ASSERT_NE(screen, nullptr);
  EXPECT_NE(dynamic_cast<colour::colord::ColourProfileScreen*>(screen.get()), nullptr);
  const std::vector<OutputId> outputs = screen->Outputs();
  ASSERT_EQ(outputs.size(), kConnectors.size());
  for (const OutputId output : outputs) {
    EXPECT_EQ(screen->Capture(output), IdentityRamp());
  }
  std::vector<std::string> names;
  for (const OutputInfo& output : screen->Listing()) {
    names.push_back(output.name);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, kConnectors) << "listed by their connectors";
}

TEST_F(OnKde, EachAppliedRampIsTheCalibrationOfItsDevicesDefault) {
  const std::unique_ptr<ScreenGamma> screen = Open();
  ASSERT_NE(screen, nullptr);
  const std::vector<OutputId> outputs = screen->Outputs();
  ASSERT_EQ(outputs.size(), kConnectors.size());
  const std::vector<GammaRamp> ramps{test::ScatteredRamp(21), test::ScatteredRamp(22)};
  const std::vector<OutputRamp> entries{{outputs[0], &ramps[0]}, {outputs[1], &ramps[1]}};
  EXPECT_THAT(screen->ApplyEach(entries), ::testing::ElementsAre(true, true));
  std::vector<GammaRamp> found;
  for (const std::string& connector : kConnectors) {
    const std::string file = DefaultFile(connector);
    EXPECT_THAT(file, ::testing::StartsWith(iccFolder_ + "/display-colour-adjuster-" + connector +
                                            "-" + Md5sum(file)));
    const std::optional<GammaRamp> calibration = RawCalibration(file);
    ASSERT_TRUE(calibration) << file;
    found.push_back(*calibration);
  }
  // Whichever output colord lists first, each got its own ramp.
  EXPECT_THAT(found, ::testing::UnorderedElementsAreArray(ramps));
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    EXPECT_EQ(screen->Capture(outputs[i]), ramps[i]);
  }
}

TEST_F(OnKde, TheCommandLineAppliesSavesAndResets) {
  const drive::TempDirectory folder;
  const std::string file = folder.Path() + "/ramp.ms";
  const GammaRamp ramp = test::ScatteredRamp(23);
  {
    std::ofstream out(file, std::ios::binary);
    out << FormatRampText(ramp);
  }
  const std::string program = drive::ProgramPath();
  const drive::Finished applied = drive::RunCaptured({program, "--apply-ramp", file});
  EXPECT_EQ(applied.status, 0) << applied.err;
  for (const std::string& connector : kConnectors) {
    EXPECT_EQ(RawCalibration(DefaultFile(connector)), ramp) << connector;
  }
  const drive::Finished saved = drive::RunCaptured({program, "--save-ramp", "-"});
  EXPECT_EQ(saved.status, 0) << saved.err;
  EXPECT_EQ(saved.out, FormatRampText(ramp));
  const drive::Finished reset = drive::RunCaptured({program, "--reset"});
  EXPECT_EQ(reset.status, 0) << reset.err;
  for (const std::string& connector : kConnectors) {
    EXPECT_EQ(RawCalibration(DefaultFile(connector)), IdentityRamp()) << connector;
  }
}

}  // namespace
}  // namespace dca::gnome
