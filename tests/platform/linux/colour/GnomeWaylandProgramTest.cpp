// The program as a user runs it on GNOME, on Wayland (real libmutter as the compositor, no
// Xwayland, so the window is a native Wayland one) and on X11 (mutter --x11): its command line and
// its window, each through the night light's round trip. Every CRTC is read from Mutter's own
// DisplayConfig and compared word for word with Mutter's rendering of the calibration the program
// should have made, times the night light, computed here independently.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/Layout.hpp"
#include "core/RampFile.hpp"
#include "tests/support/ExpectedRamp.hpp"
#include "tests/support/gnome/GnomeSession.hpp"
#include "tests/support/gnome/MutterDisplayConfig.hpp"
#include "tests/support/gnome/MutterWindows.hpp"
#include "tests/support/program/ProcessRun.hpp"
#include "tests/support/program/ProgramDriver.hpp"

namespace dca::gnome {
namespace {

using namespace std::chrono_literals;
using drive::Finished;
using drive::ProgramProcess;
using drive::SliderSide;

// What Mutter puts on a CRTC for `calibration` with the night light at `kelvin` (6500 K is off:
// libcolord's factors there are 1).
xtest::ServerWords Rendering(const GammaRamp& calibration, unsigned kelvin) {
  return MutterWords(calibration, NightLightFactors(kelvin));
}

// The program's window as the session shows it, driven with real input.
class SessionWindow {
 public:
  SessionWindow() = default;
  SessionWindow(const SessionWindow&) = delete;
  SessionWindow& operator=(const SessionWindow&) = delete;
  virtual ~SessionWindow() = default;
  /// Whether the window of `pid` came within `limit`.
  virtual bool WaitShown(pid_t pid, std::chrono::milliseconds limit) = 0;
  virtual std::string WaitForTitle(const std::string& title, std::chrono::milliseconds limit) = 0;
  virtual void ClickSlider(int channel, SliderSide side) = 0;
  virtual void AskToClose() = 0;
};

// A native Wayland window under the libmutter test compositor.
class WaylandWindow : public SessionWindow {
 public:
  bool WaitShown(pid_t pid, std::chrono::milliseconds limit) override {
    pid_ = pid;
    return mutter_.WaitForWindow(pid_, limit).has_value();
  }
  std::string WaitForTitle(const std::string& title, std::chrono::milliseconds limit) override {
    return mutter_.WaitForTitle(pid_, title, limit);
  }
  void ClickSlider(int channel, SliderSide side) override {
    mutter_.ClickSlider(pid_, channel, side);
  }
  void AskToClose() override { mutter_.AskToClose(pid_); }

 private:
  MutterWindowDriver mutter_;
  pid_t pid_ = 0;
};

// An X11 window under mutter --x11.
class X11Window : public SessionWindow {
 public:
  bool WaitShown(pid_t pid, std::chrono::milliseconds limit) override {
    window_ = x_.WaitForWindow(pid, limit);
    return window_ != 0;
  }
  std::string WaitForTitle(const std::string& title, std::chrono::milliseconds limit) override {
    return x_.WaitForTitle(window_, title, limit);
  }
  void ClickSlider(int channel, SliderSide side) override {
    x_.ClickSlider(window_, channel, side);
  }
  void AskToClose() override { x_.AskToClose(window_); }

