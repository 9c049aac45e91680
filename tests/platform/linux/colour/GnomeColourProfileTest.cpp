// The colour-profile backend under a real Mutter and colord (tools/with-colour-desktop.sh): what
// Mutter puts on each CRTC is read back through RandR and compared word for word with its rendering
// of the calibration we expect, and colord is watched through colormgr.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/LinuxDisplayGamma.hpp"
#include "platform/linux/colour/colord/ColourProfileGamma.hpp"
#include "tests/platform/linux/colour/GnomeFixture.hpp"

namespace dca::gnome {
namespace {

std::unique_ptr<ScreenGamma> OpenSessionScreen() {
  OpenedScreen opened = linux_gamma::MakeDisplayGamma()->OpenScreen();
  if (!opened) {
    ADD_FAILURE() << "no screen: " << opened.error().detail;
    return nullptr;
  }
  return std::move(*opened);
}

using ColourProfiles = OnGnome;

// Mutter's name on the session bus picks the profile backend, on X11 too: RandR writes would be
// overwritten at Mutter's next write.
TEST_F(ColourProfiles, TheSessionOpensTheProfileScreenWithThePrimaryFirst) {
  const std::unique_ptr<ScreenGamma> screen = OpenSessionScreen();
  ASSERT_NE(screen, nullptr);
  EXPECT_NE(dynamic_cast<colour::colord::ColourProfileScreen*>(screen.get()), nullptr);
  const std::vector<OutputId> outputs = screen->Outputs();
  ASSERT_EQ(outputs.size(), 2U);
  EXPECT_EQ(screen->Capture(outputs[0]), bases_[0]);
  // Listed by their connectors, the names --output takes.
  const std::vector<OutputInfo> listing = screen->Listing();
  ASSERT_EQ(listing.size(), 2U);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(listing[i].id, outputs[i]);
    EXPECT_EQ(listing[i].name, connectors_[i]);
    EXPECT_EQ(listing[i].primary, i == 0);
    EXPECT_EQ(listing[i].gammaSize, 256U);
  }
}

TEST_F(ColourProfiles, EachOutputCapturesItsOwnCalibrationResampledTo256Levels) {
  const std::unique_ptr<ScreenGamma> screen = OpenSessionScreen();
  ASSERT_NE(screen, nullptr);
  const std::vector<OutputId> outputs = screen->Outputs();
  ASSERT_EQ(outputs.size(), 2U);
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    EXPECT_EQ(screen->Capture(outputs[i]), bases_[i]) << connectors_[i];
  }
}

TEST_F(ColourProfiles, AppliedRampsReachEachCrtcAsMutterRendersTheirProfile) {
  const std::unique_ptr<ScreenGamma> screen = OpenSessionScreen();
  ASSERT_NE(screen, nullptr);
  const std::vector<OutputId> outputs = screen->Outputs();
  ASSERT_EQ(outputs.size(), 2U);
  const std::vector<GammaRamp> ramps{test::ExpectedRamp(bases_[0], {10, -20, 5}),
                                     test::ExpectedRamp(bases_[1], {-30, 0, 40})};
  const std::vector<OutputRamp> entries{{outputs[0], &ramps[0]}, {outputs[1], &ramps[1]}};
  EXPECT_THAT(screen->ApplyEach(entries), ::testing::ElementsAre(true, true));

  for (std::size_t i = 0; i < crtcs_.size(); ++i) {
    EXPECT_EQ(WaitForCrtc(server_, crtcs_[i], MutterWords(ramps[i])), MutterWords(ramps[i]))
        << connectors_[i];
    // The default is our file in the ICC folder, named and registered by its content, with the
    // other tags of the profile it replaced.
    const std::string file = session_.DefaultProfileFile(connectors_[i]);
    const std::string md5 = Md5sum(file);
    EXPECT_EQ(file, session_.IccFolder() + "/display-colour-adjuster-" + connectors_[i] + "-" +
                        md5 + ".icc");
    EXPECT_EQ(session_.ProfileIdOf(file), "icc-" + md5);
    EXPECT_THAT(ProfileCopyright(file), ::testing::StartsWith("base of "));
    EXPECT_EQ(screen->Capture(outputs[i]), ramps[i]) << connectors_[i];
  }
}

