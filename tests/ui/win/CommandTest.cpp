// What only the Win32 window needs beyond the shared behaviour suite: file attributes and the
// working directory of the ramp file lookup, the link's empty part, a failing shell and a failed
// start, clicked with real button and mouse messages.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/AdjusterController.hpp"
#include "app/Layout.hpp"
#include "app/Texts.hpp"
#include "app/WebAddresses.hpp"
#include "core/RampFile.hpp"
#include "platform/win/GdiGamma.hpp"
#include "platform/win/WideText.hpp"
#include "tests/platform/win/WinTestSupport.hpp"
#include "tests/ui/win/WindowFixture.hpp"

namespace dca::wintest {
namespace {

using layout::Id;

class CommandTest : public WindowTest {
 protected:
  void ClickRestore() const { SendMessageW(Hwnd(Id::RestoreButton), BM_CLICK, 0, 0); }

  void ExpectWarning(const MessageBoxCloser& boxes, const std::string& message) const {
    ASSERT_EQ(boxes.Seen().size(), 1u);
    const SeenMessageBox& box = boxes.Seen().front();
    EXPECT_EQ(box.owner, Main());
    EXPECT_FALSE(box.ownerWasEnabled) << "the box must be modal to the window";
    EXPECT_EQ(box.title, win::Utf8ToWide(texts::kWarningTitle));
    EXPECT_EQ(box.text, win::Utf8ToWide(message));
    EXPECT_EQ(box.icon, LoadIconW(nullptr, IDI_EXCLAMATION));
    EXPECT_EQ(box.buttons, 1);
  }

  // A ramp unlike the baseline that the display takes.
  const GammaRamp fileRamp_ = CurveRamp(0.9, 0.8, 0.85, 0.7);
};

// A directory of that name is in the shared behaviour suite; hidden and system files are
// Windows' own.
class NotAnOrdinaryRampFile : public CommandTest, public ::testing::WithParamInterface<DWORD> {};

TEST_P(NotAnOrdinaryRampFile, CountsAsNoRampFile) {
  const std::filesystem::path path = RampFileBesideUs();
  ASSERT_TRUE(WriteBinaryFile(path, test::RampFileText(fileRamp_)));
  ASSERT_NE(SetFileAttributesW(path.c_str(), GetParam()), FALSE);
  {
    const MessageBoxCloser boxes;
    ClickRestore();
    ExpectWarning(boxes, std::string(texts::kRampFileMissing));
  }
  // The restore wrote the baseline it had, not the file's ramp.
  EXPECT_EQ(RampDifferences(Display(), baseline_), "");
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

INSTANTIATE_TEST_SUITE_P(Attributes, NotAnOrdinaryRampFile,
                         ::testing::Values(FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_SYSTEM),
                         [](const auto& testInfo) {
                           return std::string(testInfo.param == FILE_ATTRIBUTE_HIDDEN ? "Hidden"
                                                                                      : "System");
                         });

TEST_F(CommandTest, ARampFileInTheWorkingDirectoryIsNotTheOneBesideTheProgram) {
  const std::filesystem::path elsewhere = std::filesystem::temp_directory_path() / L"dca 工作目录";
  std::filesystem::create_directories(elsewhere);
  ASSERT_TRUE(WriteBinaryFile(elsewhere / L"mc.ms", test::RampFileText(fileRamp_)));
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(elsewhere);
  {
    const MessageBoxCloser boxes;
    ClickRestore();
    ExpectWarning(boxes, std::string(texts::kRampFileMissing));
  }
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(elsewhere);
  EXPECT_EQ(RampDifferences(Display(), baseline_), "");
}

TEST_F(CommandTest, AClickAnywhereOnTheVisibleLinkOpensTheAuthorsSite) {
  const HWND link = Hwnd(Id::SiteLink);
  RECT box{};
  GetClientRect(link, &box);
  // On the text, and in the empty part of the box beside it that the panel still shows.
  for (POINT at : {POINT{3, box.bottom / 2}, POINT{78, box.bottom - 2}}) {
    SendMessageW(link, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    SendMessageW(link, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
  }
  ASSERT_EQ(shell_.Opened().size(), 2u);
  for (const fake::OpenedAddress& opened : shell_.Opened()) {
    EXPECT_EQ(opened.owner, window_->Handle());
    EXPECT_EQ(opened.address, AuthorSiteAddress);
  }
}

TEST_F(CommandTest, AFailingShellLeavesTheWindowAsItWas) {
  shell_.Fail(true);
  const MessageBoxCloser boxes;
  SendMessageW(Hwnd(Id::HomePageButton), BM_CLICK, 0, 0);
  EXPECT_TRUE(boxes.Seen().empty());
  EXPECT_EQ(Title(), layout::kWindow.title);
  EXPECT_NE(IsWindowEnabled(Main()), FALSE);
}

// Refuses every child window, so that Create fails once the main window exists.
LRESULT CALLBACK RefuseChildWindows(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND &&
      (reinterpret_cast<const CBT_CREATEWNDW*>(lParam)->lpcs->style & WS_CHILD) != 0) {
    return 1;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST(FailedStart, DestroysTheWindowWithoutEndingTheProcess) {
  win::GdiDisplayGamma gdi;
  behaviour::CountingDisplayGamma display(gdi);
  fake::EventLog log;
  fake::FakeShell shell(log);
  win::WinMessageBox messageBox;
  win::WinProgramFiles files;
  fake::FakeProcess process(log);
  fake::FakeLog programLog;
  auto window = std::make_unique<win::AdjusterWindow>(
      AdjusterServices{display, shell, messageBox, files, process, programLog});
  {
    const HookHandle refuse(
        SetWindowsHookExW(WH_CBT, &RefuseChildWindows, nullptr, GetCurrentThreadId()));
    ASSERT_NE(refuse, nullptr);
    EXPECT_FALSE(window->Create(GetModuleHandleW(nullptr)));
  }
  const HWND main = window->Window();
  ASSERT_NE(main, nullptr) << "the failure must come after the main window was made";
  EXPECT_EQ(display.opens, 0) << "the load handling must not have run";

  window.reset();
  EXPECT_EQ(IsWindow(main), FALSE);
  // The real process control would have ended the program with exit code 0 here.
  EXPECT_EQ(process.EndProcessCalls(), 0);
  EXPECT_TRUE(log.Events().empty());
}

}  // namespace
}  // namespace dca::wintest
