// The program as a user starts it in a GNOME session: its window and its command line, each a
// process of its own, their ramps read back from the CRTCs that Mutter writes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/Layout.hpp"
#include "app/Texts.hpp"
#include "core/RampFile.hpp"
#include "tests/platform/linux/colour/GnomeFixture.hpp"
#include "tests/support/program/ProcessRun.hpp"
#include "tests/support/program/ProgramDriver.hpp"

extern char** environ;

namespace dca::gnome {
namespace {

using namespace std::chrono_literals;
using drive::Finished;
using drive::ProgramProcess;
using drive::RunCaptured;
using drive::SliderSide;
using drive::XWindowId;

// The next session's Mutter, started and ended by the test.
class NextMutter {
 public:
  NextMutter() {
    char name[] = "mutter";
    char x11[] = "--x11";
    char replace[] = "--replace";
    char* argv[] = {name, x11, replace, nullptr};
    if (posix_spawnp(&pid_, "mutter", nullptr, nullptr, argv, environ) != 0) {
      throw std::runtime_error("cannot start mutter");
    }
  }
  NextMutter(const NextMutter&) = delete;
  NextMutter& operator=(const NextMutter&) = delete;
  ~NextMutter() {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }

 private:
  pid_t pid_ = 0;
};

class ProgramOnGnome : public OnGnome {
 protected:
  // One click on `channel`'s slider; the percents it leads to, after waiting until every CRTC
  // shows what Mutter makes of `bases` adjusted by them.
  void ClickAndExpect(XWindowId window, int channel, SliderSide side,
                      const std::vector<GammaRamp>& bases, test::Percents& percents) {
    x_.ClickSlider(window, channel, side);
    percents[static_cast<std::size_t>(channel)] += side == SliderSide::Right ? 1 : -1;
    for (std::size_t i = 0; i < crtcs_.size(); ++i) {
      const xtest::ServerWords want = MutterWords(test::ExpectedRamp(bases[i], percents));
      EXPECT_EQ(WaitForCrtc(server_, crtcs_[i], want), want)
          << connectors_[i] << " after a click on channel " << channel;
    }
  }

  XWindowId WindowOf(const ProgramProcess& program) {
    const XWindowId window = x_.WaitForWindow(program.Pid(), 30s);
    EXPECT_NE(window, 0U) << "no window; stderr: " << program.Stderr();
    return window;
  }

  void Close(ProgramProcess& program, XWindowId window) {
    x_.AskToClose(window);
    EXPECT_EQ(program.WaitForExit(20s), 0);
    EXPECT_THAT(program.Stderr(), ::testing::Not(::testing::HasSubstr("Sanitizer")));
  }

  void TearDown() override {
    if (!colordStopped_) {
      OnGnome::TearDown();
    }
  }

