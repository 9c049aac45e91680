// KWin 6's way to the outputs' profiles, against a test compositor of our own that speaks the
// protocols' profile part: the calibration of the profile a device names is the baseline, and an
// applied ramp is a profile file of ours set for every output in one configuration.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <bit>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/RampFile.hpp"
#include "platform/linux/LinuxDisplayGamma.hpp"
#include "platform/linux/colour/kwin/OutputProfileGamma.hpp"
#include "platform/linux/systemd/SdBus.hpp"
#include "tests/support/ExpectedRamp.hpp"
#include "tests/support/dbus/PrivateBus.hpp"
#include "tests/support/gnome/GnomeSession.hpp"
#include "tests/support/kde/KdeTestCompositor.hpp"
#include "tests/support/program/ProcessRun.hpp"
#include "tests/support/program/ProgramDriver.hpp"

namespace dca::kdetest {
namespace {

class OnKwin6 : public ::testing::Test {
 protected:
  void SetUp() override { Start({}); }
  void TearDown() override {
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("XDG_DATA_HOME");
  }

  void Start(KdeTestCompositor::Options options) {
    compositor_ = std::make_unique<KdeTestCompositor>(options);
    setenv("WAYLAND_DISPLAY", compositor_->SocketPath().c_str(), 1);
    setenv("XDG_DATA_HOME", data_.Path().c_str(), 1);
  }

  [[nodiscard]] std::string Icc() const { return data_.Path() + "/icc"; }

