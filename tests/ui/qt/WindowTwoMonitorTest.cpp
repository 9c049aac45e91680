/*
 * Checks that moving a slider adjusts two monitors at once, each from the ramp it held before the
 * window opened. init gives the monitors different ramps, so a ramp computed for one and sent to
 * both would fail. The window is then driven by clicks, and the ramps are read back from the X
 * server.
 */
#include <QApplication>
#include <QTest>
#include <filesystem>

#include "tests/support/ControllerState.hpp"
#include "tests/ui/qt/WindowHarness.hpp"

namespace dca::qttest {

// Runs with two monitors switched on (tools/with-xorg.sh --second-monitor).
class WindowTwoMonitorTest : public QObject {
  Q_OBJECT

 private:
  xtest::ServerGamma server_;
  GammaRamp baseline_ = RampOf(SampleBaseline());

  // Each CRTC holds its own baseline adjusted by `percents`.
  void CheckEachHolds(const test::Percents& percents) {
    const std::vector<unsigned long> crtcs = server_.DrivingCrtcs();
    QCOMPARE(crtcs.size(), std::size_t{2});
    for (const unsigned long crtc : crtcs) {
      const GammaRamp own = crtc == server_.PrimaryCrtc() ? baseline_ : IdentityRamp();
      QVERIFY2(server_.Read(crtc) == xtest::ToServerWords(test::ExpectedRamp(own, percents)),
               qPrintable(QStringLiteral("CRTC %1 missed its ramp").arg(crtc)));
    }
  }

 private slots:
  void init() {
    std::filesystem::remove(RampFileBesideTest());
    // Must come before the write below, which it would otherwise undo; it also leaves the second
    // monitor at identity.
    server_.ResetToIdentity();
    const std::vector<unsigned long> crtcs = server_.DrivingCrtcs();
    QVERIFY2(crtcs.size() == 2, "needs two monitors: run under with-xorg.sh --second-monitor");
    // The primary output's CRTC holds the sample baseline, the other the identity ramp.
    server_.Write(server_.PrimaryCrtc(), SampleBaseline());
  }
  void cleanup() { server_.ResetToIdentity(); }

  void eachMonitorIsAdjustedFromItsOwnBaseline() {
    Window w;
    // Output 0 must be the primary monitor, the one holding the sample ramp.
    QCOMPARE(StateOf(w.View().Controller()).outputs.at(0).baseRamp, baseline_);
    QScrollBar* red = w.Slider(0);
    QScrollBar* blue = w.Slider(2);
    w.Click(red, SubControlCentre(red, QStyle::SC_ScrollBarAddLine));
    CheckEachHolds({1, 0, 0});
    // A click on the track also moves by one, so blue goes from 0 to -1 while red stays at 1.
    w.Click(blue, SubControlCentre(blue, QStyle::SC_ScrollBarSubPage));
    CheckEachHolds({1, 0, -1});

    // Set up before the click, so that it is there when restoring opens its box.
    BoxCloser boxes(&w.View());
    w.Click(w.Button(layout::Id::RestoreButton), QPoint(5, 5));
    QCOMPARE(boxes.Seen().size(), std::size_t{1});
    // Zero percents mean each monitor's own starting ramp, not identity on both.
    CheckEachHolds({0, 0, 0});
  }
};

}  // namespace dca::qttest

int main(int argc, char** argv) {
  return dca::qttest::RunOnTheServer<dca::qttest::WindowTwoMonitorTest>(argc, argv);
}

#include "WindowTwoMonitorTest.moc"
