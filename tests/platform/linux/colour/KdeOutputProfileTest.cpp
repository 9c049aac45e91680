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
#include "platform/linux/colour/ColourDesktop.hpp"
#include "platform/linux/colour/kwin/OutputProfileGamma.hpp"
#include "platform/linux/systemd/SdBus.hpp"
#include "tests/support/ExpectedRamp.hpp"
#include "tests/support/ScreenSteps.hpp"
#include "tests/support/dbus/PrivateBus.hpp"
#include "tests/support/fakes/FakeLog.hpp"
#include "tests/support/gnome/GnomeSession.hpp"
#include "tests/support/kde/KdeTestCompositor.hpp"
#include "tests/support/program/ProcessRun.hpp"
#include "tests/support/program/ProgramDriver.hpp"

namespace dca::kdetest {
namespace {

using test::AllTook;
using test::ApplyTo;
using test::Names;

// Start may be called again within a test: it replaces the compositor, with its outputs and
// recorded configurations, while the data folder and the files in it stay.
class OnKwin6 : public ::testing::Test {
 protected:
  // Starts with the default versions; a test that needs others calls Start again before it adds
  // outputs.
  void SetUp() override { Start({}); }
  void TearDown() override {
    // The variables belong to the process, so they are cleared here, or a later test could look
    // for the socket of a compositor that is gone.
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("XDG_DATA_HOME");
    EXPECT_THAT(log_.Lines(), ::testing::IsEmpty()) << "nothing went wrong, so nothing to say";
  }

  void Start(KdeTestCompositor::Options options) {
    // The compositor has to exist before its socket path can be asked for, and both variables have
    // to be set before a screen is opened or the program is run.
    compositor_ = std::make_unique<KdeTestCompositor>(options);
    setenv("WAYLAND_DISPLAY", compositor_->SocketPath().c_str(), 1);
    setenv("XDG_DATA_HOME", data_.Path().c_str(), 1);
  }

  [[nodiscard]] std::string Icc() const { return data_.Path() + "/icc"; }

