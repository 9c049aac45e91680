/*
 * Runs the Qt shell and message box for real and observes them from outside. The shell test puts a
 * script named xdg-open first in PATH and talks to it through files: `release` lets it go, `args`
 * and `done` tell what it saw. The message box call blocks, so a timer started beforehand inspects
 * the box from within the box's own event loop and clicks it away.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "ui/qt/QtMessageBox.hpp"
#include "ui/qt/QtShell.hpp"

namespace dca::qt {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Waits up to 800 * 50 ms = 40 s, longer than the script's own 600 * 0.05 s = 30 s, so its
// "timeout" answer is still read. A file can exist before its text is written, hence the check for
// content.
bool WaitForFile(const fs::path& path) {
  for (int i = 0; i < 800; ++i) {
    if (fs::exists(path) && !ReadAll(path).empty()) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// A stand-in xdg-open first in PATH records its arguments, then waits until the test lets it go:
// had the shell waited for it, it would have timed out first.
TEST(QtShell, HandsTheAddressToXdgOpenWithoutWaitingForIt) {
  // The array starts zeroed and the copy stops one short of its size, so the template stays
  // null-terminated for mkdtemp, which fills in the X's in place.
  std::array<char, 64> name{};
  (fs::temp_directory_path() / "dca-shell-XXXXXX").string().copy(name.data(), name.size() - 1);
  ASSERT_NE(mkdtemp(name.data()), nullptr);
  const fs::path dir = name.data();
  {
    std::ofstream script(dir / "xdg-open");
    // The script records its argument count and arguments before it waits and writes `done` last,
    // so once `done` has text `args` is complete.
    script << "#!/bin/sh\n"
           << "printf '%s\\n' \"$#\" \"$@\" > '" << (dir / "args").string() << ".tmp'\n"
           << "mv '" << (dir / "args").string() << ".tmp' '" << (dir / "args").string() << "'\n"
           << "i=0\n"
           << "while [ ! -e '" << (dir / "release").string() << "' ] && [ $i -lt 600 ]; do\n"
           << "  sleep 0.05; i=$((i + 1))\n"
           << "done\n"
           << "if [ -e '" << (dir / "release").string()
           << "' ]; then r=released; else r=timeout; fi\n"
           << "echo $r > '" << (dir / "done").string() << "'\n";
  }
  fs::permissions(dir / "xdg-open", fs::perms::owner_all);
  const std::string path = dir.string() + ":" + std::getenv("PATH");
  setenv("PATH", path.c_str(), 1);

  QtShell shell;
  EXPECT_FALSE(shell.OpenWebAddress(0, "not a web address"));
  const bool started = shell.OpenWebAddress(0, "https://example.org");
  // Created after the call has returned. A call that waited for the script would have sat out its
  // 30 s, and `done` would say "timeout".
  std::ofstream(dir / "release") << "go\n";

  EXPECT_TRUE(started);
  ASSERT_TRUE(WaitForFile(dir / "done"));
  EXPECT_EQ(ReadAll(dir / "done"), "released\n");
  // A count of 1 and the address: it arrives as a single argument, and the refused text left no
  // trace here.
  EXPECT_EQ(ReadAll(dir / "args"), "1\nhttps://example.org\n");
  fs::remove_all(dir);
}

TEST(QtMessageBox, ShowsAModalWarningWithOneOkButtonAndWaitsForIt) {
  QWidget owner;
  owner.resize(200, 100);
  owner.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));

  struct Seen {
    bool found = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    qsizetype buttons = 0;
    bool okButton = false;
    bool appModal = false;
    bool ownedByWindow = false;
  } seen;
  bool returned = false;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // The box may not be up yet; the timer simply tries again 20 ms later.
    if (box == nullptr || !box->isVisible()) {
      return;
    }
    poll.stop();
    seen.found = true;
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.icon = box->icon();
    seen.buttons = box->buttons().size();
    seen.okButton = box->button(QMessageBox::Ok) != nullptr;
    seen.appModal = box->windowModality() == Qt::ApplicationModal;
    seen.ownedByWindow = box->parentWidget() == &owner;
    // Still open: the call has not returned while the box is up.
    EXPECT_FALSE(returned);
    // The click ends the box's event loop and so lets ShowWarning return; without it the test
    // would hang there.
    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
  });
  poll.start();

  QtMessageBox messageBox;
  messageBox.ShowWarning(static_cast<NativeWindow>(owner.winId()), "提示",
                         "未找到配置文件，本次仅恢复到默认的状态！");
  returned = true;

  ASSERT_TRUE(seen.found);
  EXPECT_EQ(seen.title, QString::fromUtf8("提示"));
  EXPECT_EQ(seen.text, QString::fromUtf8("未找到配置文件，本次仅恢复到默认的状态！"));
  EXPECT_EQ(seen.icon, QMessageBox::Warning);
  EXPECT_EQ(seen.buttons, 1);
  EXPECT_TRUE(seen.okButton);
  EXPECT_TRUE(seen.appModal);
  EXPECT_TRUE(seen.ownedByWindow);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
}  // namespace dca::qt
