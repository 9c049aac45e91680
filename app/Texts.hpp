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
/// Appended to the window title while a monitor shows advanced colour (HDR), where Windows may
/// or may not put the ramp on the screen.
inline constexpr std::string_view kAdvancedColourNotice =
    "（HDR 模式下 Windows 可能不显示颜色设置）";

/// Appended to the window title for the whole run on a desktop that lets no program set the
/// display's colour ramp (a Wayland desktop that offers neither gamma control nor colour
/// profiles a program may set, such as weston or a kiosk compositor).
inline constexpr std::string_view kNoDesktopGammaNotice = "（此桌面不允许程序更改显示器颜色）";
/// Title notice when the session's gamma holder needs a session bus and there is none.
inline constexpr std::string_view kNoSessionBusNotice = "（没有会话总线，无法更改显示器颜色）";
/// Title notice on a desktop that takes the ramp from colour profiles when colord cannot be
/// reached.
inline constexpr std::string_view kColourManagerUnreachableNotice =
    "（无法连接颜色管理服务 colord，无法更改显示器颜色）";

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

}  // namespace dca::texts

// The command line. Messages go to standard error, each one line; help and version go to
// standard output.
namespace dca::texts {

/// The name the command line is started by, in its help and messages.
inline constexpr std::string_view kProgramName = "display-colour-adjuster";
/// Between the program's name and a message.
inline constexpr std::string_view kMessageSeparator = "：";

inline constexpr std::string_view kHelp =
    "用法：display-colour-adjuster [选项]\n"
    "不带选项时打开调整窗口。\n"
    "\n"
    "选项：\n"
    "  --save-ramp 文件      把显示器当前的颜色曲线（主显示输出的，\n"
    "                        或 --output 所选的）保存为曲线文件；\n"
    "                        文件为 - 时写到标准输出\n"
    "  --apply-ramp [文件]   读取曲线文件的前 768 个数（其后的内容不读），\n"
    "                        应用到每个显示输出；\n"
    "                        不给文件时读取程序所在文件夹中的 mc.ms\n"
    "  --adjust 红,绿,蓝 [文件]\n"
    "                        按窗口中滑块的算法调整曲线文件中的曲线，\n"
    "                        应用到每个显示输出；红、绿、蓝为 -50 到 50 的\n"
    "                        整数（百分比），用逗号分开，不带空格；\n"
    "                        负值把该颜色按比例调暗（趋向黑色），\n"
    "                        正值把它提向最大亮度（黑色一端也一同提亮）；\n"
    "                        不给文件时用程序所在文件夹中的 mc.ms，\n"
    "                        没有它时用线性曲线；不以当前的曲线为准，\n"
    "                        同一命令执行两次结果相同\n"
    "  --reset               把每个显示输出恢复为线性曲线（不做任何调整）\n"
    "  --keep-at-login       保存每个显示输出当前的颜色曲线\n"
    "                        （或 --output 所选的一个），并添加登录项，\n"
    "                        每次登录时用 --apply-kept 恢复；\n"
    "                        再次执行时替换原先保存的；在以颜色配置文件\n"
    "                        保存设置的桌面（GNOME、KDE）上桌面自己会保存，\n"
    "                        不添加登录项\n"
    "  --apply-kept          把保存的颜色曲线应用到同名的显示输出，\n"
    "                        跳过不在使用中的显示输出\n"
    "  --forget              删除程序为用户保存的一切：保存的颜色曲线、\n"
    "                        登录项，在 GNOME 和 KDE 上还有程序的颜色配置\n"
    "                        文件（各显示输出恢复原来的配置文件）；\n"
    "                        其他桌面上当前的颜色曲线不变。卸载前请先执行\n"
    "  --output 名称         只作用于这个显示输出（名称见 --list-outputs），\n"
    "                        可与 --save-ramp、--apply-ramp、--adjust、--reset\n"
    "                        或 --keep-at-login 同用\n"
    "  --list-outputs        列出正在使用的显示输出，每行一个：名称、\n"
    "                        是否为主显示输出（主 或 副）、颜色曲线的项数，\n"
    "                        以制表符分开\n"
    "  --help, -h            显示本说明\n"
    "  --version, -V         显示版本号\n"
    "  --                    结束选项：其后的参数都是文件名，\n"
    "                        如 --apply-ramp -- -曲线.ms\n"
    "\n"
    "退出状态：\n"
    "  0  成功：每个显示输出都接受了颜色曲线，或文件或颜色设置已保存，\n"
    "     或 --apply-kept 至少恢复了一个显示输出，\n"
    "     或 --forget 已删除（包括没有可删除的）\n"
    "  1  曲线文件有误或找不到、保存或删除失败、没有可恢复的保存的曲线、\n"
    "     无法打开显示器、此桌面不允许程序更改显示器颜色，\n"
    "     或显示器未接受颜色设置\n"
    "  2  用法错误（未知的选项、缺少参数、调整值有误、没有所给名称的\n"
    "     显示输出），此时不改动显示器\n";

// Usage errors, each followed by kSeeHelp.
inline constexpr std::string_view kUnknownOption = "未知的选项：";
inline constexpr std::string_view kMissingFileName = "缺少文件名：";
inline constexpr std::string_view kEmptyFileName = "文件名为空：";
inline constexpr std::string_view kTakesNoValue = "此选项不带参数：";
inline constexpr std::string_view kUnexpectedArgument = "多余的参数：";
inline constexpr std::string_view kMissingPercents = "缺少调整值：";
inline constexpr std::string_view kEmptyPercents = "调整值为空：";
inline constexpr std::string_view kBadPercents =
    "调整值应为用逗号分开的三个整数（红,绿,蓝，如 -10,0,5）：";
inline constexpr std::string_view kPercentsOutOfRange = "调整值超出 -50 到 50 的范围：";
inline constexpr std::string_view kOneCommandOnly = "一次只能使用一个命令：";
inline constexpr std::string_view kMissingOutputName = "缺少显示输出的名称：";
inline constexpr std::string_view kEmptyOutputName = "显示输出的名称为空：";
inline constexpr std::string_view kOutputGivenTwice = "--output 只能使用一次";
inline constexpr std::string_view kOutputWithoutCommand =
    "--output 只能与 --save-ramp、--apply-ramp、--adjust、--reset 或 --keep-at-login 一起使用";
// "没有名为“HDMI-2”的显示输出（正在使用的显示输出：HDMI-1、DP-1）".
inline constexpr std::string_view kNoSuchOutput = "没有名为";
inline constexpr std::string_view kOutputsInUse = "的显示输出（正在使用的显示输出：";
inline constexpr std::string_view kNameSeparator = "、";
inline constexpr std::string_view kOutputsInUseEnd = "）";
inline constexpr std::string_view kAnd = " 和 ";
inline constexpr std::string_view kSeeHelp = "。用 --help 查看用法。";

// Failures. A path stands in “ ” after the text that names it.
inline constexpr std::string_view kPathOpen = "“";
inline constexpr std::string_view kPathClose = "”";
inline constexpr std::string_view kRampFileBad = "配置文件无法读取";
inline constexpr std::string_view kDefaultRampFileMissing = "未找到配置文件";
inline constexpr std::string_view kProgramFolderUnknown =
    "找不到程序所在的文件夹，无法确定配置文件的位置";
inline constexpr std::string_view kDisplayNotChanged = "。显示器未作更改。";
inline constexpr std::string_view kNoDisplay = "无法打开显示器，或没有可以调整颜色的显示输出";
inline constexpr std::string_view kDesktopGivesNoGamma = "此桌面不允许程序更改显示器颜色";
inline constexpr std::string_view kNoSessionBus =
    "没有 D-Bus 会话总线（DBUS_SESSION_BUS_ADDRESS），无法更改显示器颜色";
inline constexpr std::string_view kColourManagerUnreachable =
    "此桌面按颜色配置文件设置显示器颜色，但无法连接颜色管理服务 colord";
// What failed below the program, in the platform's own words: "（原因：…）".
inline constexpr std::string_view kCauseOpen = "（原因：";
inline constexpr std::string_view kCauseClose = "）";
/// The command line's warning, after the program's name, when an output it changed shows advanced
/// colour (HDR); the exit status still says what the readback says.
inline constexpr std::string_view kAdvancedColourWarning =
    "HDR 模式下 Windows 可能不显示颜色设置，显示输出：";
inline constexpr std::string_view kCaptureFailed = "无法读取显示器当前的颜色曲线";
inline constexpr std::string_view kNothingSaved = "。未保存文件。";
inline constexpr std::string_view kSaveFailed = "无法保存文件";
inline constexpr std::string_view kOldFileKept = "。原有文件未作更改。";
inline constexpr std::string_view kNoFolder = "文件夹不存在";
inline constexpr std::string_view kNotWritable = "没有写入权限，或文件只读";
inline constexpr std::string_view kIsFolder = "这是一个文件夹";
inline constexpr std::string_view kDiskFull = "磁盘空间不足";
inline constexpr std::string_view kWriteFailed = "写入时出错";
// Why a ramp file did not open, after kRampFileBad and its path; anything else is kCannotOpen.
inline constexpr std::string_view kFileNotFound = "文件不存在";
inline constexpr std::string_view kNotReadable = "没有读取权限";
inline constexpr std::string_view kStandardOutputFailed = "无法写入标准输出";
// "第 2 个显示输出（共 3 个）未接受颜色设置".
inline constexpr std::string_view kOutputOpen = "第 ";
inline constexpr std::string_view kOutputOf = " 个显示输出（共 ";
inline constexpr std::string_view kOutputRefused = " 个）未接受颜色设置";
inline constexpr std::string_view kDisplayRefused = "显示器未接受颜色设置";
// "显示输出“HDMI-1”未接受颜色设置".
inline constexpr std::string_view kNamedOutputOpen = "显示输出";
inline constexpr std::string_view kNamedOutputRefused = "未接受颜色设置";
// A line of --list-outputs: the name, 主 or 副, the gamma size, with tabs between.
inline constexpr std::string_view kListSeparator = "\t";
inline constexpr std::string_view kPrimaryOutput = "主";
inline constexpr std::string_view kOtherOutput = "副";
inline constexpr std::string_view kFullStop = "。";
// What the program keeps for the user: --keep-at-login, --apply-kept and --forget.
inline constexpr std::string_view kNothingKept = "。未保存颜色设置。";
inline constexpr std::string_view kKeepFailed = "无法保存颜色设置";
inline constexpr std::string_view kLoginEntryFailed = "颜色设置已保存，但无法添加登录项";
/// Said, with status 0, where the desktop keeps the colour profile across log-out itself.
inline constexpr std::string_view kKeptByDesktop =
    "此桌面以颜色配置文件保存颜色设置，登录后会自行恢复，无需另行保存。未添加登录项。";
inline constexpr std::string_view kKeptUnreadable = "无法读取保存的颜色设置";
inline constexpr std::string_view kNoKeptRamps = "没有保存的颜色设置（可用 --keep-at-login 保存）";
// "为显示输出“HDMI-1”保存的颜色曲线无法读取：…。跳过此显示输出。"
inline constexpr std::string_view kKeptRampOpen = "为显示输出";
inline constexpr std::string_view kKeptRampBad = "保存的颜色曲线无法读取";
inline constexpr std::string_view kOutputSkipped = "。跳过此显示输出。";
// "显示输出“HDMI-2”不在使用中，跳过为它保存的颜色曲线。"
inline constexpr std::string_view kKeptOutputAway = "不在使用中，跳过为它保存的颜色曲线。";
inline constexpr std::string_view kForgetFailed = "无法删除保存的颜色设置和登录项";
inline constexpr std::string_view kProfilesNotGivenBack = "无法恢复显示器原来的颜色配置文件";
/// After why there is no screen, when --forget could not reach the desktop.
inline constexpr std::string_view kDesktopNotForgotten =
    "。桌面中程序的颜色配置文件（如有）未能删除。";
/// The program cannot start its window; the loader's own reason follows.
inline constexpr std::string_view kWindowModuleMissing = "无法加载窗口模块：";
/// The window has no display to open on.
inline constexpr std::string_view kNoXDisplay =
    "没有 X 显示器：DISPLAY 和 WAYLAND_DISPLAY 都未设置。请在 X11 会话中，或在允许程序调整颜色的 "
    "Wayland 桌面（如 sway）中启动本程序。";
/// Followed by the display's name in “ ”.
inline constexpr std::string_view kCannotOpenXDisplay = "无法打开 X 显示器";
// Why the window opens on none of the platforms it could use: each reason, joined by
// kReasonSeparator, then kFullStop.
inline constexpr std::string_view kReasonSeparator = "；";
// "X 显示器“:0.5”没有 5 号屏幕（它只有 1 个屏幕，编号从 0 起）".
inline constexpr std::string_view kXScreenMissing = "X 显示器";
inline constexpr std::string_view kXScreenNumber = "没有 ";
inline constexpr std::string_view kXScreenCount = " 号屏幕（它只有 ";
inline constexpr std::string_view kXScreenCountEnd = " 个屏幕，编号从 0 起）";
/// In a Wayland session: no X display to fall back on.
inline constexpr std::string_view kNoXwayland = "DISPLAY 未设置，无法经 Xwayland 打开窗口";
// "找不到 Qt 的平台插件“wayland”（应在“/usr/lib/…/platforms”中），请安装提供它的 qt6-wayland
// 软件包".
inline constexpr std::string_view kQtPlatformPluginMissing = "找不到 Qt 的平台插件";
inline constexpr std::string_view kQtPlatformPluginFolder = "（应在";
inline constexpr std::string_view kQtWaylandPackage = "中），请安装提供它的 qt6-wayland 软件包";
/// Followed by WAYLAND_DISPLAY in “ ”.
inline constexpr std::string_view kCannotOpenWaylandDisplay = "无法连接 Wayland 显示服务器";
// "Wayland 显示服务器“wayland-1”不提供窗口所需的 wl_compositor".
inline constexpr std::string_view kWaylandDisplay = "Wayland 显示服务器";
inline constexpr std::string_view kWaylandOffersNoSurfaces = "不提供窗口所需的 wl_compositor";
/// Qt's own Chinese texts are missing: "…（<folder> 中的 qtbase_zh_CN.qm…）…".
inline constexpr std::string_view kQtTextsMissing = "未安装 Qt 自带的中文文本（";
inline constexpr std::string_view kQtTextsMissingEnd =
    " 中的 qtbase_zh_CN.qm，由 qt6-translations-l10n 软件包提供），Qt 自己的按钮将显示英文。";

}  // namespace dca::texts