  // A profile of the user's own with `ramp` as its calibration, outside the ICC folder.
  [[nodiscard]] std::string UsersProfile(const std::string& name, const GammaRamp& ramp) const {
    std::vector<std::uint16_t> words;
    for (const std::int16_t w : ramp.words) {
      // Keeps the bits of the signed word, so -1 becomes 65535, as the profile's words are
      // unsigned.
      words.push_back(std::bit_cast<std::uint16_t>(w));
    }
    const std::vector<std::uint8_t> bytes = gnome::TestProfile(words, 256, "the user's " + name);
    const std::string path = data_.Path() + "/" + name + ".icc";
    // The stream closes as the function returns, so the caller gets the path of a complete file.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  // Opens this backend directly, without the desktop probe, so a test needs no session bus.
  // Failures are recorded here and the caller stops on the null pointer.
  [[nodiscard]] std::unique_ptr<colour::kwin::OutputProfileScreen> Open(
      ChangeWatch watch = ChangeWatch::Unwatched) {
    auto folder = colour::ProfileFolder::OfUser();
    if (!folder) {
      ADD_FAILURE() << folder.error().Text();
      return nullptr;
    }
    auto screen = colour::kwin::OutputProfileScreen::Open(std::move(*folder), watch, log_);
    if (!screen) {
      ADD_FAILURE() << screen.error().Text();
      return nullptr;
    }
    return std::move(*screen);
  }

  [[nodiscard]] std::vector<std::string> OursIn() const {
    std::vector<std::string> ours;
    // Takes every entry, whatever its name, which works because UsersProfile writes one level
    // above. The iterator throws when the folder does not exist, so this is for use once a ramp
    // has been applied.
    for (const auto& entry : std::filesystem::directory_iterator(Icc())) {
      ours.push_back(entry.path().filename().string());
    }
    return ours;
  }

  // Declared before the compositor and so destroyed after it: the folder with the profiles
  // outlasts the compositor that was told their paths.
  drive::TempDirectory data_;
  std::unique_ptr<KdeTestCompositor> compositor_;
  fake::FakeLog log_;
};

TEST_F(OnKwin6, OnlyAManagementThatSetsProfilesIsKwin6s) {
  EXPECT_TRUE(colour::kwin::OffersOutputProfiles());
  // The limit lies between 5 and 6. Version 5 is refused even with a device version of 7, and
  // version 6 below is enough with a device version of 5, so the management alone decides.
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
  // This output has a readable profile with a ramp of its own, yet the identity is expected below:
  // with the source at Edid the path alone does not count.
  compositor_->AddOutput("HDMI-A-1", UsersProfile("hdmi", test::ScatteredRamp(42)),
                         ColourSource::Edid);
  compositor_->AddOutput("eDP-1", "", ColourSource::Srgb);
  const auto screen = Open();
  ASSERT_NE(screen, nullptr);
  EXPECT_TRUE(screen->KeepsRampsAtLogin());
  ASSERT_EQ(Names(*screen), (std::vector<std::string>{"DP-1", "HDMI-A-1", "eDP-1"}));
  EXPECT_EQ(screen->Capture("DP-1"), users);
  EXPECT_EQ(screen->Capture("HDMI-A-1"), IdentityRamp());
  EXPECT_EQ(screen->Capture("eDP-1"), IdentityRamp());
  // An output that is not there is an error that names it, not an identity ramp, so a mistyped
  // name cannot pass for an uncalibrated screen.
  const auto gone = screen->Capture("DP-9");
  ASSERT_FALSE(gone);
  EXPECT_THAT(gone.error().what, ::testing::HasSubstr("DP-9"));
}

TEST_F(OnKwin6, RampsAreOurProfilesSetForEveryOutputInOneConfiguration) {
  const std::string users = UsersProfile("dp1", test::ScatteredRamp(43));
  compositor_->AddOutput("DP-1", users, ColourSource::Icc);
  compositor_->AddOutput("DP-2", "", ColourSource::Srgb);
  const auto screen = Open();
  ASSERT_NE(screen, nullptr);
  const std::vector<std::string> names{"DP-1", "DP-2"};
  ASSERT_EQ(Names(*screen), names);
  // Only DP-1 is captured before the ramps are applied. DP-2 has to take its ramp without that.
  ASSERT_TRUE(screen->Capture("DP-1"));
  const std::vector<GammaRamp> ramps{test::ScatteredRamp(44), test::ScatteredRamp(45)};
  const std::vector<OutputRamp> entries{{"DP-1", &ramps[0]}, {"DP-2", &ramps[1]}};
  EXPECT_TRUE(AllTook(screen->ApplyEach(entries)));

  const std::vector<Configuration> configurations = compositor_->Configurations();
  // One configuration for two entries: separate ones could leave one output changed and the other
  // refused. The size is asserted because the lines below index into the list.
  ASSERT_EQ(configurations.size(), 1U);
  EXPECT_TRUE(configurations[0].applied);
  ASSERT_EQ(configurations[0].settings.size(), 2U);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const Setting& setting = configurations[0].settings[i];
    EXPECT_EQ(setting.output, names[i]);
    // The path is optional in a setting, so it is asserted before it is dereferenced.
    ASSERT_TRUE(setting.iccPath);
    // The digest is worked out again from the file, so this shows that the name matches the bytes
    // the compositor was pointed to.
    EXPECT_EQ(*setting.iccPath, Icc() + "/display-colour-adjuster-" + names[i] + "-" +
                                    gnome::Md5sum(*setting.iccPath) + ".icc");
    EXPECT_EQ(setting.source, ColourSource::Icc);
    EXPECT_EQ(gnome::RawCalibration(*setting.iccPath), ramps[i]);
    // The configuration shows what was asked for; this shows what the compositor now has in use.
    EXPECT_EQ(compositor_->IccPathOf(names[i]), *setting.iccPath);
    EXPECT_EQ(screen->Capture(names[i]), ramps[i]);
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
  ASSERT_EQ(Names(*screen), std::vector<std::string>{"DP-1"});
  const GammaRamp ramp = test::ScatteredRamp(46);
  EXPECT_TRUE(ApplyTo(*screen, "DP-1", ramp));
  const std::vector<Configuration> configurations = compositor_->Configurations();
  ASSERT_EQ(configurations.size(), 1U);
  ASSERT_EQ(configurations[0].settings.size(), 1U);
  EXPECT_TRUE(configurations[0].settings[0].iccPath);
  // The setting holds no source at all, which is different from one set to Srgb, the source the
  // output was added with.
  EXPECT_FALSE(configurations[0].settings[0].source);
  // Without a source the path set is the profile in use.
  EXPECT_EQ(screen->Capture("DP-1"), ramp);
}

// File names carry a digest of the content, so a new ramp means a new file. Steps of a slider
// would fill the folder unless the replaced files were deleted.
TEST_F(OnKwin6, ManyStepsKeepOneFileOfOursPerOutputAndARefusalIsNoSuccess) {
  compositor_->AddOutput("DP-1", "", ColourSource::Srgb);
  compositor_->AddOutput("DP-2", "", ColourSource::Srgb);
  const auto screen = Open();
  ASSERT_NE(screen, nullptr);
  for (int step = 1; step <= 30; ++step) {
    // Counted from the identity at every step, so the 30 ramps differ: step 1 is {1, -1, 0} and
    // step 30 is {30, -30, 0}.
    const GammaRamp ramp = test::ExpectedRamp(IdentityRamp(), {step, -step, 0});
    const std::vector<OutputRamp> entries{{"DP-1", &ramp}, {"DP-2", &ramp}};
    ASSERT_TRUE(AllTook(screen->ApplyEach(entries))) << step;
  }
  // 30 steps for 2 outputs make 60 profiles, of which 2 are left. Both outputs take the same ramp,
  // but the output's name in the file name keeps their files apart.
  EXPECT_EQ(OursIn().size(), 2U);

  compositor_->RefuseConfigurations(true);
  // Read before the refused attempt, to show afterwards that the output still uses the profile of
  // step 30.
  const std::string before = compositor_->IccPathOf("DP-1");
  const GammaRamp ramp = test::ScatteredRamp(47);
  const std::vector<OutputRamp> entries{{"DP-1", &ramp}, {"DP-2", &ramp}};
  const std::vector<Applied> answers = screen->ApplyEach(entries);
  ASSERT_EQ(answers.size(), 2U);
  // Both entries travel in one configuration, so one refusal has to be reported for each of them.
  for (const Applied& answer : answers) {
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().why, "the compositor answered failed");
  }
  EXPECT_EQ(compositor_->IccPathOf("DP-1"), before);
  // The count must not rise to four: a refused attempt adds no files to the folder.
  EXPECT_EQ(OursIn().size(), 2U) << "the refused profiles stay behind";
}

TEST_F(OnKwin6, OutputsThatComeAndGoAreNews) {
  compositor_->AddOutput("DP-1", "", ColourSource::Srgb);
  const auto screen = Open(ChangeWatch::Watched);
  ASSERT_NE(screen, nullptr);
  ASSERT_FALSE(screen->Changes().Empty());
  ASSERT_EQ(Names(*screen).size(), 1U);
  compositor_->AddOutput("DP-2", "", ColourSource::Srgb);
  // News comes from the compositor in its own time, so this asks again every 10 ms, up to 200
  // times, which is about 2 seconds before it gives up. It returns at the first news, which
  // TakeChanges thereby uses up.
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
  const std::vector<OutputInfo> listing = screen->Listing();
  // Asserted because both entries are indexed below. Of the two outputs, the one added first is
  // listed first and is the primary.
  ASSERT_EQ(listing.size(), 2U);
  EXPECT_EQ(listing[0].name, "DP-1");
  EXPECT_TRUE(listing[0].primary);
  EXPECT_EQ(listing[1].name, "DP-2");
  EXPECT_FALSE(listing[1].primary);
  // Our own profile is no news.
  const GammaRamp ramp = test::ScatteredRamp(48);
  EXPECT_TRUE(ApplyTo(*screen, "DP-1", ramp));
  // Asked once, without waiting: ApplyTo has had its answer by now, and a change we made ourselves
  // must not make the window read its outputs again.
  EXPECT_FALSE(screen->TakeChanges());
  compositor_->RemoveOutput("DP-1");
  EXPECT_TRUE(waitForNews());
  EXPECT_EQ(Names(*screen), std::vector<std::string>{"DP-2"});
  // An output that came while an answer was awaited is news at the next TakeChanges, read
  // by the wait itself.
  compositor_->AddOutput("DP-3", "", ColourSource::Srgb);
  // No wait stands between adding DP-3 and this call. Waiting for news first would use it up, and
  // the case of an event read along with an answer would go untested.
  EXPECT_TRUE(ApplyTo(*screen, "DP-2", ramp));
  EXPECT_TRUE(screen->TakeChanges());
  EXPECT_EQ(Names(*screen), (std::vector<std::string>{"DP-2", "DP-3"}));
}

// Slider steps over two runs, then the command line's Forget, on compositors with and without
// colour sources: each output gets back the profile path and source it had before the first
// change, in one configuration, and no file of ours is left.
TEST_F(OnKwin6, ForgetGivesEachOutputBackItsProfileAndSource) {
  const struct {
    KdeTestCompositor::Options versions;
    // Whether a configuration carries a source: version 8 does and version 7 does not, so the
    // checks after Forget depend on it.
    bool sources;
  } cases[] = {{{.managementVersion = 8, .deviceVersion = 7}, true},
               {{.managementVersion = 7, .deviceVersion = 6}, false}};
  for (const auto& c : cases) {
    // A new compositor begins with no outputs and no configurations, so the counts below hold for
    // each case by itself. The ICC folder is carried over, left empty by the Forget of the case
    // before.
    Start(c.versions);
    const struct {
      std::string name;
      std::string iccPath;
      ColourSource source;
    } outputs[] = {{"DP-1", UsersProfile("dp1", test::ScatteredRamp(50)), ColourSource::Icc},
                   {"HDMI-A-1", UsersProfile("hdmi", test::ScatteredRamp(51)), ColourSource::Edid},
                   {"eDP-1", "", ColourSource::Srgb}};
    for (const auto& output : outputs) {
      compositor_->AddOutput(output.name, output.iccPath, output.source);
    }
    for (const int run : {1, 2}) {
      // The screen is destroyed at the end of each run. The second one finds our profiles in use
      // and must not take them for what the user had.
      const auto screen = Open(ChangeWatch::Watched);
      ASSERT_NE(screen, nullptr);
      for (int step = 1; step <= 3; ++step) {
        // The run is added so that no ramp of run 2 repeats one of run 1: run 1 goes {2, -1, 0},
        // {3, -2, 0}, {4, -3, 0} and run 2 goes {3, -1, 0}, {4, -2, 0}, {5, -3, 0}.
        const GammaRamp ramp = test::ExpectedRamp(IdentityRamp(), {step + run, -step, 0});
        std::vector<OutputRamp> entries;
        for (const auto& output : outputs) {
          entries.push_back({output.name, &ramp});
        }
        ASSERT_TRUE(AllTook(screen->ApplyEach(entries))) << "step " << step << " of run " << run;
      }
    }
    ASSERT_EQ(OursIn().size(), 3U);

    // Another new screen, so what it gives back must have been kept outside the screens of the two
    // runs.
    const auto command = Open();
    ASSERT_NE(command, nullptr);
    const auto forgot = command->Forget();
    ASSERT_TRUE(forgot) << forgot.error().Text();
    const Configuration last = compositor_->Configurations().back();
    EXPECT_TRUE(last.applied);
    EXPECT_EQ(last.settings.size(), 3U) << "one configuration for every output";
    for (const auto& output : outputs) {
      EXPECT_EQ(compositor_->IccPathOf(output.name), output.iccPath) << output.name;
      // Without sources in the configuration only the path can be given back, so only the path is
      // compared.
      if (c.sources) {
        EXPECT_EQ(compositor_->SourceOf(output.name), output.source) << output.name;
      }
    }
    for (const Setting& setting : last.settings) {
      EXPECT_EQ(setting.source.has_value(), c.sources) << setting.output;
    }
    EXPECT_THAT(OursIn(), ::testing::IsEmpty());
    EXPECT_TRUE(std::filesystem::exists(outputs[0].iccPath));
    const auto again = command->Forget();
    EXPECT_TRUE(again) << "nothing left to forget is no failure: " << again.error().Text();
    // 2 runs of 3 steps make 6 configurations and the first Forget makes the seventh. The second
    // Forget must not send another.
    EXPECT_EQ(compositor_->Configurations().size(), 7U) << "nothing left to give back";
  }
}

// While the compositor refuses, our profiles stay in use: their files stay for another try.
TEST_F(OnKwin6, AForgetTheCompositorRefusesKeepsOurFilesAndSaysSo) {
  const std::string users = UsersProfile("dp1", test::ScatteredRamp(52));
  compositor_->AddOutput("DP-1", users, ColourSource::Icc);
  const auto screen = Open();
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(ApplyTo(*screen, "DP-1", test::ScatteredRamp(53)));
  // Kept so that the same file can be followed: it must outlive the refused Forget and be gone
  // after the one that succeeds.
  const std::string ours = compositor_->IccPathOf("DP-1");
  compositor_->RefuseConfigurations(true);
  const auto refused = screen->Forget();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().why, "the compositor answered failed");
  EXPECT_EQ(compositor_->IccPathOf("DP-1"), ours);
  // Deleting the file now would leave the compositor with a path to nothing, since the output
  // still uses it.
  EXPECT_TRUE(std::filesystem::exists(ours));
  compositor_->RefuseConfigurations(false);
  // Tried again on the same screen: the refusal must not have made it drop what it has to give
  // back.
  EXPECT_TRUE(screen->Forget());
  EXPECT_EQ(compositor_->IccPathOf("DP-1"), users);
  EXPECT_FALSE(std::filesystem::exists(ours));
}

// KWin's name on the session bus and a management that sets profiles pick this way, for the
// window's screen and, through the session's choice, the command line alike.
TEST_F(OnKwin6, KwinOnTheSessionBusPicksItForTheWindowAndTheCommandLine) {
  compositor_->AddOutput("DP-1", "", ColourSource::Srgb);
  const bustest::PrivateBus bus(data_.Path() + "/bus");
  // Set before the connection below is opened, so that this test and the program it runs meet on
  // the private bus and not on the user's.
  setenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str(), 1);
  auto kwin = systemd::OpenSessionBus();
  ASSERT_TRUE(kwin) << test::WordsOf(kwin.error());
  // A negative answer is an error. The bus takes a name away when its owner disconnects, so `kwin`
  // has to stay open until the last run of the program is over.
  ASSERT_GE(sd_bus_request_name(kwin->get(), "org.kde.KWin", 0), 0);

