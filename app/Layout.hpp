#pragma once

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "app/WindowTitle.h"

namespace dca::layout {

/// Positions, sizes and font heights are in twips, 1/1440 inch; 15 twips are one pixel at 96 DPI.
using Twips = int;
inline constexpr Twips kTwipsPerInch = 1440;

/// Twips to device pixels at `dpi`, rounded to nearest.
[[nodiscard]] constexpr int TwipsToPixels(Twips twips, int dpi) {
  return (twips * dpi + kTwipsPerInch / 2) / kTwipsPerInch;
}

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend constexpr bool operator==(const Rgb&, const Rgb&) = default;
};

struct Font {
  std::string_view face;       ///< UTF-8 family name as Windows lists it
  std::string_view latinFace;  ///< the same family's Latin name
  Twips height;                ///< em size: 20 twips per point
  int weight;                  ///< 400 normal, 700 bold
  bool underline;
  int charset;  ///< Windows character set (0 ANSI, 134 GB2312)
};

inline constexpr Font kHeaderFont{"幼圆", "YouYuan", 300, 700, false, 134};
inline constexpr Font kLinkFont{"宋体", "SimSun", 210, 700, true, 0};
inline constexpr Font kChannelFont{"宋体", "SimSun", 195, 700, false, 0};
inline constexpr Font kRestoreFont{"宋体", "SimSun", 195, 400, false, 0};
inline constexpr Font kHomePageFont{"宋体", "SimSun", 195, 700, false, 0};

/// Fonts to try after the listed face where it is not installed.
inline constexpr std::array<std::string_view, 4> kCjkFallbackFaces{
    "WenQuanYi Zen Hei", "Noto Sans CJK SC", "Noto Sans SC", "AR PL UMing CN"};

enum class Kind { Panel, Image, TextLabel, LinkLabel, ScrollBar, PushButton };

/// Whether a control takes the keyboard focus (and so a place in the tab order).
[[nodiscard]] constexpr bool TakesFocus(Kind kind) {
  return kind == Kind::ScrollBar || kind == Kind::PushButton;
}

/// The controller event that a control raises: a slider's value change, or a click.
enum class Action { None, SliderChanged, Restore, HomePage, SiteLink };

enum class Id {
  HeaderPanel,
  HeaderImage,
  HeaderTitle,
  SiteLink,
  RedLabel,
  GreenLabel,
  BlueLabel,
  RedSlider,
  GreenSlider,
  BlueSlider,
  RestoreButton,
  HomePageButton,
};

enum class Image { None, WindowIcon, HeaderPicture, LinkPointer };

enum class Pointer { Standard, Link };

struct Control {
  Id id;
  std::string_view name;  ///< the control's name, shared by a group
  int index;              ///< place within its group (0 red, 1 green, 2 blue), else -1
  Kind kind;
  Action action;
  std::optional<Id> parent;  ///< nullopt: the window itself
  Twips left;
  Twips top;
  Twips width;
  Twips height;
  std::optional<int> tabIndex;
  std::string_view text;          ///< UTF-8; empty for none
  std::optional<Rgb> textColour;  ///< nullopt: the platform's control text colour
  std::optional<Rgb> background;  ///< nullopt: the platform's dialog face colour
  const Font* font;               ///< nullptr: the toolkit's default
  std::string_view tooltip;       ///< empty for none
  Pointer pointer;
  Image image;
};

struct Window {
  std::string_view title;
  Twips clientWidth;
  Twips clientHeight;
  Image icon;
};

inline constexpr Window kWindow{DCA_WINDOW_TITLE, 4125, 3270, Image::WindowIcon};

inline constexpr Rgb kWhite{0xFF, 0xFF, 0xFF};

