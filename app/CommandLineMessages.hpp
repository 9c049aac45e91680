#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "core/RampFile.hpp"
#include "platform/DisplayGamma.hpp"
#include "platform/Error.hpp"
#include "platform/FileWriter.hpp"
#include "platform/ProgramFiles.hpp"

// The command line's messages, worded here from the texts of app/Texts.hpp; the runner only
// picks them.
namespace dca {

/// The parts one after the other.
[[nodiscard]] std::string Joined(std::initializer_list<std::string_view> parts);

/// `message` as a line for standard error, after the program's name:
/// "display-colour-adjuster：…\n".
[[nodiscard]] std::string ProgramMessageLine(std::string_view message);

/// A usage error's message with the hint to --help.
[[nodiscard]] std::string UsageMessage(std::string_view why);

/// What failed below the program, "（原因：…）"; empty when nothing is known.
[[nodiscard]] std::string CauseText(const Error& error);

/// Why there is no screen, with what failed below, then `ending` ("。显示器未作更改。").
[[nodiscard]] std::string NoScreenMessage(const NoScreen& why, std::string_view ending);

/// No output in use to work on, then `ending`.
[[nodiscard]] std::string NoOutputMessage(std::string_view ending);

/// "没有名为“HDMI-2”的显示输出（正在使用的显示输出：HDMI-1、DP-1）。用 --help 查看用法。"
[[nodiscard]] std::string NoSuchOutputMessage(std::string_view name, std::string_view namesInUse);

/// The current ramp could not be read, with the cause, then `ending`.
[[nodiscard]] std::string CaptureFailedMessage(const Error& error, std::string_view ending);

/// The file `shown` could not be saved, with the kind and the cause.
[[nodiscard]] std::string SaveFailedMessage(std::string_view shown, const SaveError& error);

/// Standard output could not be written.
[[nodiscard]] std::string StandardOutputFailedMessage();

/// The program's folder is unknown, so there is no default ramp file.
[[nodiscard]] std::string ProgramFolderUnknownMessage();

/// The default ramp file `shown` is not there.
[[nodiscard]] std::string DefaultRampFileMissingMessage(std::string_view shown);

/// The command line's finer reason for a file that did not open; nullopt where the window's
/// problem text says it (无法打开文件) or the file opened.
[[nodiscard]] std::optional<std::string_view> OpenFailureText(FileReadStatus status);

/// The ramp file `shown` cannot be used: `problem` says why.
[[nodiscard]] std::string RampFileBadMessage(std::string_view shown, std::string_view problem);

/// A percent of --adjust out of the sliders' range.
[[nodiscard]] std::string PercentOutOfRangeMessage(int percent);

/// How a refusal names the output that refused.
enum class RefusalWording {
  ByName,   ///< "显示输出“HDMI-1”未接受颜色设置"
  ByPlace,  ///< "第 2 个显示输出（共 3 个）…", or "显示器…" when it is the only one
};

/// Output `name`, at `place` (from 1) of `count`, refused the ramp for `error`.
[[nodiscard]] std::string RefusedMessage(RefusalWording wording, std::string_view name,
                                         std::size_t place, std::size_t count, const Error& error);

/// Output `name` shows advanced colour (HDR), where Windows may not show the ramp.
[[nodiscard]] std::string AdvancedColourMessage(std::string_view name);

/// The desktop keeps the adjustment itself; no log-in entry was made.
[[nodiscard]] std::string KeptByDesktopMessage();
/// The ramps could not be kept, for `error`.
[[nodiscard]] std::string KeepFailedMessage(const Error& error);
/// The ramps were kept but the log-in entry could not be made, for `error`.
[[nodiscard]] std::string LoginEntryFailedMessage(const Error& error);
/// The kept ramps could not be read, for `error`.
[[nodiscard]] std::string KeptUnreadableMessage(const Error& error);
/// Nothing is kept.
[[nodiscard]] std::string NoKeptRampsMessage();
/// The ramp kept for output `name` cannot be used: `problem` says why.
[[nodiscard]] std::string KeptRampBadMessage(std::string_view name, std::string_view problem);
/// Output `name` has a kept ramp but is not in use.
[[nodiscard]] std::string KeptOutputAwayMessage(std::string_view name);
/// What the program keeps could not be removed, for `error`.
[[nodiscard]] std::string ForgetFailedMessage(const Error& error);
/// The desktop's profiles could not be given back, for `error`.
[[nodiscard]] std::string ProfilesNotGivenBackMessage(const Error& error);

}  // namespace dca