TEST_F(ColourProfiles, TheAdjustmentStaysUnderTheNightLightAndAfterIt) {
  const std::unique_ptr<ScreenGamma> screen = OpenSessionScreen();
  ASSERT_NE(screen, nullptr);
  const std::vector<OutputId> outputs = screen->Outputs();
  ASSERT_EQ(outputs.size(), 2U);
  const GammaRamp ramp = test::ExpectedRamp(bases_[0], {25, -10, -40});
  ASSERT_TRUE(ApplyOne(*screen, outputs[0], ramp));
  ASSERT_EQ(WaitForCrtc(server_, crtcs_[0], MutterWords(ramp)), MutterWords(ramp));

  session_.SetTemperature(4000);
  const xtest::ServerWords warm = MutterWords(ramp, NightLightFactors(4000));
  EXPECT_EQ(WaitForCrtc(server_, crtcs_[0], warm), warm) << "not the ramp under the night light";
  session_.SetTemperature(6500);
  EXPECT_EQ(WaitForCrtc(server_, crtcs_[0], MutterWords(ramp)), MutterWords(ramp))
      << "the adjustment did not come back after the night light";
}

TEST_F(ColourProfiles, ManyStepsLeaveAtMostTwoOfOurProfilesPerOutput) {
  const std::unique_ptr<ScreenGamma> screen = OpenSessionScreen();
  ASSERT_NE(screen, nullptr);
  const std::vector<OutputId> outputs = screen->Outputs();
  ASSERT_EQ(outputs.size(), 2U);
  GammaRamp last[2];
  for (int step = 1; step <= 60; ++step) {
    for (std::size_t i = 0; i < 2; ++i) {
      last[i] = test::ExpectedRamp(bases_[i], {step % 50, -(step % 37), (step * 7) % 50});
      ASSERT_TRUE(ApplyOne(*screen, outputs[i], last[i])) << "step " << step;
    }
  }
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(WaitForCrtc(server_, crtcs_[i], MutterWords(last[i])), MutterWords(last[i]));
    EXPECT_LE(OurProfiles(connectors_[i]).size(), 2U) << connectors_[i];
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(session_.IccFolder())) {
      files += entry.path().filename().string().starts_with("display-colour-adjuster-" +
                                                            connectors_[i] + "-");
    }
    EXPECT_LE(files, 2U) << connectors_[i];
  }
  // The profiles ours replaced are the user's: they stay.
  EXPECT_EQ(std::ranges::count_if(session_.ProfileFiles(),
                                  [](const std::string& file) {
                                    return file.find("/test-base-") != std::string::npos;
                                  }),
            2);
}

// With no default profile Mutter writes no gamma at all: the identity is a profile too.
TEST_F(ColourProfiles, AnOutputWithoutAProfileStartsFromTheIdentityAndGetsOne) {
  session_.Reset(server_);
  const std::unique_ptr<ScreenGamma> screen = OpenSessionScreen();
  ASSERT_NE(screen, nullptr);
  const std::vector<OutputId> outputs = screen->Outputs();
  ASSERT_EQ(outputs.size(), 2U);
  EXPECT_EQ(screen->Capture(outputs[1]), IdentityRamp());
  const GammaRamp ramp = test::ExpectedRamp(IdentityRamp(), {-50, 50, 0});
  ASSERT_TRUE(ApplyOne(*screen, outputs[1], ramp));
  EXPECT_EQ(WaitForCrtc(server_, crtcs_[1], MutterWords(ramp)), MutterWords(ramp));
  ASSERT_TRUE(ApplyOne(*screen, outputs[1], IdentityRamp()));
  EXPECT_EQ(WaitForCrtc(server_, crtcs_[1], xtest::IdentityWords()), xtest::IdentityWords());
  EXPECT_FALSE(session_.DefaultProfileFile(connectors_[1]).empty());
}

}  // namespace
}  // namespace dca::gnome
