#include <QApplication>
#include <QTest>
#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "app/Texts.hpp"
#include "tests/support/ControllerState.hpp"
#include "tests/ui/qt/WindowHarness.hpp"

namespace dca::qttest {
namespace {

// A ramp of its own for each CRTC: dimmer by `seed` and tinted differently per channel.
xtest::ServerWords OwnBaseline(unsigned seed) {
  xtest::ServerWords words{};
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::size_t level = i % 256;
    const std::size_t channel = i / 256;
    const std::size_t top = 95 - 7 * seed - (seed + channel * 3) % 5;
    words[i] = static_cast<std::uint16_t>(level * 257 * top / 100);
  }
  return words;
}

// The outputs the tests switch on and off themselves, beyond the three of the server.
constexpr const char* kFourthOutput = "DUMMY3";
constexpr const char* kLeftOfIt = "DUMMY2";

bool RunXrandr(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{"xrandr"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return xtest::RunProgram(argv) == 0;
}

// The three the server starts with, left to right, the first one primary.
constexpr std::array<const char*, 3> kStartOutputs{"DUMMY0", "DUMMY1", "DUMMY2"};
// The one the tests switch off and on again.
constexpr const char* kReturning = "DUMMY1";

// The three back as the server started them, where a test switched some off or moved them.
void PutTheThreeBack() {
  const char* left = nullptr;
  for (const char* output : kStartOutputs) {
    std::vector<std::string> arguments{"--output", output, "--mode", "1024x768"};
    if (left == nullptr) {
      arguments.insert(arguments.end(), {"--pos", "0x0", "--primary"});
    } else {
      arguments.insert(arguments.end(), {"--right-of", left});
    }
    RunXrandr(arguments);
    left = output;
  }
}

// As a user plugging in a monitor: the fourth output starts driving a display.
bool SwitchOnFourth() {
  // The mode stays on the output once added, and adding it again fails: only the switch counts.
  static_cast<void>(RunXrandr({"--addmode", kFourthOutput, "1024x768"}));
  return RunXrandr({"--output", kFourthOutput, "--mode", "1024x768", "--right-of", kLeftOfIt});
}

QString Title() {
  return QString::fromUtf8(layout::kWindow.title.data(),
                           static_cast<qsizetype>(layout::kWindow.title.size()));
}

std::vector<unsigned long> Sorted(std::vector<unsigned long> crtcs) {
  std::sort(crtcs.begin(), crtcs.end());
  return crtcs;
}

}  // namespace

// Runs with three monitors switched on (tools/with-xorg.sh --monitors 3), each CRTC holding a
// different ramp before the window opens.
class WindowSeveralMonitorsTest : public QObject {
  Q_OBJECT

 private:
  xtest::ServerGamma server_;
  std::map<unsigned long, GammaRamp> baselines_;

  // Every CRTC in `crtcs` holds its own baseline adjusted by `percents`, bit for bit.
  [[nodiscard]] bool EachHolds(const std::vector<unsigned long>& crtcs,
                               const test::Percents& percents) const {
    return std::all_of(crtcs.begin(), crtcs.end(), [&](unsigned long crtc) {
      return server_.Read(crtc) ==
             xtest::ToServerWords(test::ExpectedRamp(baselines_.at(crtc), percents));
    });
  }

  void CheckEachHolds(const test::Percents& percents) {
    for (const unsigned long crtc : server_.DrivingCrtcs()) {
      QVERIFY2(EachHolds({crtc}, percents),
               qPrintable(QStringLiteral("CRTC %1 does not hold its own ramp for (%2, %3, %4)")
                              .arg(crtc)
                              .arg(percents[0])
                              .arg(percents[1])
                              .arg(percents[2])));
    }
  }

  // The CRTC that drives the controller's output `place`, by the name the controller knows it by.
  [[nodiscard]] unsigned long CrtcOfState(Window& w, std::size_t place) const {
    return server_.CrtcOf(StateOf(w.View().Controller()).outputs.at(place).name);
  }

  static void ClickAddLine(Window& w, int slider) {
    w.Click(w.Slider(slider), SubControlCentre(w.Slider(slider), QStyle::SC_ScrollBarAddLine));
  }
  static void ClickSubPage(Window& w, int slider) {
    w.Click(w.Slider(slider), SubControlCentre(w.Slider(slider), QStyle::SC_ScrollBarSubPage));
  }

 private slots:
  void init() {
    std::filesystem::remove(RampFileBesideTest());
    RunXrandr({"--output", kFourthOutput, "--off"});
    const std::vector<unsigned long> driving = server_.DrivingCrtcs();
    QVERIFY2(driving.size() == 3, "needs three monitors: run under with-xorg.sh --monitors 3");
    // Every CRTC, idle ones included, gets a ramp of its own: a CRTC that starts driving an
    // output later brings its ramp with it.
    baselines_.clear();
    unsigned seed = 0;
    for (const unsigned long crtc : server_.AllCrtcs()) {
      const xtest::ServerWords words = OwnBaseline(seed++ % 9);
      server_.Write(crtc, words);
      baselines_[crtc] = RampOf(words);
    }
  }
  void cleanup() {
    RunXrandr({"--output", kFourthOutput, "--off"});
    PutTheThreeBack();
    server_.ResetToIdentity();
  }

