#pragma once

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPoint>
#include <QPushButton>
#include <QScrollBar>
#include <QString>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/Layout.hpp"
#include "app/StandardErrorLog.hpp"
#include "core/GammaRamp.hpp"
#include "platform/linux/posix/PosixProgramFiles.hpp"
#include "platform/linux/posix/PosixStandardStreams.hpp"
#include "platform/linux/x11/XRandRGamma.hpp"
#include "tests/support/ExpectedRamp.hpp"
#include "tests/support/behaviour/CountingDisplayGamma.hpp"
#include "tests/support/fakes/EventLog.hpp"
#include "tests/support/fakes/FakeProcess.hpp"
#include "tests/support/fakes/FakeShell.hpp"
#include "tests/support/x11/ServerGamma.hpp"
#include "ui/qt/AdjusterWindow.hpp"
#include "ui/qt/QtMessageBox.hpp"

namespace dca::qttest {

/// A warning box as the test found it on the screen.
struct SeenBox {
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  qsizetype buttons = 0;
  bool hasOk = false;
  bool ownedBy = false;  ///< its parent is the window given to the closer (it is modal to it)
  QString okText;        ///< what its OK button reads
};

/// Watches for application-modal message boxes while alive, records each one and presses its OK
/// button with the mouse.
class BoxCloser {
 public:
  explicit BoxCloser(const QWidget* owner);
  [[nodiscard]] const std::vector<SeenBox>& Seen() const { return seen_; }

 private:
  const QWidget* owner_;
  QTimer poll_;
  std::vector<SeenBox> seen_;
};

/// The real window on the private X server: real XRandR gamma (or `display`, when given), real
/// warning box and ramp file lookup beside the test program; the shell and the process end are
/// recorded.
class Window {
 public:
  explicit Window(DisplayGammaService* display = nullptr);
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window();

  [[nodiscard]] qt::AdjusterWindow& View() { return *window_; }
  [[nodiscard]] QScrollBar* Slider(int index) const;
  [[nodiscard]] QLabel* ChannelLabel(int index) const;
  [[nodiscard]] QWidget* Control(layout::Id id) const { return window_->Control(id); }
  [[nodiscard]] QPushButton* Button(layout::Id id) const;

  /// Real clicks and moves go in through the window system layer of the top-level window.
  void Click(QWidget* widget, QPoint local) const;
  void Press(QWidget* widget, QPoint local) const;
  void Move(QWidget* widget, QPoint local) const;
  void Release(QWidget* widget, QPoint local) const;

  /// Ramp writes since the window was made.
  [[nodiscard]] int RampWrites() const { return counting_.applies; }

  fake::EventLog log;
  fake::FakeShell shell{log};
  fake::FakeProcess process{log};

 private:
  posix::PosixStandardStreams streams_;
  StandardErrorLog errors_{streams_};
  x11::XRandRDisplayGamma display_{errors_};
  behaviour::CountingDisplayGamma counting_;
  qt::QtMessageBox messageBox_;
  posix::PosixProgramFiles files_;
  std::unique_ptr<qt::AdjusterWindow> window_;
};

/// A scroll bar's sub-control as its style lays it out, in the scroll bar's coordinates; throws
/// when the style gives it no room.
[[nodiscard]] QRect SubControlRect(const QScrollBar* bar, QStyle::SubControl part);
/// Centre of a scroll bar's sub-control, in the scroll bar's coordinates.
[[nodiscard]] QPoint SubControlCentre(const QScrollBar* bar, QStyle::SubControl part);

/// A baseline unlike the identity, so that a capture and a copy can be told apart.
[[nodiscard]] xtest::ServerWords SampleBaseline();
[[nodiscard]] GammaRamp RampOf(const xtest::ServerWords& words);

/// mc.ms beside this test program (Qt's own idea of the program's directory).
[[nodiscard]] std::filesystem::path RampFileBesideTest();

/// The channel label as the user should read it: prefix, percent, "%".
[[nodiscard]] QString LabelText(int channel, int percent);

/// Runs the Qt Test object of type `Test` inside one QApplication on the private X server.
template <class Test>
int RunOnTheServer(int argc, char** argv) {
  if (!xtest::PrepareQtEnvironment()) {
    return 1;
  }
  QApplication app(argc, argv);
  Test test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace dca::qttest
