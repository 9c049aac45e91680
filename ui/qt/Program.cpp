#include "ui/qt/Program.hpp"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstddef>
#include <cstdio>
#include <expected>
#include <initializer_list>
#include <memory>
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
#include "ui/qt/AdjusterWindow.hpp"
#include "ui/qt/Images.hpp"
#include "ui/qt/Program_internal.hpp"
#include "ui/qt/QtMessageBox.hpp"
#include "ui/qt/QtShell.hpp"
#include "ui/qt/WindowPlatform.hpp"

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

// The names and icon the desktop shows for the program.
void NameTheApplication() {
  const QString programName =
      QString::fromUtf8(kProgramName.data(), static_cast<qsizetype>(kProgramName.size()));
  QApplication::setApplicationName(programName);
  QApplication::setDesktopFileName(programName);
  QApplication::setWindowIcon(QIcon(ImagePixmap(layout::kWindow.icon)));
}

}  // namespace

int RunAdjuster(int argc, char** argv) {
  return RunAdjusterThen(argc, argv, {});
}

int RunAdjusterThen(int argc, char** argv, const std::function<void(QWidget&)>& afterShow) {
  // Qt would abort with a terse message; say plainly what is missing instead.
  const std::expected<std::string, std::string> platforms = WindowPlatforms();
  if (!platforms) {
    Tell({platforms.error()});
    return 1;
  }
  qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(*platforms));
  QApplication app(argc, argv);
  QTranslator qtTexts;
  LoadQtTexts(qtTexts);
  NameTheApplication();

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