  // Switches `output` off or on (in its preferred mode) and waits for the window to have
  // `outputs` outputs.
  static bool Switch(Window& w, const char* output, bool on, std::size_t outputs) {
    if (!RunXrandr({"--output", output, on ? "--auto" : "--off"})) {
      return false;
    }
    return QTest::qWaitFor([&] { return StateOf(w.View().Controller()).outputs.size() == outputs; },
                           5000);
  }

  // Waits for every driving CRTC to hold its own baseline adjusted by `percents`.
  [[nodiscard]] bool SoonEachHolds(const test::Percents& percents) const {
    return QTest::qWaitFor([&] { return EachHolds(server_.DrivingCrtcs(), percents); }, 5000);
  }

  void eachMonitorGetsItsOwnAdjustedRamp() {
    Window w;
    const std::vector<unsigned long> driving = server_.DrivingCrtcs();
    QCOMPARE(StateOf(w.View().Controller()).outputs.size(), std::size_t{3});
    QCOMPARE(CrtcOfState(w, 0), server_.PrimaryCrtc());
    CheckEachHolds({0, 0, 0});  // startup wrote nothing

    ClickAddLine(w, 0);
    CheckEachHolds({1, 0, 0});
    ClickSubPage(w, 1);
    CheckEachHolds({1, -1, 0});
    ClickAddLine(w, 2);
    CheckEachHolds({1, -1, 1});

    // Restore without the file: each monitor gets its own baseline back.
    BoxCloser boxes(&w.View());
    w.Click(w.Button(layout::Id::RestoreButton), QPoint(5, 5));
    QCOMPARE(boxes.Seen().size(), std::size_t{1});
    CheckEachHolds({0, 0, 0});
    QCOMPARE(w.View().windowTitle(), Title());
  }

  void theRampFileBecomesEveryMonitorsBaseline() {
    const GammaRamp fileRamp = RampOf(OwnBaseline(4));
    {
      std::ofstream file(RampFileBesideTest(), std::ios::binary);
      file << test::RampFileText(fileRamp);
    }
    Window w;
    ClickSubPage(w, 2);
    BoxCloser boxes(&w.View());
    w.Click(w.Button(layout::Id::RestoreButton), QPoint(5, 5));
    QVERIFY(boxes.Seen().empty());
    for (const unsigned long crtc : server_.DrivingCrtcs()) {
      baselines_[crtc] = fileRamp;
    }
    CheckEachHolds({0, 0, 0});
    ClickAddLine(w, 1);
    CheckEachHolds({0, 1, 0});
  }

  void aMonitorSwitchedOnGetsTheCurrentAdjustmentAtOnce() {
    Window w;
    ClickAddLine(w, 0);
    ClickSubPage(w, 2);
    const std::vector<unsigned long> before = Sorted(server_.DrivingCrtcs());

    QVERIFY(SwitchOnFourth());
    const std::vector<unsigned long> after = Sorted(server_.DrivingCrtcs());
    QCOMPARE(after.size(), std::size_t{4});
    std::vector<unsigned long> added;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                        std::back_inserter(added));
    QCOMPARE(added.size(), std::size_t{1});