// clang-format off
inline constexpr std::array<Control, 12> kControls{{
  {Id::HeaderPanel, "Picture1", -1, Kind::Panel, Action::None, std::nullopt,
   0, 0, 4095, 1095, 8, "", std::nullopt, kWhite, nullptr,
   "", Pointer::Standard, Image::None},
  {Id::HeaderImage, "Image1", -1, Kind::Image, Action::None, Id::HeaderPanel,
   120, 120, 480, 480, std::nullopt, "", std::nullopt, std::nullopt, nullptr,
   "", Pointer::Standard, Image::HeaderPicture},
  {Id::HeaderTitle, "Label2", -1, Kind::TextLabel, Action::None, Id::HeaderPanel,
   600, 210, 3015, 375, 9, "显示屏颜色调整工具", std::nullopt, kWhite, &kHeaderFont,
   "", Pointer::Standard, Image::None},
  {Id::SiteLink, "Label3", -1, Kind::LinkLabel, Action::SiteLink, Id::HeaderPanel,
   2880, 720, 1335, 375, 10, "访问岚舟网", Rgb{0x00, 0x00, 0xFF}, kWhite, &kLinkFont,
   "录音资讯尽收眼底", Pointer::Link, Image::None},
  {Id::RedLabel, "Label1", 0, Kind::TextLabel, Action::None, std::nullopt,
   600, 1200, 1140, 195, 5, "红色", Rgb{0xFF, 0x00, 0x00}, std::nullopt, &kChannelFont,
   "", Pointer::Standard, Image::None},
  {Id::GreenLabel, "Label1", 1, Kind::TextLabel, Action::None, std::nullopt,
   600, 1680, 1140, 195, 6, "绿色", Rgb{0x00, 0x80, 0x00}, std::nullopt, &kChannelFont,
   "", Pointer::Standard, Image::None},
  {Id::BlueLabel, "Label1", 2, Kind::TextLabel, Action::None, std::nullopt,
   600, 2160, 1140, 195, 7, "蓝色", Rgb{0x00, 0x00, 0xC0}, std::nullopt, &kChannelFont,
   "", Pointer::Standard, Image::None},
  {Id::RedSlider, "Slider3", 0, Kind::ScrollBar, Action::SliderChanged, std::nullopt,
   1680, 1200, 2295, 255, 2, "", std::nullopt, std::nullopt, nullptr,
   "", Pointer::Standard, Image::None},
  {Id::GreenSlider, "Slider3", 1, Kind::ScrollBar, Action::SliderChanged, std::nullopt,
   1680, 1680, 2295, 255, 3, "", std::nullopt, std::nullopt, nullptr,
   "", Pointer::Standard, Image::None},
  {Id::BlueSlider, "Slider3", 2, Kind::ScrollBar, Action::SliderChanged, std::nullopt,
   1680, 2160, 2295, 255, 4, "", std::nullopt, std::nullopt, nullptr,
   "", Pointer::Standard, Image::None},
  {Id::RestoreButton, "Command1", -1, Kind::PushButton, Action::Restore, std::nullopt,
   120, 2640, 1335, 495, 0, "恢复默认", std::nullopt, std::nullopt, &kRestoreFont,
   "恢复默认", Pointer::Standard, Image::None},
  {Id::HomePageButton, "Command2", -1, Kind::PushButton, Action::HomePage, std::nullopt,
   2640, 2640, 1335, 495, 1, "访问我们", std::nullopt, std::nullopt, &kHomePageFont,
   "", Pointer::Standard, Image::None},
}};
// clang-format on

inline constexpr std::size_t kControlCount = kControls.size();

/// The table entry of `id`.
[[nodiscard]] constexpr const Control& ControlOf(Id id) {
  return kControls[static_cast<std::size_t>(id)];
}

/// The sliders and channel labels by channel index: 0 red, 1 green, 2 blue.
inline constexpr std::array<Id, 3> kChannelSliders{Id::RedSlider, Id::GreenSlider, Id::BlueSlider};
inline constexpr std::array<Id, 3> kChannelLabels{Id::RedLabel, Id::GreenLabel, Id::BlueLabel};

/// The slider or channel label of channel `index`; throws std::out_of_range past 0..2.
[[nodiscard]] constexpr Id SliderOf(int index) {
  return kChannelSliders.at(static_cast<std::size_t>(index));
}
[[nodiscard]] constexpr Id ChannelLabelOf(int index) {
  return kChannelLabels.at(static_cast<std::size_t>(index));
}

/// Whether `control` is the label of its channel, the one whose text follows its slider.
[[nodiscard]] constexpr bool IsChannelLabel(const Control& control) {
  return control.index >= 0 && ChannelLabelOf(control.index) == control.id;
}

