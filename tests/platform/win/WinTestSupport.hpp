#pragma once

#include <windows.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/GammaRamp.hpp"
#include "platform/UniqueHandle.hpp"
#include "platform/win/WinHandles.hpp"

namespace dca::wintest {

using win::KernelHandle;
/// A module from LoadLibrary, freed with FreeLibrary.
using LibraryHandle = UniqueHandle<HMODULE, &FreeLibrary>;
/// A window of our own that nothing else destroys, destroyed with DestroyWindow.
using WindowHandle = UniqueHandle<HWND, &DestroyWindow>;
/// A hook from SetWindowsHookEx, removed with UnhookWindowsHookEx.
using HookHandle = UniqueHandle<HHOOK, &UnhookWindowsHookEx>;
/// An icon or cursor from LoadImage without LR_SHARED, destroyed with DestroyIcon.
using IconHandle = UniqueHandle<HICON, &DestroyIcon>;

/// The display's ramp as GetDeviceGammaRamp on a device context of our own reports it.
[[nodiscard]] std::optional<GammaRamp> ReadDisplayRamp();
/// SetDeviceGammaRamp on a device context of our own; false when the display refuses it.
[[nodiscard]] bool WriteDisplayRamp(const GammaRamp& ramp);

/// The monitors as EnumDisplayMonitors lists them: device names (\\.\DISPLAY1, ...), primary
/// first.
[[nodiscard]] std::vector<std::wstring> MonitorDevices();

/// Wine's VidMode path keeps only the high byte of each word: the words as the display reports
/// them back after `ramp` was accepted.
[[nodiscard]] GammaRamp AsDisplayKeepsIt(const GammaRamp& ramp);

/// Whether this Wine takes `ramp`: it refuses every ramp that lifts a channel's black level above
/// what its 8-bit store keeps as zero.
[[nodiscard]] bool DisplayTakes(const GammaRamp& ramp);

/// "word 300 (green, level 44): 0x1234 != 0x1200, ..." for the first differing words, or empty.
[[nodiscard]] std::string RampDifferences(const GammaRamp& actual, const GammaRamp& expected);

/// A smooth ramp below the identity that every display takes: level i has intensity
/// 65535 * (i / 255)^exponent, rounded, scaled by `scale` per channel.
[[nodiscard]] GammaRamp CurveRamp(double exponent, double redScale, double greenScale,
                                  double blueScale);

/// The directory of this test program.
[[nodiscard]] std::filesystem::path ThisProgramDirectory();

/// A path given on the command line: under Wine a Unix path is turned into its DOS form.
[[nodiscard]] std::filesystem::path PathFromCommandLine(const std::string& argument);

/// Writes `bytes` to `path`, replacing it; false on failure.
[[nodiscard]] bool WriteBinaryFile(const std::filesystem::path& path, const std::string& bytes);
/// The whole file, or nullopt.
[[nodiscard]] std::optional<std::string> ReadBinaryFile(const std::filesystem::path& path);

/// Runs `program` with `arguments` (quoted as needed), waits at most `timeoutMs` and returns its
/// exit code; nullopt when it could not start or did not end in time (it is then killed).
[[nodiscard]] std::optional<DWORD> RunProgram(const std::filesystem::path& program,
                                              const std::vector<std::wstring>& arguments,
                                              DWORD timeoutMs = 30000);

/// What a message box showed.
struct SeenMessageBox {
  HWND owner = nullptr;
  bool ownerWasEnabled = true;
  std::wstring title;
  std::wstring text;
  HICON icon = nullptr;
  int buttons = 0;
  std::wstring buttonText;
};

/// While alive, closes every message box of this thread as soon as it is shown (by clicking its
/// button, as a user would) and records what it showed. Works from a thread timer, which the
/// box's own modal loop dispatches.
class MessageBoxCloser {
 public:
  MessageBoxCloser();
  MessageBoxCloser(const MessageBoxCloser&) = delete;
  MessageBoxCloser& operator=(const MessageBoxCloser&) = delete;
  ~MessageBoxCloser();

  [[nodiscard]] const std::vector<SeenMessageBox>& Seen() const { return seen_; }

 private:
  static void CALLBACK OnTimer(HWND window, UINT message, UINT_PTR id, DWORD time);
  void CloseOpenBoxes();

  UINT_PTR timer_ = 0;
  std::vector<SeenMessageBox> seen_;
};

/// The version resource of the program at `path`, or nullopt when it has none.
[[nodiscard]] std::optional<std::vector<char>> ReadVersionInfo(const std::filesystem::path& path);
/// One string of a version resource's Chinese (PRC) Unicode block; empty when it is not there.
[[nodiscard]] std::wstring VersionString(const std::vector<char>& block, const wchar_t* name);

/// The tooltip window that `owner` made on this thread, as Windows lists the thread's windows;
/// null when there is none.
[[nodiscard]] HWND TooltipOf(HWND owner);

/// The wide text of a window.
[[nodiscard]] std::wstring WindowText(HWND window);

}  // namespace dca::wintest