 private:
  drive::XDriver x_;
  drive::XWindowId window_ = 0;
};

enum class Action { Adjust, ApplyRamp, Reset, Window };

struct Case {
  const char* name;
  Action action;
  unsigned before;  // the night light while the program runs
  unsigned after;   // the night light it changes to afterwards
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

const test::Percents kAdjusted{20, -10, 5};
const std::vector<std::pair<int, SliderSide>> kClicks{
    {0, SliderSide::Right}, {0, SliderSide::Right}, {1, SliderSide::Left}, {2, SliderSide::Right}};

class ProgramUnderNightLight : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    wayland_ = GnomeSession::OnWayland();
    crtcs_ = display_.ActiveCrtcs();
    ASSERT_FALSE(crtcs_.empty()) << "Mutter lists no CRTC that shows a mode";
    Reset();
    // Each output's acceptance profile as its default: a calibration of its own. Each run's
    // profiles are new to colord, which may not have let go of the last run's yet.
    const std::string test = std::string(GetParam().name) + "-" + std::to_string(getpid());
    for (std::size_t i = 0; i < crtcs_.size(); ++i) {
      bases_.push_back(test::ScatteredRamp(static_cast<std::uint32_t>(7 + i)));
      std::vector<std::uint16_t> words;
      for (const std::int16_t w : bases_[i].words) {
        words.push_back(std::bit_cast<std::uint16_t>(w));
      }
      session_.InstallDefault(crtcs_[i].connector,
                              TestProfile(words, 256, "acceptance profile of " + test),
                              "test-acceptance-" + std::to_string(i) + "-" + test + ".icc");
    }
    ExpectEveryCrtc(bases_, 6500, "the acceptance profile");
  }

  void TearDown() override { Reset(); }

  void Reset() {
    session_.ResetProfiles();
    for (const MutterCrtc& crtc : crtcs_) {
      display_.SetGamma(crtc.id, xtest::IdentityWords());
    }
  }

  // Waits for every CRTC to hold Mutter's rendering of its calibration at `kelvin`.
  void ExpectEveryCrtc(const std::vector<GammaRamp>& calibrations, unsigned kelvin,
                       const std::string& what) {
    for (std::size_t i = 0; i < crtcs_.size(); ++i) {
      const xtest::ServerWords want = Rendering(calibrations[i], kelvin);
      EXPECT_EQ(display_.WaitForGamma(crtcs_[i].id, want), want)
          << crtcs_[i].connector << ": " << what << " at " << kelvin << " K";
    }
  }

  // How the session starts the program: on Wayland without an X display, as GNOME does without
  // Xwayland, and without Qt's own window decoration, so that the window's buffer is the layout.
  [[nodiscard]] ProgramProcess::Environment WindowEnvironment() const {
    if (!wayland_) {
      return {};
    }
    return {{"DISPLAY", std::nullopt}, {"QT_WAYLAND_DISABLE_WINDOWDECORATION", "1"}};
  }

  [[nodiscard]] Finished Run(const std::vector<std::string>& arguments) const {
    std::vector<std::string> argv;
    if (wayland_) {
      argv = {"env", "-u", "DISPLAY"};
    }
    argv.push_back(drive::ProgramPath());
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return drive::RunCaptured(argv);
  }

  [[nodiscard]] std::unique_ptr<SessionWindow> NewWindowDriver() const {
    if (wayland_) {
      return std::make_unique<WaylandWindow>();
    }
    return std::make_unique<X11Window>();
  }

  // The calibration each output should get from `action`, the command line's run by it.
  std::vector<GammaRamp> RunCommandLine(Action action, unsigned kelvin);
  // The window's: clicked while the night light is at `kelvin`, then closed after `round`.
  void RunWindow(unsigned kelvin, const std::function<void()>& round);