    // No slider moves: the window's event loop alone must bring the new CRTC its ramp.
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                   return EachHolds(added, {1, 0, -1});
                 },
                 200),
             "the monitor switched on did not get the current adjustment within 200 ms");
    CheckEachHolds({1, 0, -1});
    QCOMPARE(StateOf(w.View().Controller()).outputs.size(), std::size_t{4});

    ClickAddLine(w, 1);
    CheckEachHolds({1, 1, -1});
  }

  // Another client overwrites every ramp, then one monitor's mode changes, as a driver that resets
  // gamma on a mode set would leave it: all get their current ramps back, with no slider move.
  void aModeChangeBringsTheCurrentRampsBack() {
    Window w;
    ClickSubPage(w, 0);
    ClickSubPage(w, 1);
    const std::vector<unsigned long> driving = server_.DrivingCrtcs();
    for (const unsigned long crtc : driving) {
      server_.Write(crtc, xtest::IdentityWords());
    }
    QVERIFY(!EachHolds(driving, {-1, -1, 0}));

    static_cast<void>(RunXrandr({"--addmode", kLeftOfIt, "800x600"}));  // may be there already
    QVERIFY(RunXrandr({"--output", kLeftOfIt, "--mode", "800x600"}));
    const bool back = QTest::qWaitFor([&] { return EachHolds(driving, {-1, -1, 0}); }, 5000);
    QVERIFY(RunXrandr({"--output", kLeftOfIt, "--mode", "1024x768"}));
    QVERIFY2(back, "the ramps did not come back after the mode change");
    CheckEachHolds({-1, -1, 0});
  }

  // A monitor switched off and on again comes back on the CRTC that still holds the program's
  // ramp: it must get its own baseline adjusted, not the adjustment applied twice.
  void aMonitorSwitchedOffAndOnTwiceKeepsItsOwnBaseline() {
    Window w;
    for (int i = 0; i < 3; ++i) {
      ClickAddLine(w, 0);
    }
    CheckEachHolds({3, 0, 0});
    for (int round = 1; round <= 2; ++round) {
      QVERIFY2(Switch(w, kReturning, false, 2), "the monitor switched off was never dropped");
      CheckEachHolds({3, 0, 0});
      QVERIFY2(Switch(w, kReturning, true, 3), "the monitor switched on was never taken");
      QVERIFY2(SoonEachHolds({3, 0, 0}),
               qPrintable(QStringLiteral("round %1: the returning monitor does not hold its own "
                                         "baseline adjusted by +3 red")
                              .arg(round)));
      CheckEachHolds({3, 0, 0});
      ClickSubPage(w, 2);
      CheckEachHolds({3, 0, -1});
      ClickAddLine(w, 2);
      CheckEachHolds({3, 0, 0});
    }
    QCOMPARE(w.View().windowTitle(), Title());
  }

  // Another client sets the ramp of the returning monitor's CRTC while it is off: that ramp is
  // its baseline from then on.
  void anotherClientsRampOnTheReturningMonitorBecomesItsBaseline() {
    Window w;
    ClickAddLine(w, 0);
    ClickSubPage(w, 1);
    const unsigned long crtc = server_.CrtcOf(kReturning);
    QVERIFY(crtc != 0);
    QVERIFY2(Switch(w, kReturning, false, 2), "the monitor switched off was never dropped");
    const xtest::ServerWords others = OwnBaseline(8);
    server_.Write(crtc, others);
    baselines_[crtc] = RampOf(others);

    QVERIFY2(Switch(w, kReturning, true, 3), "the monitor switched on was never taken");
    QCOMPARE(server_.CrtcOf(kReturning), crtc);
    QVERIFY2(SoonEachHolds({1, -1, 0}), "the other client's ramp was not taken as the baseline");
    ClickAddLine(w, 2);
    CheckEachHolds({1, -1, 1});
  }

  // With every monitor off when the window opens, the first one switched on gets the sliders'
  // adjustment at once, without a slider move.
  void withEveryMonitorOffTheFirstSwitchedOnGetsTheAdjustmentAtOnce() {
    for (const char* output : kStartOutputs) {
      QVERIFY(RunXrandr({"--output", output, "--off"}));
    }
    QVERIFY(server_.DrivingCrtcs().empty());
    Window w;
    QVERIFY(StateOf(w.View().Controller()).screen != nullptr);
    QVERIFY(StateOf(w.View().Controller()).outputs.empty());
    QCOMPARE(w.View().windowTitle(), Title());
    ClickSubPage(w, 0);
    ClickAddLine(w, 1);
    QCOMPARE(w.RampWrites(), 0);
    // No monitor took the ramp, which the title says until one does.
    QCOMPARE(w.View().windowTitle(),
             Title() + QString::fromUtf8(texts::kRampRefusedNotice.data(),
                                         static_cast<qsizetype>(texts::kRampRefusedNotice.size())));

    QVERIFY(RunXrandr({"--output", kReturning, "--auto"}));
    QVERIFY2(SoonEachHolds({-1, 1, 0}),
             "the monitor switched on did not get the current adjustment");
    QCOMPARE(server_.DrivingCrtcs().size(), std::size_t{1});
    QCOMPARE(w.View().windowTitle(), Title());
    ClickAddLine(w, 2);
    CheckEachHolds({-1, 1, 1});
    QCOMPARE(w.View().windowTitle(), Title());
  }

  void aMonitorSwitchedOffCausesNoErrorAndTheRestKeepWorking() {
    QVERIFY(SwitchOnFourth());
    Window w;
    QCOMPARE(StateOf(w.View().Controller()).outputs.size(), std::size_t{4});
    ClickAddLine(w, 2);
    CheckEachHolds({0, 0, 1});

    QVERIFY(RunXrandr({"--output", kFourthOutput, "--off"}));
    QVERIFY2(
        QTest::qWaitFor([&] { return StateOf(w.View().Controller()).outputs.size() == 3; }, 5000),
        "the monitor switched off was never dropped");
    QCOMPARE(w.View().windowTitle(), Title());

    ClickSubPage(w, 0);
    CheckEachHolds({-1, 0, 1});
    QCOMPARE(w.View().windowTitle(), Title());
  }
};

}  // namespace dca::qttest

int main(int argc, char** argv) {
  return dca::qttest::RunOnTheServer<dca::qttest::WindowSeveralMonitorsTest>(argc, argv);
}

#include "WindowSeveralMonitorsTest.moc"
