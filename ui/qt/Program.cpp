#include "ui/qt/Program.hpp"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>

#include "app/AdjusterController.hpp"
#include "app/CommandLine.hpp"
#include "app/StandardErrorLog.hpp"
#include "app/Texts.hpp"
#include "platform/linux/LinuxDisplayGamma.hpp"
#include "platform/linux/posix/PosixProcess.hpp"
#include "platform/linux/posix/PosixProgramFiles.hpp"
#include "platform/linux/posix/PosixStandardStreams.hpp"
#include "platform/linux/x11/XRandRGamma.hpp"
#include "ui/qt/AdjusterWindow.hpp"
#include "ui/qt/Images.hpp"
#include "ui/qt/QtMessageBox.hpp"
#include "ui/qt/QtShell.hpp"

namespace dca::qt {
namespace {

constexpr std::string_view kProgramName = texts::kProgramName;

// One line on standard error, named like the command line's messages.
void Tell(std::initializer_list<std::string_view> parts) {
  std::string message;
  for (const std::string_view part : parts) {
    message += part;
  }
  std::fputs(ProgramMessageLine(message).c_str(), stderr);
}

// Qt would abort with a terse message; say plainly what is missing instead.
bool XDisplayAvailable() {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') {
    Tell({texts::kNoXDisplay});
    return false;
  }
  if (!x11::CanOpenDisplay(name)) {
    Tell({texts::kCannotOpenXDisplay, texts::kPathOpen, name, texts::kPathClose, texts::kFullStop});
    return false;
  }
  return true;
}

// Qt draws a few texts itself, such as the message box's button; the window speaks Chinese only,
// so those follow it whatever the user's locale. Without Debian's qt6-translations-l10n they stay
// English, which is worth a note but no reason to refuse to start.
void LoadQtTexts(QTranslator& translator) {
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  if (translator.load(QStringLiteral("qtbase_zh_CN"), folder)) {
    QApplication::installTranslator(&translator);
    return;
  }
  const QByteArray where = folder.toUtf8();
  Tell({texts::kQtTextsMissing,
        std::string_view(where.constData(), static_cast<std::size_t>(where.size())),
        texts::kQtTextsMissingEnd});
}

}  // namespace

int RunAdjuster(int argc, char** argv, const std::function<void(QWidget&)>& afterShow) {
  const bool waylandSession = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
  if (!waylandSession) {
    if (!XDisplayAvailable()) {
      return 1;
    }
    // The window must live on the X display whose gamma the program changes.
    qputenv("QT_QPA_PLATFORM", "xcb");
  } else if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
    // The gamma goes through the compositor whatever the window runs on: natively when Qt's
    // Wayland platform is installed, else under Xwayland.
    qputenv("QT_QPA_PLATFORM", "wayland;xcb");
  }
  QApplication app(argc, argv);
  QTranslator qtTexts;
  LoadQtTexts(qtTexts);
  const QString programName =
      QString::fromUtf8(kProgramName.data(), static_cast<qsizetype>(kProgramName.size()));
  QApplication::setApplicationName(programName);
  QApplication::setDesktopFileName(programName);
  QApplication::setWindowIcon(QIcon(ImagePixmap(layout::kWindow.icon)));

  posix::PosixStandardStreams streams;
  StandardErrorLog log(streams);
  const std::unique_ptr<DisplayGammaService> display = linux_gamma::MakeDisplayGamma(log);
  QtShell shell;
  QtMessageBox messageBox;
  posix::PosixProgramFiles files;
  posix::PosixProcess process;
  AdjusterWindow window(AdjusterServices{*display, shell, messageBox, files, process, log});
  window.show();
  if (afterShow) {
    afterShow(window);
  }
  return QApplication::exec();
}

}  // namespace dca::qt
