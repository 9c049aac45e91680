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
#include "platform/linux/colour/ColourDesktop.hpp"
#include "platform/linux/colour/colord/ColourProfileGamma.hpp"
#include "tests/support/ExpectedRamp.hpp"
#include "tests/support/ScreenSteps.hpp"
#include "tests/support/fakes/FakeLog.hpp"
#include "tests/support/gnome/GnomeSession.hpp"
#include "tests/support/program/ProcessRun.hpp"
#include "tests/support/program/ProgramDriver.hpp"

namespace dca::gnome {
namespace {

using test::AllTook;
using test::Names;

// Kept in ascending order, because the listing test sorts the names it gets before comparing them
// with this. The index matters too: entry i is paired with ramps[i] in the tests, and entry 0
// picks the first acceptance ramp.
const std::vector<std::string> kConnectors{"Virtual-0", "Virtual-1"};

// Works on the session's real colord and data folder, which outlive a test. Profiles are therefore
// cleared both before and after each test.
class OnKde : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* desktop = std::getenv("WITH_COLOUR_DESKTOP");
    const char* data = std::getenv("XDG_DATA_HOME");
    // The null checks come first, since std::string must not be built from a null pointer. A
    // failure leaves SetUp before a folder is touched, and GoogleTest then skips the test body.
    ASSERT_TRUE(desktop != nullptr && std::string(desktop) == "kde" && data != nullptr)
        << "run under tools/with-colour-desktop.sh --desktop kde";
    iccFolder_ = std::string(data) + "/icc";
    std::filesystem::create_directories(iccFolder_);
    // A run that was cut short may have left profiles behind, and a test that expects the identity
    // at the start would read their calibration instead.
    DeleteProfilesIn(iccFolder_);
  }
  void TearDown() override {
    DeleteProfilesIn(iccFolder_);
    for (const std::string& connector : kConnectors) {
      // The result is dropped on purpose: only the Forget test registers these profiles, so after
      // the other tests there is nothing under this id to delete.
      static_cast<void>(
          drive::RunCaptured({"colormgr", "delete-profile", AcceptanceId(connector)}));
    }
    EXPECT_THAT(log_.Lines(), ::testing::IsEmpty()) << "nothing went wrong, so nothing to say";
  }

  // Worked out from the connector alone, so TearDown can delete a profile without a record of what
  // was registered: Virtual-0 gives dca-acceptance-Virtual-0.
  static std::string AcceptanceId(const std::string& connector) {
    return "dca-acceptance-" + connector;
  }
  // Lies beside the icc folder, not in it, so clearing that folder leaves the file alone. SetUp
  // has already checked that the variable is set.
  [[nodiscard]] std::string AcceptanceFile(const std::string& connector) const {
    return std::string(std::getenv("XDG_DATA_HOME")) + "/acceptance-" + connector + ".icc";
  }
  // The connectors get different arguments so that a profile given back to the wrong output shows
  // up as a wrong ramp.
  static GammaRamp AcceptanceRamp(const std::string& connector) {
    return test::ScatteredRamp(connector == kConnectors[0] ? 31 : 32);
  }

