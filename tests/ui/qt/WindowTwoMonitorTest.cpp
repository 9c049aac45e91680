#include <QApplication>
#include <QTest>
#include <filesystem>

#include "tests/ui/qt/WindowHarness.hpp"

namespace dca::qttest {

// Runs with two monitors switched on (tools/with-xorg.sh --second-monitor).
class WindowTwoMonitorTest : public QObject {
  Q_OBJECT

 private:
  xtest::ServerGamma server_;
  GammaRamp baseline_ = RampOf(SampleBaseline());

  void CheckBothHold(const GammaRamp& ramp) {
    const std::vector<unsigned long> crtcs = server_.DrivingCrtcs();
    QCOMPARE(crtcs.size(), std::size_t{2});
    for (const unsigned long crtc : crtcs) {
      QVERIFY2(server_.Read(crtc) == xtest::ToServerWords(ramp),
               qPrintable(QStringLiteral("CRTC %1 missed a ramp").arg(crtc)));
    }
  }

 private slots:
  void init() {
    std::filesystem::remove(RampFileBesideTest());
    server_.ResetToIdentity();
    const std::vector<unsigned long> crtcs = server_.DrivingCrtcs();
    QVERIFY2(crtcs.size() == 2, "needs two monitors: run under with-xorg.sh --second-monitor");
    // Only the primary output's CRTC holds the baseline; the other must follow it.
    server_.Write(server_.PrimaryCrtc(), SampleBaseline());
  }
  void cleanup() { server_.ResetToIdentity(); }

  void everyRampReachesBothMonitors() {
    Window w;
    QCOMPARE(w.View().Controller().State().baseRamp, baseline_);
    QScrollBar* red = w.Slider(0);
    QScrollBar* blue = w.Slider(2);
    w.Click(red, SubControlCentre(red, QStyle::SC_ScrollBarAddLine));
    CheckBothHold(test::ExpectedRamp(baseline_, {1, 0, 0}));
    w.Click(blue, SubControlCentre(blue, QStyle::SC_ScrollBarSubPage));
    CheckBothHold(test::ExpectedRamp(baseline_, {1, 0, -1}));

    BoxCloser boxes(&w.View());
    w.Click(w.Button(layout::Id::Command1), QPoint(5, 5));
    QCOMPARE(boxes.Seen().size(), std::size_t{1});
    CheckBothHold(baseline_);
  }
};

}  // namespace dca::qttest

int main(int argc, char** argv) {
  if (!dca::xtest::PrepareQtEnvironment()) {
    return 1;
  }
  QApplication app(argc, argv);
  dca::qttest::WindowTwoMonitorTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "WindowTwoMonitorTest.moc"
