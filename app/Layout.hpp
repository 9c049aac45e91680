#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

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

enum class Id {
  Picture1,
  Image1,
  Label2,
  Label3,
  Label1Red,
  Label1Green,
  Label1Blue,
  Slider3Red,
  Slider3Green,
  Slider3Blue,
  Command1,
  Command2,
};

enum class Image { None, WindowIcon, HeaderPicture, LinkPointer };

enum class Pointer { Standard, Link };

struct Control {
  Id id;
  std::string_view name;  ///< the control's name, shared by a group
  int index;              ///< place within its group (0 red, 1 green, 2 blue), else -1
  Kind kind;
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

inline constexpr Window kWindow{"显示器颜色调整器", 4125, 3270, Image::WindowIcon};

inline constexpr Rgb kWhite{0xFF, 0xFF, 0xFF};

// clang-format off
inline constexpr std::array<Control, 12> kControls{{
  {Id::Picture1, "Picture1", -1, Kind::Panel, std::nullopt, 0, 0, 4095, 1095, 8,
   "", std::nullopt, kWhite, nullptr, "", Pointer::Standard, Image::None},
  {Id::Image1, "Image1", -1, Kind::Image, Id::Picture1, 120, 120, 480, 480, std::nullopt,
   "", std::nullopt, std::nullopt, nullptr, "", Pointer::Standard, Image::HeaderPicture},
  {Id::Label2, "Label2", -1, Kind::TextLabel, Id::Picture1, 600, 210, 3015, 375, 9,
   "显示屏颜色调整工具", std::nullopt, kWhite, &kHeaderFont, "", Pointer::Standard, Image::None},
  {Id::Label3, "Label3", -1, Kind::LinkLabel, Id::Picture1, 2880, 720, 1335, 375, 10,
   "访问岚舟网", Rgb{0x00, 0x00, 0xFF}, kWhite, &kLinkFont, "录音资讯尽收眼底", Pointer::Link,
   Image::None},
  {Id::Label1Red, "Label1", 0, Kind::TextLabel, std::nullopt, 600, 1200, 1140, 195, 5,
   "红色", Rgb{0xFF, 0x00, 0x00}, std::nullopt, &kChannelFont, "", Pointer::Standard, Image::None},
  {Id::Label1Green, "Label1", 1, Kind::TextLabel, std::nullopt, 600, 1680, 1140, 195, 6,
   "绿色", Rgb{0x00, 0x80, 0x00}, std::nullopt, &kChannelFont, "", Pointer::Standard, Image::None},
  {Id::Label1Blue, "Label1", 2, Kind::TextLabel, std::nullopt, 600, 2160, 1140, 195, 7,
   "蓝色", Rgb{0x00, 0x00, 0xC0}, std::nullopt, &kChannelFont, "", Pointer::Standard, Image::None},
  {Id::Slider3Red, "Slider3", 0, Kind::ScrollBar, std::nullopt, 1680, 1200, 2295, 255, 2,
   "", std::nullopt, std::nullopt, nullptr, "", Pointer::Standard, Image::None},
  {Id::Slider3Green, "Slider3", 1, Kind::ScrollBar, std::nullopt, 1680, 1680, 2295, 255, 3,
   "", std::nullopt, std::nullopt, nullptr, "", Pointer::Standard, Image::None},
  {Id::Slider3Blue, "Slider3", 2, Kind::ScrollBar, std::nullopt, 1680, 2160, 2295, 255, 4,
   "", std::nullopt, std::nullopt, nullptr, "", Pointer::Standard, Image::None},
  {Id::Command1, "Command1", -1, Kind::PushButton, std::nullopt, 120, 2640, 1335, 495, 0,
   "恢复默认", std::nullopt, std::nullopt, &kRestoreFont, "恢复默认", Pointer::Standard, Image::None},
  {Id::Command2, "Command2", -1, Kind::PushButton, std::nullopt, 2640, 2640, 1335, 495, 1,
   "访问我们", std::nullopt, std::nullopt, &kHomePageFont, "", Pointer::Standard, Image::None},
}};
// clang-format on

/// The table entry of `id`.
[[nodiscard]] constexpr const Control& ControlOf(Id id) {
  return kControls[static_cast<std::size_t>(id)];
}

/// The slider or channel label of channel `index` (0..2).
[[nodiscard]] constexpr Id SliderOf(int index) {
  return static_cast<Id>(static_cast<int>(Id::Slider3Red) + index);
}
[[nodiscard]] constexpr Id ChannelLabelOf(int index) {
  return static_cast<Id>(static_cast<int>(Id::Label1Red) + index);
}

// The table is indexed by Id.
static_assert([] {
  for (std::size_t i = 0; i < kControls.size(); ++i) {
    if (static_cast<std::size_t>(kControls[i].id) != i) {
      return false;
    }
  }
  return true;
}());

}  // namespace dca::layout