  // Each output's acceptance profile as its default, outside the ICC folder, registered the way
  // a user of KWin 5.27 (which keeps no profile store) registers one.
  void InstallAcceptanceProfiles() const {
    for (const std::string& connector : kConnectors) {
      std::vector<std::uint16_t> words;
      // The ramp holds signed words and the profile takes unsigned ones. The cast keeps the bits,
      // so -1 becomes 65535.
      for (const std::int16_t w : AcceptanceRamp(connector).words) {
        words.push_back(static_cast<std::uint16_t>(w));
      }
      const std::vector<std::uint8_t> bytes = TestProfile(words, 256, "acceptance " + connector);
      // The stream is a temporary, closed at the end of this statement, so the whole file is on
      // disk before its path is registered below.
      std::ofstream(AcceptanceFile(connector), std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()),
                 static_cast<std::streamsize>(bytes.size()));
      RegisterProfile(AcceptanceId(connector), AcceptanceFile(connector));
      MakeDefault(connector, AcceptanceId(connector));
    }
  }

  // The file of the default profile of KWin's device for `connector`; empty when it has none.
  static std::string DefaultFile(const std::string& connector) {
    // LC_ALL=C keeps colormgr's labels untranslated, because the path is picked out by the text
    // "Filename:".
    const drive::Finished run =
        drive::RunCaptured({"colormgr", "device-get-default-profile", connector}, {"LC_ALL=C"});
    const std::vector<std::string> files = Fields(run.out, "Filename:");
    // Both checks come before front(), which must not be called on an empty vector. A failed
    // command counts as no default.
    return run.status == 0 && !files.empty() ? files.front() : std::string();
  }

  // KWin 5.27 has no output management that sets profiles: colord it is.
  std::unique_ptr<ScreenGamma> Open() {
    OpenedScreen opened =
        colour::OpenColourDesktopScreen(log_, colour::ColourDesktop::Kde, ChangeWatch::Unwatched);
    if (!opened) {
      // ASSERT_TRUE cannot be used in a function that returns a value, so the failure is recorded
      // here and the caller stops on the null pointer.
      ADD_FAILURE() << "no screen: " << opened.error().error.Text();
      return nullptr;
    }
    return std::move(*opened);
  }

  std::string iccFolder_;
  fake::FakeLog log_;
};

TEST_F(OnKde, KWinsOutputsAreFoundByTheirDevicesAndStartFromTheIdentity) {
  const std::unique_ptr<ScreenGamma> screen = Open();
  ASSERT_NE(screen, nullptr);
  // The cast shows which backend was picked: for Kde the same call can also give a screen that
  // sets profiles through KWin itself.
  EXPECT_NE(dynamic_cast<colour::colord::ColourProfileScreen*>(screen.get()), nullptr);
  EXPECT_TRUE(screen->KeepsRampsAtLogin());
  std::vector<std::string> names = Names(*screen);
  for (const std::string& name : names) {
    EXPECT_EQ(screen->Capture(name), IdentityRamp()) << name;
  }
  // Sorted after the captures, so the order in which the screen lists its outputs is not part of
  // the check.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, kConnectors) << "listed by their connectors";
}

TEST_F(OnKde, EachAppliedRampIsTheCalibrationOfItsDevicesDefault) {
  const std::unique_ptr<ScreenGamma> screen = Open();
  ASSERT_NE(screen, nullptr);
  const std::vector<GammaRamp> ramps{test::ScatteredRamp(21), test::ScatteredRamp(22)};
  // An entry holds a pointer to its ramp, so the ramps have to stay alive and in place until
  // ApplyEach returns.
  const std::vector<OutputRamp> entries{{kConnectors[0], &ramps[0]}, {kConnectors[1], &ramps[1]}};
  EXPECT_TRUE(AllTook(screen->ApplyEach(entries)));
  for (std::size_t i = 0; i < kConnectors.size(); ++i) {
    const std::string file = DefaultFile(kConnectors[i]);
    // The name ends in the MD5 of the file's own bytes, worked out afresh from the file on disk. A
    // default of another origin, or none, fails here before its calibration is compared.
    EXPECT_EQ(file, iccFolder_ + "/display-colour-adjuster-" + kConnectors[i] + "-" + Md5sum(file) +
                        ".icc");
    EXPECT_EQ(RawCalibration(file), ramps[i]) << file;
    EXPECT_EQ(screen->Capture(kConnectors[i]), ramps[i]);
  }
}

