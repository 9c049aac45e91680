// The window as built from the layout table: geometry at 96 DPI, texts, fonts, colours,
// tooltips, pointer, frame and keyboard focus.
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "app/AdjusterController.hpp"
#include "app/Layout.hpp"
#include "platform/win/GdiGamma.hpp"
#include "platform/win/WideText.hpp"
#include "platform/win/WinHandles.hpp"
#include "tests/platform/win/WinTestSupport.hpp"
#include "tests/ui/win/WindowFixture.hpp"
#include "ui/win/Resources.h"

namespace dca::wintest {
namespace {

using layout::Control;
using layout::Id;

// At 96 DPI a pixel is 15 twips, and every value of the table is a whole number of pixels.
int Px(layout::Twips twips) {
  // A non-fatal check, because gtest's ASSERT macros return without a value and so do not compile
  // in a function that returns int. A width of 4125 twips gives 4125 / 15 = 275 pixels.
  EXPECT_EQ(twips % 15, 0) << twips << " twips is not a whole pixel at 96 DPI";
  return twips / 15;
}

// GetWindowRect answers in screen coordinates. MapWindowPoints then takes the RECT as two points,
// its top-left and bottom-right corners, and moves both into the parent's client area, which is
// where the table measures from.
RECT RectInParent(HWND child) {
  RECT rect{};
  GetWindowRect(child, &rect);
  MapWindowPoints(HWND_DESKTOP, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

COLORREF ColorRefOf(layout::Rgb colour) {
  return RGB(colour.red, colour.green, colour.blue);
}

std::vector<HWND> ChildrenInZOrder(HWND parent) {
  std::vector<HWND> children;
  // GW_CHILD gives the topmost child and GW_HWNDNEXT the one below it, so the front of the vector
  // is the window drawn on top.
  for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    children.push_back(child);
  }
  return children;
}

using LayoutTest = WindowTest;

TEST_F(LayoutTest, ClientAreaIs275By218PixelsInAFixedFrame) {
  RECT client{};
  GetClientRect(Main(), &client);
  EXPECT_EQ(client.right - client.left, Px(layout::kWindow.clientWidth));
  EXPECT_EQ(client.bottom - client.top, Px(layout::kWindow.clientHeight));
  // The literal sizes stand beside the table's on purpose: a changed table would still agree with
  // the window it builds, but not with these numbers. A client rectangle starts at 0, 0, so right
  // and bottom are the size itself.
  EXPECT_EQ(client.right, 275);
  EXPECT_EQ(client.bottom, 218);

  const LONG_PTR style = GetWindowLongPtrW(Main(), GWL_STYLE);
  EXPECT_EQ(style & WS_THICKFRAME, 0) << "the frame must not be resizable";
  EXPECT_EQ(style & WS_MAXIMIZEBOX, 0);
  EXPECT_NE(style & WS_CAPTION, 0);
  EXPECT_NE(style & WS_SYSMENU, 0);
}

TEST_F(LayoutTest, EveryControlSitsWhereTheTableSaysInItsParent) {
  for (const Control& control : layout::kControls) {
    SCOPED_TRACE(std::string(control.name) + " " + std::to_string(control.index));
    const HWND child = Hwnd(control.id);
    ASSERT_NE(child, nullptr);
    // A control without a parent entry sits directly in the main window. The others are measured
    // from their own parent's client area, so moving a container does not change the expected
    // numbers of its children.
    const HWND expectedParent = control.parent ? Hwnd(*control.parent) : Main();
    EXPECT_EQ(GetParent(child), expectedParent);
    const RECT rect = RectInParent(child);
    EXPECT_EQ(rect.left, Px(control.left));
    EXPECT_EQ(rect.top, Px(control.top));
    EXPECT_EQ(rect.right - rect.left, Px(control.width));
    EXPECT_EQ(rect.bottom - rect.top, Px(control.height));
    EXPECT_NE(IsWindowVisible(child), FALSE);
    EXPECT_NE(IsWindowEnabled(child), FALSE);
  }
  // The edges the layout lines up.
  for (Id id : {Id::RedSlider, Id::GreenSlider, Id::BlueSlider, Id::HomePageButton}) {
    // In a client area 275 px wide this leaves a margin of 10 px on the right; the bottom edge at
    // 209 below leaves 9 px of the 218.
    EXPECT_EQ(RectInParent(Hwnd(id)).right, 265);
  }
  EXPECT_EQ(RectInParent(Hwnd(Id::RestoreButton)).bottom, 209);
  EXPECT_EQ(RectInParent(Hwnd(Id::HomePageButton)).bottom, 209);
}

TEST_F(LayoutTest, ThePanelClipsTheLinkLabelAndOnlyItsVisiblePartIsHit) {
  const HWND panel = Hwnd(Id::HeaderPanel);
  const HWND link = Hwnd(Id::SiteLink);
  EXPECT_NE(GetWindowLongPtrW(panel, GWL_STYLE) & WS_CLIPCHILDREN, 0);

  RECT panelRect{};
  GetClientRect(panel, &panelRect);
  const RECT linkRect = RectInParent(link);
  // The checks at the end need this overhang: if the link ended inside the panel, points right of
  // the panel would miss it even without clipping.
  ASSERT_GT(linkRect.right, panelRect.right) << "the link's box reaches beyond the panel";

  // Takes client coordinates of the main window, while the callers pass positions measured in the
  // panel. The two agree only as long as the panel's client area starts at the window's own
  // origin.
  const auto hitAt = [&](int x, int y) {
    POINT point{x, y};
    ClientToScreen(Main(), &point);
    return WindowFromPoint(point);
  };
  const int middle = (linkRect.top + linkRect.bottom) / 2;
  EXPECT_EQ(hitAt(linkRect.left + 1, middle), link);
  // The right edge of a RECT is exclusive, so right - 1 is the last pixel column the panel shows
  // and right is the first one outside it.
  EXPECT_EQ(hitAt(panelRect.right - 1, middle), link);
  // The 2 px strip right of the panel belongs to the window, not to the link.
  EXPECT_EQ(hitAt(panelRect.right, middle), Main());
  EXPECT_EQ(hitAt(panelRect.right + 1, middle), Main());
}

TEST_F(LayoutTest, SiblingsAreStackedInTabOrderSoTheScrollBarsCoverTheLabels) {
  // Two rounds: the empty optional stands for the children of the main window, the other for those
  // of the header panel. Z-order exists only among siblings, so each parent has its own expected
  // list.
  for (const std::optional<Id> parent : {std::optional<Id>{}, std::optional<Id>{Id::HeaderPanel}}) {
    std::vector<const Control*> siblings;
    for (const Control& control : layout::kControls) {
      if (control.parent == parent) {
        siblings.push_back(&control);
      }
    }
    // Controls without a tab index count as 1000 and go behind those with a lower one. The sort
    // has to be stable, because only the table's order decides between controls with equal keys.
    std::stable_sort(siblings.begin(), siblings.end(), [](const Control* a, const Control* b) {
      return a->tabIndex.value_or(1000) < b->tabIndex.value_or(1000);
    });
    std::vector<HWND> expected;
    for (const Control* control : siblings) {
      expected.push_back(Hwnd(control->id));
    }
    EXPECT_EQ(ChildrenInZOrder(parent ? Hwnd(*parent) : Main()), expected);
  }
  for (int c = 0; c < 3; ++c) {
    const std::vector<HWND> order = ChildrenInZOrder(Main());
    const auto slider = std::find(order.begin(), order.end(), Slider(c));
    const auto label = std::find(order.begin(), order.end(), Hwnd(layout::ChannelLabelOf(c)));
    // Both iterators point into the same top-to-bottom list, so the smaller one is nearer the top.
    // WS_CLIPSIBLINGS is checked as well, since without it a label that repaints could draw over
    // the scroll bar above it.
    EXPECT_LT(slider, label) << "the scroll bar must be drawn above its label";
    EXPECT_NE(GetWindowLongPtrW(Hwnd(layout::ChannelLabelOf(c)), GWL_STYLE) & WS_CLIPSIBLINGS, 0);
  }
}

TEST_F(LayoutTest, TextsComeFromTheTableAndTheLoadHandling) {
  EXPECT_EQ(Title(), layout::kWindow.title);
  for (Id id : {Id::HeaderTitle, Id::SiteLink, Id::RestoreButton, Id::HomePageButton}) {
    EXPECT_EQ(TextOf(Hwnd(id)), layout::ControlOf(id).text);
  }
  for (ChannelIndex c = 0; c < 3; ++c) {
    // The channel labels are compared with the text made for the value 0 and not with the table's
    // text, because loading replaces it.
    EXPECT_EQ(TextOf(Hwnd(layout::ChannelLabelOf(c))), ChannelLabelText(c, 0));
  }
  // No access-key markers: an ampersand would be shown, not underline a letter.
  for (Id id : {Id::HeaderTitle, Id::SiteLink, Id::RedLabel}) {
    EXPECT_NE(GetWindowLongPtrW(Hwnd(id), GWL_STYLE) & SS_NOPREFIX, 0);
  }
}

TEST_F(LayoutTest, FontsHaveTheTablesFaceSizeWeightUnderlineAndCharacterSet) {
  for (const Control& control : layout::kControls) {
    if (control.font == nullptr) {
      continue;
    }
    SCOPED_TRACE(control.name);
    // WM_GETFONT answers null for a control that uses the system font, so the assertion also
    // catches a control that never received its font.
    const auto font = reinterpret_cast<HFONT>(SendMessageW(Hwnd(control.id), WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr);
    LOGFONTW logical{};
    ASSERT_EQ(GetObjectW(font, sizeof(logical), &logical), static_cast<int>(sizeof(logical)));
    EXPECT_EQ(std::wstring(logical.lfFaceName), win::Utf8ToWide(control.font->face));
    // Points are a twentieth of the table's twips; 96 DPI has 96 pixels per 72 points.
    const double points = control.font->height / 20.0;
    // A negative lfHeight asks for the character height without internal leading. A table height
    // of 200 twips is 10 points, 10 * 96 / 72 = 13.33, plus 0.5 and cut to 13, so lfHeight is -13.
    EXPECT_EQ(logical.lfHeight, -static_cast<LONG>(points * 96 / 72 + 0.5));
    EXPECT_EQ(logical.lfWeight, control.font->weight);
    EXPECT_EQ(logical.lfUnderline != 0, control.font->underline);
    EXPECT_EQ(logical.lfCharSet, control.font->charset);
    EXPECT_EQ(logical.lfItalic, 0);
    EXPECT_EQ(logical.lfStrikeOut, 0);
  }
}

TEST_F(LayoutTest, LabelsAnswerTheirColoursToTheirParent) {
  const win::DeviceContext memory(CreateCompatibleDC(nullptr));
  ASSERT_NE(memory, nullptr);
  const HDC dc = memory.get();
  for (const Control& control : layout::kControls) {
    if (control.kind != layout::Kind::TextLabel && control.kind != layout::Kind::LinkLabel) {
      continue;
    }
    SCOPED_TRACE(std::string(control.name) + " " + std::to_string(control.index));
    const HWND label = Hwnd(control.id);
    // Marker colours, set again for each label, so that a parent which leaves the device context
    // alone is noticed and the colours of the previous label cannot pass for this one's.
    SetTextColor(dc, RGB(1, 2, 3));
    SetBkColor(dc, RGB(4, 5, 6));
    // The message a static control sends its parent before it paints, with the device context and
    // its own handle. Sending it by hand shows the parent's answer without any drawing.
    const auto brush = reinterpret_cast<HBRUSH>(SendMessageW(GetParent(label), WM_CTLCOLORSTATIC,
                                                             reinterpret_cast<WPARAM>(dc),
                                                             reinterpret_cast<LPARAM>(label)));
    ASSERT_NE(brush, nullptr);
    LOGBRUSH logical{};
    ASSERT_NE(GetObjectW(brush, sizeof(logical), &logical), 0);
    const COLORREF background =
        control.background ? ColorRefOf(*control.background) : GetSysColor(COLOR_BTNFACE);
    const COLORREF text =
        control.textColour ? ColorRefOf(*control.textColour) : GetSysColor(COLOR_BTNTEXT);
    // The brush fills the label and the background colour fills the cells behind the letters. If
    // the two differed, the text would stand in a box of another colour.
    EXPECT_EQ(logical.lbColor, background);
    EXPECT_EQ(GetBkColor(dc), background);
    EXPECT_EQ(GetTextColor(dc), text);
  }
}

TEST_F(LayoutTest, TooltipsShowTheTablesTextsOnTheirControlsOnly) {
  const HWND tooltip = TooltipOf(Main());
  ASSERT_NE(tooltip, nullptr);
  std::map<HWND, std::wstring> tools;
  const auto count = static_cast<int>(SendMessageW(tooltip, TTM_GETTOOLCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    // TTM_ENUMTOOLSW copies the text into the caller's buffer, so the string needs its full length
    // before the call. It is cut at the terminator afterwards, as 256 characters with trailing
    // nulls would not equal the expected text.
    std::wstring text(256, L'\0');
    TTTOOLINFOW info{};
    info.cbSize = sizeof(info);
    info.lpszText = text.data();
    ASSERT_NE(SendMessageW(tooltip, TTM_ENUMTOOLSW, static_cast<WPARAM>(i),
                           reinterpret_cast<LPARAM>(&info)),
              0);
    // Only with this flag is uId a window handle, which the cast below relies on. TTF_SUBCLASS
    // lets the tooltip watch the control's mouse messages itself, with no relaying by the window.
    ASSERT_NE(info.uFlags & TTF_IDISHWND, 0u);
    EXPECT_NE(info.uFlags & TTF_SUBCLASS, 0u);
    text.resize(text.find(L'\0'));
    tools[reinterpret_cast<HWND>(info.uId)] = text;
  }
  std::map<HWND, std::wstring> expected;
  for (const Control& control : layout::kControls) {
    if (!control.tooltip.empty()) {
      expected[Hwnd(control.id)] = win::Utf8ToWide(control.tooltip);
    }
  }
  // Comparing whole maps finds a missing tooltip as well as one too many. It has to come before
  // the lookups below, because operator[] adds an empty entry for a control that is not there.
  EXPECT_EQ(tools, expected);
  EXPECT_EQ(tools[Hwnd(Id::SiteLink)], L"录音资讯尽收眼底");
  EXPECT_EQ(tools[Hwnd(Id::RestoreButton)], L"恢复默认");
}

TEST_F(LayoutTest, TheLinkLabelShowsTheLinkPointerAndOthersTheArrow) {
  // LoadCursorW returns the same shared handle each time a cursor is loaded from the same module,
  // which is why the handles can simply be compared.
  const HCURSOR link =
      LoadCursorW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(DCA_IDC_LINK_POINTER));
  const HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
  ASSERT_NE(link, nullptr);
  const auto hoverOver = [&](HWND window) {
    // Clears the pointer first, so that a window which sets none is not credited with the one left
    // by the previous call.
    SetCursor(nullptr);
    SendMessageW(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window),
                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    return GetCursor();
  };
  EXPECT_EQ(hoverOver(Hwnd(Id::SiteLink)), link);
  for (Id id : {Id::HeaderTitle, Id::HeaderPanel, Id::RedLabel, Id::RestoreButton}) {
    EXPECT_EQ(hoverOver(Hwnd(id)), arrow) << layout::ControlOf(id).name;
  }
  EXPECT_EQ(hoverOver(Main()), arrow);
}

// The Tab cycle itself is in the shared behaviour suite.
TEST_F(LayoutTest, ShiftTabRunsBackwardsAndNoLabelIsAStop) {
  // Backwards from Command1 wraps to the blue scroll bar; labels are never stops.
  EXPECT_EQ(GetNextDlgTabItem(Main(), Hwnd(Id::RestoreButton), TRUE), Slider(2));
  // FALSE asks for the next stop: after the last button the search wraps round to the first scroll
  // bar.
  EXPECT_EQ(GetNextDlgTabItem(Main(), Hwnd(Id::HomePageButton), FALSE), Slider(0));
}

TEST_F(LayoutTest, FocusComesBackToTheLastControlWhenTheWindowIsActivatedAgain) {
  SetFocus(Slider(1));
  // The deactivation is sent while the scroll bar still has the focus, as that is the moment to
  // remember it. Only then is the focus dropped, and WM_SETFOCUS on the main window has to bring
  // it back.
  SendMessageW(Main(), WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
  SetFocus(nullptr);
  SendMessageW(Main(), WM_SETFOCUS, 0, 0);
  EXPECT_EQ(GetFocus(), Slider(1));
}

TEST_F(LayoutTest, TheFontsDrawEveryCharacterOfTheirTexts) {
  for (const Control& control : layout::kControls) {
    if (control.font == nullptr) {
      continue;
    }
    SCOPED_TRACE(control.name);
    const HWND child = Hwnd(control.id);
    const std::wstring text = WindowText(child);
    ASSERT_FALSE(text.empty());
    const win::WindowDC drawing = win::WindowDCOf(child);
    const HDC dc = drawing.get();
    // GetGlyphIndicesW looks in the font selected into the device context, so the control's own
    // font must be selected first; otherwise the default font would be examined.
    const win::ScopedSelect font(dc,
                                 reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0)));
    std::vector<WORD> glyphs(text.size());
    // With this flag a character the font lacks yields 0xFFFF instead of the font's default glyph.
    // There is one entry for each UTF-16 unit of the text.
    ASSERT_NE(GetGlyphIndicesW(dc, text.c_str(), static_cast<int>(text.size()), glyphs.data(),
                               GGI_MARK_NONEXISTING_GLYPHS),
              GDI_ERROR);
    for (std::size_t i = 0; i < text.size(); ++i) {
      EXPECT_NE(glyphs[i], 0xFFFF) << "no glyph for character " << i << " of the text";
    }
  }
}

TEST_F(LayoutTest, NoButtonIsTheDefaultButton) {
  for (Id id : {Id::RestoreButton, Id::HomePageButton}) {
    const LONG_PTR style = GetWindowLongPtrW(Hwnd(id), GWL_STYLE);
    EXPECT_EQ(style & BS_TYPEMASK, BS_PUSHBUTTON);
    // Dialog keyboard handling turns Enter into IDOK and Esc into IDCANCEL when there is no
    // default button, so a button with one of these ids would react to those keys.
    EXPECT_NE(GetDlgCtrlID(Hwnd(id)), IDOK);
    EXPECT_NE(GetDlgCtrlID(Hwnd(id)), IDCANCEL);
  }
}

}  // namespace
}  // namespace dca::wintest
