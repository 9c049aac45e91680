// The colour-profile backend under a real Mutter and colord (tools/with-colour-desktop.sh): what
// Mutter puts on each CRTC is read back through RandR and compared word for word with its rendering
// of the calibration we expect, and colord is watched through colormgr.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/colour/ColourDesktop.hpp"
#include "platform/linux/colour/colord/ColourProfileGamma.hpp"
#include "platform/linux/systemd/SdBus.hpp"
#include "tests/platform/linux/colour/GnomeFixture.hpp"
#include "tests/support/ScreenSteps.hpp"
#include "tests/support/fakes/FakeLog.hpp"

namespace dca::gnome {
namespace {

using test::AllTook;
using test::ApplyTo;
using test::Names;
using namespace std::chrono_literals;

class ColourProfiles : public OnGnome {
 protected:
  void TearDown() override {
    EXPECT_THAT(log_.Lines(), ::testing::IsEmpty()) << "nothing went wrong, so nothing to say";
    OnGnome::TearDown();
  }

  std::unique_ptr<ScreenGamma> Open(ChangeWatch watch = ChangeWatch::Unwatched) {
    OpenedScreen opened =
        colour::OpenColourDesktopScreen(log_, colour::ColourDesktop::Gnome, watch);
    if (!opened) {
      ADD_FAILURE() << "no screen: " << opened.error().error.Text();
      return nullptr;
    }
    return std::move(*opened);
  }

  // Slider-like steps on every output, each from its baseline; the ramps of the last.
  std::vector<GammaRamp> Steps(ScreenGamma& screen, int first, int last) {
    std::vector<GammaRamp> ramps(connectors_.size());
    for (int step = first; step <= last; ++step) {
      std::vector<OutputRamp> entries;
      for (std::size_t i = 0; i < connectors_.size(); ++i) {
        ramps[i] = test::ExpectedRamp(bases_[i], {step, -step, 2 * step});
        entries.push_back({connectors_[i], &ramps[i]});
      }
      EXPECT_TRUE(AllTook(screen.ApplyEach(entries))) << "step " << step;
    }
    return ramps;
  }

  void ExpectNothingOfOursLeft() const {
    EXPECT_THAT(ProgramProfilesInColord(), ::testing::IsEmpty());
    EXPECT_THAT(ProgramFilesIn(session_.IccFolder()), ::testing::IsEmpty());
  }