// Two runs of slider steps, then the command line's Forget: each output's default is its
// acceptance profile again, and nothing of ours is left in colord or on the disk.
TEST_F(OnKde, ForgetGivesEachOutputItsAcceptanceProfileBack) {
  // Has to come before the first Open, so that the screen meets these profiles as the defaults it
  // will later give back.
  InstallAcceptanceProfiles();
  for (const int run : {1, 2}) {
    const std::unique_ptr<ScreenGamma> screen = Open();
    ASSERT_NE(screen, nullptr);
    for (const std::string& connector : kConnectors) {
      // Run 1 starts from the acceptance ramp. Run 2 starts from the last step of run 1, step 3,
      // whose {step, -step, 2 * step} is {3, -3, 6}.
      EXPECT_EQ(screen->Capture(connector),
                run == 1 ? AcceptanceRamp(connector)
                         : test::ExpectedRamp(AcceptanceRamp(connector), {3, -3, 6}))
          << connector << " in run " << run;
    }
    for (int step = 1; step <= 3; ++step) {
      std::vector<GammaRamp> ramps;
      for (const std::string& connector : kConnectors) {
        // Worked out from the acceptance ramp at every step, not from the step before, so offsets
        // do not add up: step 2 is {2, -2, 4}, whatever step 1 did.
        ramps.push_back(test::ExpectedRamp(AcceptanceRamp(connector), {step, -step, 2 * step}));
      }
      const std::vector<OutputRamp> entries{{kConnectors[0], &ramps[0]},
                                            {kConnectors[1], &ramps[1]}};
      ASSERT_TRUE(AllTook(screen->ApplyEach(entries))) << "step " << step << " of run " << run;
    }
  }
  // Makes sure that a profile of ours is in use, or the checks after Forget would pass with
  // nothing having been undone.
  ASSERT_THAT(DefaultFile(kConnectors[0]), ::testing::HasSubstr("/display-colour-adjuster-"));

  // A new screen that has applied nothing itself, so what it gives back has to come from what the
  // two runs left behind.
  const std::unique_ptr<ScreenGamma> command = Open();
  ASSERT_NE(command, nullptr);
  const auto forgot = command->Forget();
  // The streamed message is evaluated only when the check fails, so error() is not called on a
  // success.
  ASSERT_TRUE(forgot) << forgot.error().Text();
  for (const std::string& connector : kConnectors) {
    EXPECT_EQ(DefaultFile(connector), AcceptanceFile(connector));
    EXPECT_EQ(RawCalibration(DefaultFile(connector)), AcceptanceRamp(connector));
  }
  EXPECT_THAT(ProgramProfilesInColord(), ::testing::IsEmpty());
  EXPECT_THAT(ProgramFilesIn(iccFolder_), ::testing::IsEmpty());
  const auto again = command->Forget();
  EXPECT_TRUE(again) << "nothing left to forget is no failure: " << again.error().Text();
}

// Runs the real program as child processes, with no screen open in this one. The steps build on
// each other: the save reads what the apply left, and the reset replaces it.
TEST_F(OnKde, TheCommandLineAppliesSavesAndResets) {
  const drive::TempDirectory folder;
  const std::string file = folder.Path() + "/ramp.ms";
  const GammaRamp ramp = test::ScatteredRamp(23);
  {
    // The inner block closes the stream, so the text is written out before the program opens the
    // file.
    std::ofstream out(file, std::ios::binary);
    out << FormatRampText(ramp);
  }
  const std::string program = drive::ProgramPath();
  const drive::Finished applied = drive::RunCaptured({program, "--apply-ramp", file});
  EXPECT_EQ(applied.status, 0) << applied.err;
  for (const std::string& connector : kConnectors) {
    // A ramp file holds one ramp, and the program gives it to both outputs.
    EXPECT_EQ(RawCalibration(DefaultFile(connector)), ramp) << connector;
  }
  const drive::Finished saved = drive::RunCaptured({program, "--save-ramp", "-"});
  EXPECT_EQ(saved.status, 0) << saved.err;
  EXPECT_EQ(saved.out, FormatRampText(ramp));
  const drive::Finished reset = drive::RunCaptured({program, "--reset"});
  EXPECT_EQ(reset.status, 0) << reset.err;
  for (const std::string& connector : kConnectors) {
    // After a reset each output still needs a default profile whose calibration is the identity:
    // with no default, the path would be empty.
    EXPECT_EQ(RawCalibration(DefaultFile(connector)), IdentityRamp()) << connector;
  }
}

}  // namespace
}  // namespace dca::gnome