namespace detail {

constexpr int DepthOf(const Control& control) {
  int depth = 0;
  for (std::optional<Id> parent = control.parent; parent; parent = ControlOf(*parent).parent) {
    ++depth;
  }
  return depth;
}

// Parents before their children; among siblings by tab index, those without one last; ties in
// table order.
constexpr bool CreatedBefore(const Control& a, const Control& b) {
  if (DepthOf(a) != DepthOf(b)) {
    return DepthOf(a) < DepthOf(b);
  }
  return a.tabIndex.value_or(INT_MAX) < b.tabIndex.value_or(INT_MAX);
}

constexpr std::array<Id, kControlCount> MakeCreationOrder() {
  std::array<Id, kControlCount> order{};
  for (std::size_t i = 0; i < kControlCount; ++i) {
    // Insertion sort: stable, and constexpr.
    std::size_t at = i;
    while (at > 0 && CreatedBefore(kControls[i], ControlOf(order[at - 1]))) {
      order[at] = order[at - 1];
      --at;
    }
    order[at] = kControls[i].id;
  }
  return order;
}

constexpr std::size_t CountTabStops() {
  std::size_t count = 0;
  for (const Control& control : kControls) {
    if (TakesFocus(control.kind) && control.tabIndex) {
      ++count;
    }
  }
  return count;
}

}  // namespace detail

/// The order in which the windows create the controls. It is also the siblings' stacking order,
/// the first on top, which puts the sliders over the overlapping ends of the channel labels.
inline constexpr std::array<Id, kControlCount> kCreationOrder = detail::MakeCreationOrder();

/// The controls that take the focus, in the order Tab moves through them; the first has the focus
/// when the window opens.
inline constexpr std::array<Id, detail::CountTabStops()> kTabOrder = [] {
  std::array<Id, detail::CountTabStops()> order{};
  std::size_t count = 0;
  for (std::size_t i = 0; i < kControlCount; ++i) {
    const Control& control = kControls[i];
    if (!TakesFocus(control.kind) || !control.tabIndex) {
      continue;
    }
    std::size_t at = count++;
    while (at > 0 && *control.tabIndex < *ControlOf(order[at - 1]).tabIndex) {
      order[at] = order[at - 1];
      --at;
    }
    order[at] = control.id;
  }
  return order;
}();

// The table is indexed by Id.
static_assert([] {
  for (std::size_t i = 0; i < kControls.size(); ++i) {
    if (static_cast<std::size_t>(kControls[i].id) != i) {
      return false;
    }
  }
  return true;
}());

// Each control raises only what its kind can: a slider its value change, a button or a link label
// a click, anything else nothing; and buttons and link labels do raise something.
static_assert([] {
  for (const Control& control : kControls) {
    const bool clickable = control.kind == Kind::PushButton || control.kind == Kind::LinkLabel;
    const bool fits =
        control.kind == Kind::ScrollBar ? control.action == Action::SliderChanged
        : clickable ? control.action != Action::None && control.action != Action::SliderChanged
                    : control.action == Action::None;
    if (!fits) {
      return false;
    }
  }
  return true;
}());

// The channel groups: slider and label i are the entries of index i of their kind, and every
// slider is one of them.
static_assert([] {
  for (const Control& control : kControls) {
    if (control.kind == Kind::ScrollBar &&
        (control.index < 0 || control.index > 2 || SliderOf(control.index) != control.id)) {
      return false;
    }
  }
  for (int c = 0; c < 3; ++c) {
    if (ControlOf(SliderOf(c)).kind != Kind::ScrollBar || ControlOf(SliderOf(c)).index != c ||
        ControlOf(ChannelLabelOf(c)).kind != Kind::TextLabel ||
        ControlOf(ChannelLabelOf(c)).index != c) {
      return false;
    }
  }
  return true;
}());

// Win32 moves the focus in creation order: the controls that take it, taken in creation order,
// must be the tab order.
static_assert([] {
  std::size_t next = 0;
  for (Id id : kCreationOrder) {
    if (TakesFocus(ControlOf(id).kind) && ControlOf(id).tabIndex) {
      if (next == kTabOrder.size() || kTabOrder[next] != id) {
        return false;
      }
      ++next;
    }
  }
  return next == kTabOrder.size();
}());

}  // namespace dca::layout
