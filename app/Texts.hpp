#pragma once

#include <array>
#include <string_view>

namespace dca::texts {

/// Label prefixes of the channels, each two characters and a space.
inline constexpr std::array<std::string_view, 3> kChannelPrefixes{"红色 ", "绿色 ", "蓝色 "};

inline constexpr std::string_view kWarningTitle = "提示";
inline constexpr std::string_view kRampFileMissing = "未找到配置文件，本次仅恢复到默认的状态！";

/// Appended to the window title while the display refuses the ramp.
inline constexpr std::string_view kRampRefusedNotice = "（显示器未接受颜色设置）";

/// Appended to the window title for the whole run on a desktop that lets no program set the
/// display's colour ramp (a Wayland desktop without gamma control, such as GNOME or KDE).
inline constexpr std::string_view kNoDesktopGammaNotice = "（此桌面不允许程序更改显示器颜色）";

/// The warning for a ramp file that is there but cannot be used reads
/// kRampFileUnreadable, the problem, optionally the place, then kRampFileUnreadableEnd:
/// "配置文件无法读取：含有不是整数的内容（第 2 行第 3 列，第 5 个数）。本次仅恢复到默认的状态！"
inline constexpr std::string_view kRampFileUnreadable = "配置文件无法读取：";
inline constexpr std::string_view kRampFileUnreadableEnd = "。本次仅恢复到默认的状态！";
// The place: 第 <line> 行第 <column> 列，第 <number> 个数, in full-width parentheses.
inline constexpr std::string_view kPlaceOpen = "（第 ";
inline constexpr std::string_view kPlaceLine = " 行第 ";
inline constexpr std::string_view kPlaceColumn = " 列，第 ";
inline constexpr std::string_view kPlaceClose = " 个数）";

inline constexpr std::string_view kCannotOpen = "无法打开文件";
inline constexpr std::string_view kCannotRead = "读取文件时出错";
inline constexpr std::string_view kTooLarge = "文件过大，在读取上限内没有完整的 768 个数";
inline constexpr std::string_view kByteOrderMark = "文件以字节顺序标记（BOM）开头";
inline constexpr std::string_view kNotANumber = "含有不是整数的内容";
inline constexpr std::string_view kNumberOutOfRange = "数值超出 -32768 到 32767 的范围";
inline constexpr std::string_view kSpacesBetweenNumbers = "两个数之间只有空格，缺少逗号或换行";
inline constexpr std::string_view kEmptyField = "有空白的数据项或空行";
inline constexpr std::string_view kLoneLineBreak = "换行符不是回车加换行";
inline constexpr std::string_view kTooFewNumbers = "数据不足 768 个";
inline constexpr std::string_view kBadFormat = "格式错误";

}  // namespace dca::texts