  // A profile of the user's own with `ramp` as its calibration, outside the ICC folder.
  [[nodiscard]] std::string UsersProfile(const std::string& name, const GammaRamp& ramp) const {
    std::vector<std::uint16_t> words;
    for (const std::int16_t w : ramp.words) {
      words.push_back(std::bit_cast<std::uint16_t>(w));
    }
    const std::vector<std::uint8_t> bytes = gnome::TestProfile(words, 256, "the user's " + name);
    const std::string path = data_.Path() + "/" + name + ".icc";
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  [[nodiscard]] std::unique_ptr<colour::kwin::OutputProfileScreen> Open(
      bool watched = false) const {
    auto folder = colour::ProfileFolder::OfUser();
    if (!folder) {
      ADD_FAILURE() << folder.error();
      return nullptr;
    }
    auto screen = colour::kwin::OutputProfileScreen::Open(std::move(*folder), watched);
    if (!screen) {
      ADD_FAILURE() << screen.error();
      return nullptr;
    }
    return std::move(*screen);
  }

  [[nodiscard]] std::vector<std::string> OursIn() const {
    std::vector<std::string> ours;
    for (const auto& entry : std::filesystem::directory_iterator(Icc())) {
      ours.push_back(entry.path().filename().string());
    }
    return ours;
  }

  drive::TempDirectory data_;
  std::unique_ptr<KdeTestCompositor> compositor_;
};

TEST_F(OnKwin6, OnlyAManagementThatSetsProfilesIsKwin6s) {
  EXPECT_TRUE(colour::kwin::OffersOutputProfiles());
  for (const std::uint32_t version : {0U, 5U}) {
    Start({.managementVersion = version, .deviceVersion = 7});
    EXPECT_FALSE(colour::kwin::OffersOutputProfiles()) << "management version " << version;
  }
  Start({.managementVersion = 6, .deviceVersion = 5});
  EXPECT_TRUE(colour::kwin::OffersOutputProfiles());
}

TEST_F(OnKwin6, TheBaselineIsTheCalibrationOfAnIccSourceElseTheIdentity) {
  const GammaRamp users = test::ScatteredRamp(41);
  compositor_->AddOutput("DP-1", UsersProfile("dp1", users), ColourSource::Icc);
  compositor_->AddOutput("HDMI-A-1", UsersProfile("hdmi", test::ScatteredRamp(42)),
                         ColourSource::Edid);
  compositor_->AddOutput("eDP-1", "", ColourSource::Srgb);
  const auto screen = Open();
  ASSERT_NE(screen, nullptr);
  const std::vector<OutputId> outputs = screen->Outputs();
  ASSERT_EQ(outputs.size(), 3U);
  EXPECT_EQ(screen->Capture(outputs[0]), users);
  EXPECT_EQ(screen->Capture(outputs[1]), IdentityRamp());
  EXPECT_EQ(screen->Capture(outputs[2]), IdentityRamp());
}

TEST_F(OnKwin6, RampsAreOurProfilesSetForEveryOutputInOneConfiguration) {
  const std::string users = UsersProfile("dp1", test::ScatteredRamp(43));
  compositor_->AddOutput("DP-1", users, ColourSource::Icc);
  compositor_->AddOutput("DP-2", "", ColourSource::Srgb);
  const auto screen = Open();
  ASSERT_NE(screen, nullptr);
  const std::vector<OutputId> outputs = screen->Outputs();
  ASSERT_EQ(outputs.size(), 2U);
  ASSERT_TRUE(screen->Capture(outputs[0]));
  const std::vector<GammaRamp> ramps{test::ScatteredRamp(44), test::ScatteredRamp(45)};
  const std::vector<OutputRamp> entries{{outputs[0], &ramps[0]}, {outputs[1], &ramps[1]}};
  EXPECT_THAT(screen->ApplyEach(entries), ::testing::ElementsAre(true, true));

  const std::vector<Configuration> configurations = compositor_->Configurations();
  ASSERT_EQ(configurations.size(), 1U);
  EXPECT_TRUE(configurations[0].applied);
  ASSERT_EQ(configurations[0].settings.size(), 2U);
  const std::vector<std::string> names{"DP-1", "DP-2"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    const Setting& setting = configurations[0].settings[i];
    EXPECT_EQ(setting.output, names[i]);
    ASSERT_TRUE(setting.iccPath);
    EXPECT_EQ(*setting.iccPath, Icc() + "/display-colour-adjuster-" + names[i] + "-" +
                                    gnome::Md5sum(*setting.iccPath) + ".icc");
    EXPECT_EQ(setting.source, ColourSource::Icc);
    EXPECT_EQ(gnome::RawCalibration(*setting.iccPath), ramps[i]);
    EXPECT_EQ(compositor_->IccPathOf(names[i]), *setting.iccPath);
    EXPECT_EQ(screen->Capture(outputs[i]), ramps[i]);
  }
  // The other tags come from the profile replaced; the user's file stays.
  EXPECT_EQ(gnome::ProfileCopyright(*configurations[0].settings[0].iccPath), "the user's dp1");
  EXPECT_TRUE(std::filesystem::exists(users));
}

TEST_F(OnKwin6, BeforeVersion8OnlyThePathIsSet) {
  Start({.managementVersion = 7, .deviceVersion = 6});
  compositor_->AddOutput("DP-1", "", ColourSource::Srgb);
  const auto screen = Open();
  ASSERT_NE(screen, nullptr);
  ASSERT_EQ(screen->Outputs().size(), 1U);
  const GammaRamp ramp = test::ScatteredRamp(46);
  EXPECT_TRUE(ApplyOne(*screen, screen->Outputs()[0], ramp));
  const std::vector<Configuration> configurations = compositor_->Configurations();
  ASSERT_EQ(configurations.size(), 1U);
  ASSERT_EQ(configurations[0].settings.size(), 1U);
  EXPECT_TRUE(configurations[0].settings[0].iccPath);
  EXPECT_FALSE(configurations[0].settings[0].source);
  // Without a source the path set is the profile in use.
  EXPECT_EQ(screen->Capture(screen->Outputs()[0]), ramp);
}

TEST_F(OnKwin6, ManyStepsKeepOneFileOfOursPerOutputAndARefusalIsNoSuccess) {
  compositor_->AddOutput("DP-1", "", ColourSource::Srgb);
  compositor_->AddOutput("DP-2", "", ColourSource::Srgb);
  const auto screen = Open();
  ASSERT_NE(screen, nullptr);
  const std::vector<OutputId> outputs = screen->Outputs();
  ASSERT_EQ(outputs.size(), 2U);
  for (int step = 1; step <= 30; ++step) {
    const GammaRamp ramp = test::ExpectedRamp(IdentityRamp(), {step, -step, 0});
    const std::vector<OutputRamp> entries{{outputs[0], &ramp}, {outputs[1], &ramp}};
    ASSERT_THAT(screen->ApplyEach(entries), ::testing::ElementsAre(true, true)) << step;
  }
  EXPECT_EQ(OursIn().size(), 2U);

  compositor_->RefuseConfigurations(true);
  const std::string before = compositor_->IccPathOf("DP-1");
  const GammaRamp ramp = test::ScatteredRamp(47);
  const std::vector<OutputRamp> entries{{outputs[0], &ramp}, {outputs[1], &ramp}};
  EXPECT_THAT(screen->ApplyEach(entries), ::testing::ElementsAre(false, false));
  EXPECT_EQ(compositor_->IccPathOf("DP-1"), before);
  EXPECT_EQ(OursIn().size(), 2U) << "the refused profiles stay behind";
}

TEST_F(OnKwin6, OutputsThatComeAndGoAreNews) {
  compositor_->AddOutput("DP-1", "", ColourSource::Srgb);
  const auto screen = Open(true);
  ASSERT_NE(screen, nullptr);
  ASSERT_FALSE(screen->Changes().Empty());
  ASSERT_EQ(screen->Outputs().size(), 1U);
  compositor_->AddOutput("DP-2", "", ColourSource::Srgb);
  const auto waitForNews = [&] {
    for (int i = 0; i < 200; ++i) {
      if (screen->TakeChanges()) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  };
  EXPECT_TRUE(waitForNews());
  EXPECT_EQ(screen->Outputs().size(), 2U);
  const std::vector<OutputInfo> listing = screen->Listing();
  ASSERT_EQ(listing.size(), 2U);
  EXPECT_EQ(listing[0].name, "DP-1");
  EXPECT_TRUE(listing[0].primary);
  EXPECT_EQ(listing[1].name, "DP-2");
  EXPECT_FALSE(listing[1].primary);
  // Our own profile is no news.
  const GammaRamp ramp = test::ScatteredRamp(48);
  EXPECT_TRUE(ApplyOne(*screen, screen->Outputs()[0], ramp));
  EXPECT_FALSE(screen->TakeChanges());
  compositor_->RemoveOutput("DP-1");
  EXPECT_TRUE(waitForNews());
  EXPECT_EQ(screen->Outputs().size(), 1U);
}

// KWin's name on the session bus and a management that sets profiles pick this way, for the
// window's screen and the command line alike.
TEST_F(OnKwin6, KwinOnTheSessionBusPicksItForTheWindowAndTheCommandLine) {
  compositor_->AddOutput("DP-1", "", ColourSource::Srgb);
  const bustest::PrivateBus bus(data_.Path() + "/bus");
  setenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str(), 1);
  auto kwin = systemd::OpenSessionBus();
  ASSERT_TRUE(kwin) << kwin.error();
  ASSERT_GE(sd_bus_request_name(kwin->get(), "org.kde.KWin", 0), 0);

  OpenedScreen opened = linux_gamma::MakeDisplayGamma()->OpenScreen();
  ASSERT_TRUE(opened) << opened.error().detail;
  EXPECT_NE(dynamic_cast<colour::kwin::OutputProfileScreen*>(opened->get()), nullptr);

  const std::string file = data_.Path() + "/ramp.ms";
  const GammaRamp ramp = test::ScatteredRamp(49);
  {
    std::ofstream out(file, std::ios::binary);
    out << FormatRampText(ramp);
  }
  const drive::Finished applied = drive::RunCaptured({drive::ProgramPath(), "--apply-ramp", file});
  EXPECT_EQ(applied.status, 0) << applied.err;
  EXPECT_EQ(gnome::RawCalibration(compositor_->IccPathOf("DP-1")), ramp);
  const drive::Finished saved = drive::RunCaptured({drive::ProgramPath(), "--save-ramp", "-"});
  EXPECT_EQ(saved.out, FormatRampText(ramp)) << saved.err;
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace
}  // namespace dca::kdetest