  const std::string plainTitle_{layout::kWindow.title};
  drive::XDriver x_;
  bool colordStopped_ = false;
};

TEST_F(ProgramOnGnome, TheWindowAdjustsEachOutputAndTheNextRunStartsWhereItEnded) {
  test::Percents percents{};
  std::vector<GammaRamp> lastRamps;
  {
    ProgramProcess program({});
    const XWindowId window = WindowOf(program);
    ASSERT_NE(window, 0U);
    for (const auto& [channel, side] : {std::pair{0, SliderSide::Right},
                                        {0, SliderSide::Right},
                                        {1, SliderSide::Left},
                                        {2, SliderSide::Right}}) {
      ClickAndExpect(window, channel, side, bases_, percents);
    }
    EXPECT_EQ(x_.Title(window), plainTitle_);
    Close(program, window);
  }
  // Nothing is put back at the end: the profile stays the default.
  std::this_thread::sleep_for(300ms);
  for (std::size_t i = 0; i < crtcs_.size(); ++i) {
    lastRamps.push_back(test::ExpectedRamp(bases_[i], percents));
    EXPECT_EQ(server_.Read(crtcs_[i]), MutterWords(lastRamps[i])) << connectors_[i];
  }

  ProgramProcess again({});
  const XWindowId window = WindowOf(again);
  ASSERT_NE(window, 0U);
  test::Percents fresh{};
  ClickAndExpect(window, 1, SliderSide::Right, lastRamps, fresh);
  EXPECT_EQ(x_.Title(window), plainTitle_);
  Close(again, window);
}

TEST_F(ProgramOnGnome, TheCommandLineAppliesSavesAndResetsThroughProfiles) {
  const drive::TempDirectory folder;
  const std::string file = folder.Path() + "/ramp.ms";
  const GammaRamp ramp = test::ExpectedRamp(test::ScatteredRamp(11), {0, 0, 0});
  {
    std::ofstream out(file, std::ios::binary);
    out << FormatRampText(ramp);
  }
  const std::string program = drive::ProgramPath();
  const Finished applied = RunCaptured({program, "--apply-ramp", file});
  EXPECT_EQ(applied.status, 0) << applied.err;
  for (std::size_t i = 0; i < crtcs_.size(); ++i) {
    EXPECT_EQ(WaitForCrtc(server_, crtcs_[i], MutterWords(ramp)), MutterWords(ramp))
        << connectors_[i];
  }

  const Finished saved = RunCaptured({program, "--save-ramp", "-"});
  EXPECT_EQ(saved.status, 0) << saved.err;
  EXPECT_EQ(saved.out, FormatRampText(ramp));

  const Finished reset = RunCaptured({program, "--reset"});
  EXPECT_EQ(reset.status, 0) << reset.err;
  for (std::size_t i = 0; i < crtcs_.size(); ++i) {
    EXPECT_EQ(WaitForCrtc(server_, crtcs_[i], xtest::IdentityWords()), xtest::IdentityWords())
        << connectors_[i];
    EXPECT_EQ(OurProfiles(connectors_[i]).size(), 1U) << connectors_[i];
  }
}

// What a user runs before removing the package: after the window's changes, --forget gives each
// output the profile it had back as its default, Mutter shows that profile's calibration again,
// and nothing of the program is left in colord or on disk.
TEST_F(ProgramOnGnome, ForgetAfterTheWindowGivesEveryOutputItsOwnProfileBack) {
  std::vector<std::string> before;
  for (const std::string& connector : connectors_) {
    before.push_back(session_.DefaultProfileFile(connector));
  }
  ASSERT_THAT(before, ::testing::Each(::testing::HasSubstr("/test-base-")));
  {
    ProgramProcess program({});
    const XWindowId window = WindowOf(program);
    ASSERT_NE(window, 0U);
    test::Percents percents{};
    ClickAndExpect(window, 0, SliderSide::Right, bases_, percents);
    ClickAndExpect(window, 2, SliderSide::Left, bases_, percents);
    Close(program, window);
  }
  const Finished forgot = RunCaptured({drive::ProgramPath(), "--forget"});
  EXPECT_EQ(forgot.status, 0) << forgot.err;
  for (std::size_t i = 0; i < crtcs_.size(); ++i) {
    EXPECT_EQ(session_.DefaultProfileFile(connectors_[i]), before[i]) << connectors_[i];
    EXPECT_EQ(WaitForCrtc(server_, crtcs_[i], MutterWords(bases_[i])), MutterWords(bases_[i]))
        << connectors_[i] << " does not show its own profile again";
  }
  EXPECT_THAT(ProgramProfilesInColord(), ::testing::IsEmpty());
  EXPECT_THAT(ProgramFilesIn(session_.IccFolder()), ::testing::IsEmpty());
  for (const std::string& file : before) {
    EXPECT_TRUE(std::filesystem::exists(file)) << file << ": the user's profile must stay";
  }
}

// Started in a session of its own (label gnome-colord-stop): colord does not come back.
TEST_F(ProgramOnGnome, WithColordGoneTheWindowAndTheCommandLineSaySo) {
  ProgramProcess program({});
  const XWindowId window = WindowOf(program);
  ASSERT_NE(window, 0U);
  test::Percents percents{};
  ClickAndExpect(window, 0, SliderSide::Right, bases_, percents);
  const char* colord = std::getenv("WITH_COLOUR_DESKTOP_COLORD_PID");
  ASSERT_NE(colord, nullptr);
  ASSERT_EQ(kill(std::stoi(colord), SIGTERM), 0);
  colordStopped_ = true;

  const std::string refused = plainTitle_ + std::string(texts::kRampRefusedNotice);
  EXPECT_EQ(x_.WaitForTitle(window, refused, 10s), refused);
  x_.ClickSlider(window, 1, SliderSide::Right);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(x_.Title(window), refused);
  Close(program, window);
  EXPECT_THAT(program.Stderr(), ::testing::HasSubstr("org.freedesktop.ColorManager"));

  const Finished reset = RunCaptured({drive::ProgramPath(), "--reset"});
  EXPECT_EQ(reset.status, 1);
  EXPECT_THAT(reset.err, ::testing::HasSubstr(std::string(texts::kColourManagerUnreachable)));
}

// Started in a session of its own (label gnome-log-out): Mutter is replaced by one of the test's.
TEST_F(ProgramOnGnome, TheProfileStaysTheDefaultAcrossALogOut) {
  const drive::TempDirectory folder;
  const std::string file = folder.Path() + "/ramp.ms";
  const GammaRamp ramp = test::ExpectedRamp(bases_[0], {-15, 30, 0});
  {
    std::ofstream out(file, std::ios::binary);
    out << FormatRampText(ramp);
  }
  ASSERT_EQ(RunCaptured({drive::ProgramPath(), "--apply-ramp", file}).status, 0);
  ASSERT_EQ(WaitForCrtc(server_, crtcs_[0], MutterWords(ramp)), MutterWords(ramp));

  // The session ends: Mutter goes, and its devices with it; the next one starts from the identity.
  const char* mutter = std::getenv("WITH_COLOUR_DESKTOP_COMPOSITOR_PID");
  ASSERT_NE(mutter, nullptr);
  const pid_t old = std::stoi(mutter);
  ASSERT_EQ(kill(old, SIGTERM), 0);
  for (int i = 0; i < 500 && kill(old, 0) == 0; ++i) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_NE(kill(old, 0), 0) << "Mutter did not end";
  server_.ResetToIdentity();

  const NextMutter next;
  for (std::size_t i = 0; i < crtcs_.size(); ++i) {
    EXPECT_EQ(WaitForCrtc(server_, crtcs_[i], MutterWords(ramp), 30s), MutterWords(ramp))
        << connectors_[i] << ": the ramp did not come back with the next session";
  }
}

}  // namespace
}  // namespace dca::gnome