  bool wayland_ = false;
  GnomeSession session_;
  MutterDisplayConfig display_;
  std::vector<MutterCrtc> crtcs_;
  std::vector<GammaRamp> bases_;  // the acceptance profiles' calibrations, of crtcs_
};

std::vector<GammaRamp> ProgramUnderNightLight::RunCommandLine(Action action, unsigned kelvin) {
  GammaRamp calibration;
  Finished run;
  const drive::TempDirectory folder;
  if (action == Action::Adjust) {
    // From the identity: no file, no mc.ms beside the program.
    calibration = test::ExpectedRamp(test::LinearRamp(), kAdjusted);
    run = Run({"--adjust", std::to_string(kAdjusted[0]) + "," + std::to_string(kAdjusted[1]) + "," +
                               std::to_string(kAdjusted[2])});
  } else if (action == Action::ApplyRamp) {
    calibration = test::ExpectedRamp(test::ScatteredRamp(11), {0, 0, 0});
    const std::string file = folder.Path() + "/ramp.ms";
    std::ofstream(file, std::ios::binary) << FormatRampText(calibration);
    run = Run({"--apply-ramp", file});
  } else {
    calibration = test::LinearRamp();
    run = Run({"--reset"});
  }
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<GammaRamp> calibrations(crtcs_.size(), calibration);
  ExpectEveryCrtc(calibrations, kelvin, "the program's calibration");
  // What is saved is the calibration, not the night light's tint on it.
  const Finished saved = Run({"--save-ramp", "-"});
  EXPECT_EQ(saved.status, 0) << saved.err;
  EXPECT_EQ(saved.out, FormatRampText(calibration)) << "at " << kelvin << " K";
  return calibrations;
}

void ProgramUnderNightLight::RunWindow(unsigned kelvin, const std::function<void()>& round) {
  const std::unique_ptr<SessionWindow> window = NewWindowDriver();
  ProgramProcess program(WindowEnvironment());
  ASSERT_TRUE(window->WaitShown(program.Pid(), 30s)) << "no window; stderr: " << program.Stderr();
  const std::string plain(layout::kWindow.title);
  EXPECT_EQ(window->WaitForTitle(plain, 10s), plain);
  test::Percents percents{};
  for (const auto& [channel, side] : kClicks) {
    window->ClickSlider(channel, side);
    percents[static_cast<std::size_t>(channel)] += side == SliderSide::Right ? 1 : -1;
    std::vector<GammaRamp> calibrations;
    for (const GammaRamp& base : bases_) {
      calibrations.push_back(test::ExpectedRamp(base, percents));
    }
    ExpectEveryCrtc(calibrations, kelvin, "after a click on channel " + std::to_string(channel));
  }
  round();
  // Mutter's own re-rendering is nobody's refusal.
  EXPECT_EQ(window->WaitForTitle(plain, 1s), plain);
  window->AskToClose();
  EXPECT_EQ(program.WaitForExit(20s), 0);
  EXPECT_THAT(program.Stderr(), ::testing::Not(::testing::HasSubstr("Sanitizer")));
}

// The round trip: the night light at `before` while the program runs, then at `after`, then off;
// Mutter re-renders the program's calibration each time.
TEST_P(ProgramUnderNightLight, EveryCrtcHoldsMuttersRenderingOfTheProgramsCalibration) {
  const Case& c = GetParam();
  session_.SetTemperature(c.before);
  ExpectEveryCrtc(bases_, c.before, "the acceptance profile");
  std::vector<GammaRamp> calibrations;
  const auto round = [&] {
    session_.SetTemperature(c.after);
    ExpectEveryCrtc(calibrations, c.after, "after the night light's change");
    session_.SetTemperature(6500);
    ExpectEveryCrtc(calibrations, 6500, "with the night light off");
  };
  if (c.action == Action::Window) {
    test::Percents percents{};
    for (const auto& [channel, side] : kClicks) {
      percents[static_cast<std::size_t>(channel)] += side == SliderSide::Right ? 1 : -1;
    }
    for (const GammaRamp& base : bases_) {
      calibrations.push_back(test::ExpectedRamp(base, percents));
    }
    RunWindow(c.before, round);
  } else {
    calibrations = RunCommandLine(c.action, c.before);
    round();
  }
}

INSTANTIATE_TEST_SUITE_P(
    CommandLineAndWindow, ProgramUnderNightLight,
    ::testing::Values(
        Case{"AdjustThenTheNightLightComesOn", Action::Adjust, 6500, 4000},
        Case{"ApplyRampUnderTheNightLightWhichThenGoesOff", Action::ApplyRamp, 4500, 6500},
        Case{"ResetUnderTheNightLightWhichThenDeepens", Action::Reset, 5000, 3000},
        Case{"TheWindowUnderTheNightLightWhichThenChanges", Action::Window, 5500, 3500}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace dca::gnome
