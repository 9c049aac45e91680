// The window under the real mouse: pointer moves and clicks injected with SetCursorPos and
// SendInput, as the user's hand would make them.
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/AdjusterController.hpp"
#include "app/Layout.hpp"
#include "app/WebAddresses.hpp"
#include "platform/win/WideText.hpp"
#include "tests/platform/win/WinTestSupport.hpp"
#include "tests/ui/win/WindowFixture.hpp"
#include "ui/win/Resources.h"

namespace dca::wintest {
namespace {

using layout::Id;

class MouseTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    if (HasFatalFailure()) {
      return;
    }
    SetForegroundWindow(Main());
    PumpFor(100);
  }

  void PumpFor(DWORD milliseconds) const {
    const DWORD start = GetTickCount();
    do {
      Pump();
      Sleep(10);
    } while (GetTickCount() - start < milliseconds);
  }

  [[nodiscard]] POINT OnScreen(POINT client) const {
    ClientToScreen(Main(), &client);
    return client;
  }

  void MoveTo(POINT client) const {
    const POINT screen = OnScreen(client);
    SetCursorPos(screen.x, screen.y);
    PumpFor(150);
  }

  static void SendButton(DWORD flags) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    SendInput(1, &input, sizeof(input));
  }

  void ClickAt(POINT client) const {
    MoveTo(client);
    SendButton(MOUSEEVENTF_LEFTDOWN);
    SendButton(MOUSEEVENTF_LEFTUP);
    PumpFor(150);
  }

  // The middle of the part of Label3 that the panel shows, and a point of its box beyond it.
  [[nodiscard]] POINT VisibleLinkPoint() const {
    RECT panel{};
    GetClientRect(Hwnd(Id::HeaderPanel), &panel);
    const layout::Control& link = layout::ControlOf(Id::SiteLink);
    return POINT{(link.left / 15 + panel.right) / 2, (link.top + link.height / 2) / 15};
  }
  [[nodiscard]] POINT HiddenLinkPoint() const {
    RECT panel{};
    GetClientRect(Hwnd(Id::HeaderPanel), &panel);
    return POINT{panel.right + 1, VisibleLinkPoint().y};
  }

  [[nodiscard]] std::wstring ShownTooltip() const {
    const HWND tooltip = TooltipOf(Main());
    if (IsWindowVisible(tooltip) == FALSE) {
      return {};
    }
    std::wstring text(256, L'\0');
    TTTOOLINFOW info{};
    info.cbSize = sizeof(info);
    info.lpszText = text.data();
    if (SendMessageW(tooltip, TTM_GETCURRENTTOOLW, 0, reinterpret_cast<LPARAM>(&info)) == 0) {
      return {};
    }
    text.resize(text.find(L'\0'));
    return text;
  }

  [[nodiscard]] std::wstring WaitForTooltip() const {
    for (int i = 0; i < 40; ++i) {
      const std::wstring text = ShownTooltip();
      if (!text.empty()) {
        return text;
      }
      PumpFor(100);
    }
    return {};
  }
};

TEST_F(MouseTest, OverTheVisibleLinkThePointerChangesAndTheTooltipShows) {
  const HCURSOR link =
      LoadCursorW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(DCA_IDC_LINK_POINTER));
  MoveTo(VisibleLinkPoint());
  EXPECT_EQ(WindowFromPoint(OnScreen(VisibleLinkPoint())), Hwnd(Id::SiteLink));
  EXPECT_EQ(GetCursor(), link);
  EXPECT_EQ(WaitForTooltip(), L"录音资讯尽收眼底");

  // The 8 px of the box beyond the panel show the window's own pointer and no tooltip.
  MoveTo(HiddenLinkPoint());
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_ARROW));
  PumpFor(300);
  EXPECT_EQ(ShownTooltip(), L"");
}

TEST_F(MouseTest, RestingOnTheRestoreButtonShowsItsTooltipAndOnTheOtherButtonNone) {
  const RECT restore = [&] {
    RECT box{};
    GetWindowRect(Hwnd(Id::RestoreButton), &box);
    MapWindowPoints(HWND_DESKTOP, Main(), reinterpret_cast<POINT*>(&box), 2);
    return box;
  }();
  MoveTo(POINT{(restore.left + restore.right) / 2, (restore.top + restore.bottom) / 2});
  EXPECT_EQ(WaitForTooltip(), L"恢复默认");

  RECT home{};
  GetWindowRect(Hwnd(Id::HomePageButton), &home);
  MapWindowPoints(HWND_DESKTOP, Main(), reinterpret_cast<POINT*>(&home), 2);
  MoveTo(POINT{(home.left + home.right) / 2, (home.top + home.bottom) / 2});
  PumpFor(1500);
  EXPECT_EQ(ShownTooltip(), L"");
}

TEST_F(MouseTest, TheLinkOpensWhenTheButtonIsReleasedOverItsVisiblePartOnly) {
  MoveTo(VisibleLinkPoint());
  SendButton(MOUSEEVENTF_LEFTDOWN);
  PumpFor(150);
  EXPECT_TRUE(shell_.Opened().empty()) << "pressing the button is not a click yet";
  SendButton(MOUSEEVENTF_LEFTUP);
  PumpFor(150);
  ASSERT_EQ(shell_.Opened().size(), 1u);
  EXPECT_EQ(shell_.Opened()[0].address, AuthorSiteAddress);

  // Released elsewhere: over the part of the box that the panel hides, then over the window.
  RECT restore{};
  GetWindowRect(Hwnd(Id::RestoreButton), &restore);
  MapWindowPoints(HWND_DESKTOP, Main(), reinterpret_cast<POINT*>(&restore), 2);
  for (POINT away : {HiddenLinkPoint(), POINT{restore.right + 20, restore.top}}) {
    MoveTo(VisibleLinkPoint());
    SendButton(MOUSEEVENTF_LEFTDOWN);
    PumpFor(150);
    MoveTo(away);
    SendButton(MOUSEEVENTF_LEFTUP);
    PumpFor(150);
  }
  EXPECT_EQ(shell_.Opened().size(), 1u);
  EXPECT_EQ(GetCapture(), nullptr) << "the link keeps no hold on the mouse";

  // Pressed on the panel just above the link and released on it: no click either.
  MoveTo(POINT{VisibleLinkPoint().x, layout::ControlOf(Id::SiteLink).top / 15 - 4});
  SendButton(MOUSEEVENTF_LEFTDOWN);
  PumpFor(150);
  MoveTo(VisibleLinkPoint());
  SendButton(MOUSEEVENTF_LEFTUP);
  PumpFor(150);
  EXPECT_EQ(shell_.Opened().size(), 1u);

  // A double click opens the site once.
  MoveTo(VisibleLinkPoint());
  for (int press = 0; press < 2; ++press) {
    SendButton(MOUSEEVENTF_LEFTDOWN);
    SendButton(MOUSEEVENTF_LEFTUP);
  }
  PumpFor(150);
  EXPECT_EQ(shell_.Opened().size(), 2u);
}

}  // namespace
}  // namespace dca::wintest