  fake::FakeLog log_;
};

// Mutter's name on the session bus picks the profile backend, on X11 too: RandR writes would be
// overwritten at Mutter's next write.
TEST_F(ColourProfiles, MutterOnTheSessionBusGivesTheProfileScreenWithThePrimaryFirst) {
  auto bus = systemd::OpenSessionBus();
  ASSERT_TRUE(bus) << test::WordsOf(bus.error());
  EXPECT_EQ(colour::ProbeColourDesktop(bus->get(), false), colour::ColourDesktop::Gnome);
  const std::unique_ptr<ScreenGamma> screen = Open();
  ASSERT_NE(screen, nullptr);
  EXPECT_NE(dynamic_cast<colour::colord::ColourProfileScreen*>(screen.get()), nullptr);
  EXPECT_TRUE(screen->KeepsRampsAtLogin());
  // Listed by their connectors, the names --output takes.
  const std::vector<OutputInfo> listing = screen->Listing();
  ASSERT_EQ(listing.size(), 2U);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(listing[i].name, connectors_[i]);
    EXPECT_EQ(listing[i].primary, i == 0);
    EXPECT_EQ(listing[i].gammaSize, 256U);
  }
  const auto gone = screen->Capture("DUMMY15");
  ASSERT_FALSE(gone);
  EXPECT_THAT(gone.error().what, ::testing::HasSubstr("DUMMY15"));
}

TEST_F(ColourProfiles, EachOutputCapturesItsOwnCalibrationResampledTo256Levels) {
  const std::unique_ptr<ScreenGamma> screen = Open();
  ASSERT_NE(screen, nullptr);
  ASSERT_EQ(Names(*screen), connectors_);
  for (std::size_t i = 0; i < connectors_.size(); ++i) {
    EXPECT_EQ(screen->Capture(connectors_[i]), bases_[i]) << connectors_[i];
  }
}

TEST_F(ColourProfiles, AppliedRampsReachEachCrtcAsMutterRendersTheirProfile) {
  const std::unique_ptr<ScreenGamma> screen = Open();
  ASSERT_NE(screen, nullptr);
  ASSERT_EQ(Names(*screen), connectors_);
  const std::vector<std::string> before{session_.DefaultProfileFile(connectors_[0]),
                                        session_.DefaultProfileFile(connectors_[1])};
  const std::vector<GammaRamp> ramps{test::ExpectedRamp(bases_[0], {10, -20, 5}),
                                     test::ExpectedRamp(bases_[1], {-30, 0, 40})};
  const std::vector<OutputRamp> entries{{connectors_[0], &ramps[0]}, {connectors_[1], &ramps[1]}};
  EXPECT_TRUE(AllTook(screen->ApplyEach(entries)));

  for (std::size_t i = 0; i < crtcs_.size(); ++i) {
    EXPECT_EQ(WaitForCrtc(server_, crtcs_[i], MutterWords(ramps[i])), MutterWords(ramps[i]))
        << connectors_[i];
    // The default is our file in the ICC folder, named and registered by its content, with the
    // other tags of the profile it replaced and, for colord too, the record of that profile.
    const std::string file = session_.DefaultProfileFile(connectors_[i]);
    const std::string md5 = Md5sum(file);
    EXPECT_EQ(file, session_.IccFolder() + "/display-colour-adjuster-" + connectors_[i] + "-" +
                        md5 + ".icc");
    EXPECT_EQ(session_.ProfileIdOf(file), "icc-" + md5);
    EXPECT_THAT(ProfileCopyright(file), ::testing::StartsWith("base of "));
    const std::wstring wideBefore(before[i].begin(), before[i].end());
    EXPECT_EQ(ProfileDictionary(file)[L"display-colour-adjuster.replaced-file"], wideBefore);
    EXPECT_EQ(ColordMetadataOf(file)["display-colour-adjuster.replaced-file"], before[i]);
    EXPECT_EQ(ColordMetadataOf(file)["display-colour-adjuster.replaced-id"],
              session_.ProfileIdOf(before[i]));
    EXPECT_EQ(screen->Capture(connectors_[i]), ramps[i]) << connectors_[i];
  }
}

TEST_F(ColourProfiles, TheAdjustmentStaysUnderTheNightLightAndAfterIt) {
  const std::unique_ptr<ScreenGamma> screen = Open();
  ASSERT_NE(screen, nullptr);
  const GammaRamp ramp = test::ExpectedRamp(bases_[0], {25, -10, -40});
  ASSERT_TRUE(ApplyTo(*screen, connectors_[0], ramp));
  ASSERT_EQ(WaitForCrtc(server_, crtcs_[0], MutterWords(ramp)), MutterWords(ramp));

  session_.SetTemperature(4000);
  const xtest::ServerWords warm = MutterWords(ramp, NightLightFactors(4000));
  EXPECT_EQ(WaitForCrtc(server_, crtcs_[0], warm), warm) << "not the ramp under the night light";
  session_.SetTemperature(6500);
  EXPECT_EQ(WaitForCrtc(server_, crtcs_[0], MutterWords(ramp)), MutterWords(ramp))
      << "the adjustment did not come back after the night light";
}

TEST_F(ColourProfiles, ManyStepsLeaveAtMostTwoOfOurProfilesPerOutput) {
  const std::unique_ptr<ScreenGamma> screen = Open();
  ASSERT_NE(screen, nullptr);
  GammaRamp last[2];
  for (int step = 1; step <= 60; ++step) {
    for (std::size_t i = 0; i < 2; ++i) {
      last[i] = test::ExpectedRamp(bases_[i], {step % 50, -(step % 37), (step * 7) % 50});
      ASSERT_TRUE(ApplyTo(*screen, connectors_[i], last[i])) << "step " << step;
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

// Mutter registers each file that appears in the ICC folder, reading it in the background; under
// load its registration of one of ours reached colord after that file had gone stale and been
// removed, and colord put it back on the device. Replayed here: the step after takes it away.
TEST_F(ColourProfiles, OurProfileRegisteredAgainAfterItsFileWentIsGoneAfterTheNextStep) {
  const std::unique_ptr<ScreenGamma> screen = Open();
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(ApplyTo(*screen, connectors_[0], test::ExpectedRamp(bases_[0], {10, 0, 0})));
  const std::string file = session_.DefaultProfileFile(connectors_[0]);
  std::vector<char> bytes;
  {
    std::ifstream in(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_FALSE(bytes.empty()) << file;
  ASSERT_TRUE(ApplyTo(*screen, connectors_[0], test::ExpectedRamp(bases_[0], {20, 0, 0})));
  ASSERT_FALSE(std::filesystem::exists(file)) << "a stale profile's file stays";

  const std::string hidden = session_.IccFolder() + "/.late.part";
  {
    std::ofstream out(hidden, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::filesystem::rename(hidden, file);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  const auto registered = [this, &file] {
    const std::vector<std::string> ours = OurProfiles(connectors_[0]);
    return std::ranges::find(ours, file) != ours.end();
  };
  while (!registered()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "Mutter did not register " << file;
    std::this_thread::sleep_for(10ms);
  }
  std::filesystem::remove(file);
  ASSERT_THAT(session_.DeviceProfileFiles(connectors_[0]), ::testing::Contains(file))
      << "colord did not put the late registration on the device";

  const GammaRamp last = test::ExpectedRamp(bases_[0], {30, 0, 0});
  ASSERT_TRUE(ApplyTo(*screen, connectors_[0], last));
  EXPECT_THAT(OurProfiles(connectors_[0]), ::testing::Not(::testing::Contains(file)));
  EXPECT_EQ(WaitForCrtc(server_, crtcs_[0], MutterWords(last)), MutterWords(last));
}

// With no default profile Mutter writes no gamma at all: the identity is a profile too.
TEST_F(ColourProfiles, AnOutputWithoutAProfileStartsFromTheIdentityAndGetsOne) {
  session_.Reset(server_);
  const std::unique_ptr<ScreenGamma> screen = Open();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->Capture(connectors_[1]), IdentityRamp());
  const GammaRamp ramp = test::ExpectedRamp(IdentityRamp(), {-50, 50, 0});
  ASSERT_TRUE(ApplyTo(*screen, connectors_[1], ramp));
  EXPECT_EQ(WaitForCrtc(server_, crtcs_[1], MutterWords(ramp)), MutterWords(ramp));
  ASSERT_TRUE(ApplyTo(*screen, connectors_[1], IdentityRamp()));
  EXPECT_EQ(WaitForCrtc(server_, crtcs_[1], xtest::IdentityWords()), xtest::IdentityWords());
  EXPECT_FALSE(session_.DefaultProfileFile(connectors_[1]).empty());
}

// A window's run, then another's that starts from the profiles the first left, then the command
// line's: each output's default is again the profile it had before the first change, which
// Mutter puts on its CRTC, and nothing of ours is left in colord or on the disk. A profile the
// user made the default during a run, which ours then replaced, is not what the output gets back.
TEST_F(ColourProfiles, ForgetGivesEachOutputBackItsProfileAfterTwoRuns) {
  const std::vector<std::string> before{session_.DefaultProfileFile(connectors_[0]),
                                        session_.DefaultProfileFile(connectors_[1])};
  ASSERT_THAT(before, ::testing::Each(::testing::HasSubstr("/test-base-")));
  for (const auto& [first, last] : {std::pair{1, 5}, std::pair{6, 9}}) {
    const std::unique_ptr<ScreenGamma> run = Open(ChangeWatch::Watched);
    ASSERT_NE(run, nullptr);
    for (const std::string& connector : connectors_) {
      ASSERT_TRUE(run->Capture(connector)) << connector;
    }
    static_cast<void>(Steps(*run, first, first));
    if (first == 1) {
      session_.InstallDefault(
          connectors_[0], TestProfile({}, 0, "the user's other in run " + std::to_string(getpid())),
          "test-other.icc");
    }
    const std::vector<GammaRamp> ramps = Steps(*run, first + 1, last);
    for (std::size_t i = 0; i < crtcs_.size(); ++i) {
      ASSERT_EQ(WaitForCrtc(server_, crtcs_[i], MutterWords(ramps[i])), MutterWords(ramps[i]));
    }
  }

  const std::unique_ptr<ScreenGamma> command = Open();
  ASSERT_NE(command, nullptr);
  const auto forgot = command->Forget();
  ASSERT_TRUE(forgot) << forgot.error().Text();
  for (std::size_t i = 0; i < crtcs_.size(); ++i) {
    EXPECT_EQ(session_.DefaultProfileFile(connectors_[i]), before[i]);
    EXPECT_EQ(WaitForCrtc(server_, crtcs_[i], MutterWords(bases_[i])), MutterWords(bases_[i]))
        << connectors_[i] << " does not show its own profile again";
  }
  std::this_thread::sleep_for(300ms);  // anything Mutter registers late
  ExpectNothingOfOursLeft();
  // The user's profiles stay.
  for (const std::string& file : {before[0], before[1], session_.IccFolder() + "/test-other.icc"}) {
    EXPECT_TRUE(std::filesystem::exists(file)) << file;
  }
}

TEST_F(ColourProfiles, AnOutputThatHadNoProfileHasNoneAfterForgetAndNothingToForgetIsSuccess) {
  session_.Reset(server_);
  {
    const std::unique_ptr<ScreenGamma> screen = Open();
    ASSERT_NE(screen, nullptr);
    const auto nothing = screen->Forget();
    EXPECT_TRUE(nothing) << nothing.error().Text();
    static_cast<void>(Steps(*screen, 1, 3));
    ASSERT_FALSE(session_.DefaultProfileFile(connectors_[1]).empty());
  }
  const std::unique_ptr<ScreenGamma> command = Open();
  ASSERT_NE(command, nullptr);
  const auto forgot = command->Forget();
  ASSERT_TRUE(forgot) << forgot.error().Text();
  for (const std::string& connector : connectors_) {
    EXPECT_EQ(session_.DefaultProfileFile(connector), "") << connector;
  }
  ExpectNothingOfOursLeft();
}

// News that an answer brought along wait in the connection's queue, with nothing left on its
// socket: the next TakeChanges tells of them all the same.
TEST_F(ColourProfiles, ADeviceAddedWhileAnAnswerWasAwaitedIsNewsWithoutTheSocket) {
  const std::unique_ptr<ScreenGamma> screen = Open(ChangeWatch::Watched);
  ASSERT_NE(screen, nullptr);
  ASSERT_FALSE(screen->Changes().Empty());
  EXPECT_FALSE(screen->TakeChanges());
  static_cast<void>(Colormgr({"create-device", "dca-test-device", "normal", "display"}));
  std::this_thread::sleep_for(200ms);  // colord's signal is on the socket
  const GammaRamp ramp = test::ExpectedRamp(bases_[0], {5, 5, 5});
  ASSERT_TRUE(ApplyTo(*screen, connectors_[0], ramp));
  pollfd socket{screen->Changes().Descriptor(), POLLIN, 0};
  EXPECT_EQ(poll(&socket, 1, 0), 0) << "the answer's wait read the socket empty";
  EXPECT_TRUE(screen->TakeChanges());
  EXPECT_THAT(Names(*screen), ::testing::Contains("dca-test-device"));
  EXPECT_FALSE(screen->TakeChanges());
  static_cast<void>(Colormgr({"delete-device", "dca-test-device"}));
}

}  // namespace
}  // namespace dca::gnome
