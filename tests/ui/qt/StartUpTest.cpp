// The window as the program starts it: its own application set-up and real services, driven from
// inside the start-up once the window is shown.
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "app/Texts.hpp"
#include "tests/ui/qt/WindowHarness.hpp"
#include "ui/qt/Program_internal.hpp"

namespace dca::qttest {

class StartUpTest : public QObject {
  Q_OBJECT

 public:
  explicit StartUpTest(qt::AdjusterWindow* window) : window_(window) {}

 private:
  qt::AdjusterWindow* window_;

 private slots:
  void initTestCase() {
    QVERIFY2(window_ != nullptr, "the start-up showed no adjuster window");
    QVERIFY(QTest::qWaitForWindowExposed(window_));
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_));
  }

  // Qt's own button text must be Chinese like the window's, whatever the locale the test runs in.
  void messageBoxButtonReadsChinese() {
    std::filesystem::remove(RampFileBesideTest());
    BoxCloser closer(window_);
    auto* restore = qobject_cast<QPushButton*>(window_->Control(layout::Id::RestoreButton));
    QVERIFY(restore != nullptr);
    QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {},
                      restore->mapTo(window_, restore->rect().center()));
    QTRY_COMPARE(closer.Seen().size(), std::size_t{1});
    const SeenBox& box = closer.Seen().front();
    QCOMPARE(box.text, QString::fromUtf8(texts::kRampFileMissing.data(),
                                         static_cast<qsizetype>(texts::kRampFileMissing.size())));
    QCOMPARE(box.buttons, qsizetype{1});
    QCOMPARE(box.okText, QStringLiteral("确定"));
  }
};

}  // namespace dca::qttest

int main(int argc, char** argv) {
  if (!dca::xtest::PrepareQtEnvironment()) {
    return 1;
  }
  // Where the test runs in no Chinese locale, the Chinese button text can only come from the
  // start-up's own choice.
  qputenv("LANG", "C.UTF-8");
  qunsetenv("LANGUAGE");
  qunsetenv("LC_ALL");
  qunsetenv("LC_MESSAGES");
  int status = 1;
  const int loop = dca::qt::RunAdjusterThen(argc, argv, [&](QWidget& shown) {
    dca::qttest::StartUpTest test(dynamic_cast<dca::qt::AdjusterWindow*>(&shown));
    status = QTest::qExec(&test, argc, argv);
    // The event loop the start-up enters next ends at once with the test's verdict.
    QTimer::singleShot(0, [] { QApplication::quit(); });
  });
  return loop == 0 ? status : 1;
}

#include "StartUpTest.moc"