  EXPECT_EQ(colour::ProbeColourDesktop(kwin->get(), true), colour::ColourDesktop::Kde);
  OpenedScreen opened =
      colour::OpenColourDesktopScreen(log_, colour::ColourDesktop::Kde, ChangeWatch::Watched);
  ASSERT_TRUE(opened) << opened.error().error.Text();
  // Kde by itself does not settle the backend, so the cast shows that the one setting profiles
  // through KWin was taken.
  EXPECT_NE(dynamic_cast<colour::kwin::OutputProfileScreen*>(opened->get()), nullptr);

  const std::string file = data_.Path() + "/ramp.ms";
  const GammaRamp ramp = test::ScatteredRamp(49);
  {
    std::ofstream out(file, std::ios::binary);
    out << FormatRampText(ramp);
  }
  const drive::Finished applied = drive::RunCaptured({drive::ProgramPath(), "--apply-ramp", file});
  EXPECT_EQ(applied.status, 0) << applied.err;
  // Goes by the path the compositor was given, so it shows that the program reached this
  // compositor and did not merely write a file.
  EXPECT_EQ(gnome::RawCalibration(compositor_->IccPathOf("DP-1")), ramp);
  const drive::Finished saved = drive::RunCaptured({drive::ProgramPath(), "--save-ramp", "-"});
  EXPECT_EQ(saved.out, FormatRampText(ramp)) << saved.err;
  // Cleared here because TearDown clears only the other two variables.
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace
}  // namespace dca::kdetest
