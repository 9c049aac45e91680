/*
 * Win32 helpers for tests: they read and write the display's gamma ramp, build and compare ramps,
 * run child programs, read version resources and inspect windows. Ramp words cross the GDI
 * boundary as unsigned values and are held as signed 16-bit words with the same bits. Window
 * lookups first gather handles through an enumeration callback and then filter them by class and
 * owner. Message boxes are handled from a timer callback that finds its object through one
 * file-level pointer, so that object and the boxes it closes must belong to the same thread, which
 * must be dispatching messages.
 */
#include "tests/platform/win/WinTestSupport.hpp"

// After windows.h, which it needs.
#include <commctrl.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace dca::wintest {
namespace {

using GdiRamp = std::array<WORD, kRampWords>;

// A timer callback receives no user pointer, so OnTimer reaches its object through this. It holds
// a single closer, so closers must not overlap in lifetime.
MessageBoxCloser* activeCloser = nullptr;

// Quotes one argument so that the usual Windows argv parsing gives it back unchanged. An empty
// argument becomes "" and so still counts as an argument. Backslashes are counted rather than
// copied at once, because their meaning depends on whether a quote follows.
std::wstring QuoteArgument(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) {
    return argument;
  }
  std::wstring quoted = L"\"";
  int backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      // Before a quote, n backslashes become 2n + 1: the pairs stand for the originals and the odd
      // one escapes the quote. One backslash and a quote thus become three backslashes and a
      // quote.
      quoted.append(static_cast<std::size_t>(backslashes * 2 + 1), L'\\');
    } else {
      quoted.append(static_cast<std::size_t>(backslashes), L'\\');
    }
    backslashes = 0;
    quoted += c;
  }
  // Trailing backslashes come right before the closing quote, so they are doubled to keep it from
  // being escaped.
  quoted.append(static_cast<std::size_t>(backslashes * 2), L'\\');
  quoted += L'"';
  return quoted;
}

// Returning TRUE keeps the enumeration going; FALSE would end it after the first window.
BOOL CALLBACK CollectThreadWindow(HWND window, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  return TRUE;
}

BOOL CALLBACK CollectChild(HWND window, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  return TRUE;
}

// The buffer starts zeroed, so a failed call yields an empty name, which matches no class compared
// here.
std::wstring ClassOf(HWND window) {
  std::array<wchar_t, 64> name{};
  GetClassNameW(window, name.data(), static_cast<int>(name.size()));
  return name.data();
}

}  // namespace

std::optional<GammaRamp> ReadDisplayRamp() {
  const win::WindowDC screen = win::WindowDCOf(GetDesktopWindow());
  GdiRamp words{};
  if (!screen || GetDeviceGammaRamp(screen.get(), words.data()) == FALSE) {
    return std::nullopt;
  }
  GammaRamp ramp;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // The cast keeps the bits: 0xFFFF becomes -1. WriteDisplayRamp reverses it.
    ramp.words[i] = static_cast<std::int16_t>(words[i]);
  }
  return ramp;
}

bool WriteDisplayRamp(const GammaRamp& ramp) {
  GdiRamp words{};
  for (std::size_t i = 0; i < words.size(); ++i) {
    words[i] = static_cast<WORD>(ramp.words[i]);
  }
  const win::WindowDC screen = win::WindowDCOf(GetDesktopWindow());
  return screen && SetDeviceGammaRamp(screen.get(), words.data()) != FALSE;
}

std::vector<std::wstring> MonitorDevices() {
  struct Found {
    std::vector<std::wstring> primary;
    std::vector<std::wstring> others;
  } found;
  EnumDisplayMonitors(
      nullptr, nullptr,
      [](HMONITOR monitor, HDC, LPRECT, LPARAM data) -> BOOL {
        MONITORINFOEXW info{};
        // The size tells GetMonitorInfoW that this is the extended structure, the one with room
        // for szDevice.
        info.cbSize = sizeof(info);
        if (GetMonitorInfoW(monitor, &info) != FALSE) {
          auto* lists = reinterpret_cast<Found*>(data);
          ((info.dwFlags & MONITORINFOF_PRIMARY) != 0 ? lists->primary : lists->others)
              .push_back(info.szDevice);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  found.primary.insert(found.primary.end(), found.others.begin(), found.others.end());
  return found.primary;
}

GammaRamp AsDisplayKeepsIt(const GammaRamp& ramp) {
  GammaRamp kept;
  for (std::size_t i = 0; i < ramp.words.size(); ++i) {
    // The word is made unsigned before the shift; a negative one would otherwise carry its sign
    // into the high byte.
    const unsigned high = static_cast<std::uint16_t>(ramp.words[i]) >> 8;
    // Multiplying by 0x101 puts the byte in both halves: 0x1234 gives 0x12, then 0x1212.
    kept.words[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(high * 0x101));
  }
  return kept;
}

bool DisplayTakes(const GammaRamp& ramp) {
  const GammaRamp kept = AsDisplayKeepsIt(ramp);
  for (std::size_t channel = 0; channel < 3; ++channel) {
    // Checks level 0 of each channel after the low byte is dropped: 0x00FF still counts as zero,
    // while 0x0100 becomes 0x0101 and is refused.
    if (kept.words[256 * channel] != 0) {
      return false;
    }
  }
  return true;
}

std::string RampDifferences(const GammaRamp& actual, const GammaRamp& expected) {
  static constexpr std::array<const char*, 3> kChannelNames{"red", "green", "blue"};
  std::ostringstream out;
  int shown = 0;
  int total = 0;
  for (std::size_t i = 0; i < actual.words.size(); ++i) {
    if (actual.words[i] == expected.words[i]) {
      continue;
    }
    ++total;
    // The text stops after six differences, but the total goes on counting.
    if (shown < 6) {
      std::array<char, 96> line{};
      std::snprintf(line.data(), line.size(), "word %zu (%s, level %zu): 0x%04X != 0x%04X; ", i,
                    kChannelNames[i / kInputLevels], i % kInputLevels,
                    static_cast<unsigned>(static_cast<std::uint16_t>(actual.words[i])),
                    static_cast<unsigned>(static_cast<std::uint16_t>(expected.words[i])));
      out << line.data();
      ++shown;
    }
  }
  if (total > 0) {
    out << total << " words differ";
  }
  return out.str();
}

GammaRamp CurveRamp(double exponent, double redScale, double greenScale, double blueScale) {
  const std::array<double, 3> scales{redScale, greenScale, blueScale};
  GammaRamp ramp;
  for (ChannelIndex c = 0; c < kChannels; ++c) {
    for (int i = 0; i < kInputLevels; ++i) {
      const double intensity =
          65535.0 * std::pow(i / 255.0, exponent) * scales[static_cast<std::size_t>(c)];
      // The rounded value must lie in 0..65535 or it wraps. With exponent 1 and scale 1, level 128
      // gives 32896, stored as -32640.
      ramp.At(i, c) = static_cast<std::int16_t>(static_cast<std::uint16_t>(std::lround(intensity)));
    }
  }
  return ramp;
}

std::filesystem::path ThisProgramDirectory() {
  std::wstring buffer(32768, L'\0');
  const DWORD length =
      GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  // The returned length leaves out the terminator; on failure it is 0 and the resulting path is
  // empty.
  buffer.resize(length);
  return std::filesystem::path(buffer).parent_path();
}

std::filesystem::path PathFromCommandLine(const std::string& argument) {
  using DosName = LPWSTR(CDECL*)(LPCSTR);
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  // Wine's kernel32 exports this function and Windows' own does not, so a null pointer means the
  // argument is used as it stands.
  const auto toDos = reinterpret_cast<DosName>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_dos_file_name")));
  if (toDos != nullptr && argument.starts_with('/')) {
    if (LPWSTR dos = toDos(argument.c_str())) {
      std::filesystem::path path(dos);
      // The converted name is allocated on the process heap and belongs to the caller; the path
      // has already copied it.
      HeapFree(GetProcessHeap(), 0, dos);
      return path;
    }
  }
  return std::filesystem::path(argument);
}

bool WriteBinaryFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file);
}

std::optional<std::string> ReadBinaryFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return std::nullopt;
  }
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

std::optional<DWORD> RunProgram(const std::filesystem::path& program,
                                const std::vector<std::wstring>& arguments, DWORD timeoutMs) {
  std::wstring commandLine = QuoteArgument(program.wstring());
  for (const std::wstring& argument : arguments) {
    commandLine += L' ';
    commandLine += QuoteArgument(argument);
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  // CreateProcessW may write to the command line, so it gets the string's own mutable buffer.
  if (CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                     nullptr, &startup, &process) == FALSE) {
    return std::nullopt;
  }
  const KernelHandle thread(process.hThread);
  const KernelHandle running(process.hProcess);
  if (WaitForSingleObject(running.get(), timeoutMs) != WAIT_OBJECT_0) {
    TerminateProcess(running.get(), 99);
    // TerminateProcess returns before the process is gone, so this waits up to five seconds for it
    // to end.
    WaitForSingleObject(running.get(), 5000);
    return std::nullopt;
  }
  DWORD code = 0;
  if (GetExitCodeProcess(running.get(), &code) == FALSE) {
    return std::nullopt;
  }
  return code;
}

MessageBoxCloser::MessageBoxCloser() {
  activeCloser = this;
  // Without a window the passed id is ignored and a new one is returned, which KillTimer needs
  // later.
  timer_ = SetTimer(nullptr, 0, 50, &MessageBoxCloser::OnTimer);
}

MessageBoxCloser::~MessageBoxCloser() {
  KillTimer(nullptr, timer_);
  activeCloser = nullptr;
}

void CALLBACK MessageBoxCloser::OnTimer(HWND /*window*/, UINT /*message*/, UINT_PTR /*id*/,
                                        DWORD /*time*/) {
  // A timer message already queued can still be dispatched after KillTimer, when the pointer is
  // null again.
  if (activeCloser != nullptr) {
    activeCloser->CloseOpenBoxes();
  }
}

void MessageBoxCloser::CloseOpenBoxes() {
  std::vector<HWND> windows;
  // Handles are collected before any box is closed, so windows are not destroyed in the middle of
  // the enumeration.
  EnumThreadWindows(GetCurrentThreadId(), &CollectThreadWindow, reinterpret_cast<LPARAM>(&windows));
  for (HWND window : windows) {
    // "#32770" is the system's dialog class, which message boxes use.
    if (ClassOf(window) != L"#32770" || IsWindowVisible(window) == FALSE) {
      continue;
    }
    SeenMessageBox seen;
    seen.owner = GetWindow(window, GW_OWNER);
    // Read before the click, since closing a modal box enables its owner again.
    seen.ownerWasEnabled = seen.owner != nullptr && IsWindowEnabled(seen.owner) != FALSE;
    seen.title = WindowText(window);
    std::vector<HWND> children;
    EnumChildWindows(window, &CollectChild, reinterpret_cast<LPARAM>(&children));
    HWND button = nullptr;
    for (HWND child : children) {
      const std::wstring kind = ClassOf(child);
      if (kind == L"Button") {
        ++seen.buttons;
        // With several buttons, the last one enumerated supplies the text and gets the click,
        // while the count covers them all.
        seen.buttonText = WindowText(child);
        button = child;
      } else if (kind == L"Static") {
        // The icon and the message are both Static controls; the one that returns an icon handle
        // is the picture.
        const auto icon = reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0));
        if (icon != nullptr) {
          seen.icon = icon;
        } else if (!WindowText(child).empty()) {
          seen.text = WindowText(child);
        }
      }
    }
    // Recorded before the click, which runs synchronously and may destroy the box.
    seen_.push_back(seen);
    if (button != nullptr) {
      SendMessageW(button, BM_CLICK, 0, 0);
    } else {
      PostMessageW(window, WM_COMMAND, IDOK, 0);
    }
  }
}

std::optional<std::vector<char>> ReadVersionInfo(const std::filesystem::path& path) {
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), nullptr);
  if (size == 0) {
    return std::nullopt;
  }
  std::vector<char> block(size);
  if (GetFileVersionInfoW(path.c_str(), 0, size, block.data()) == FALSE) {
    return std::nullopt;
  }
  return block;
}

std::wstring VersionString(const std::vector<char>& block, const wchar_t* name) {
  void* value = nullptr;
  UINT length = 0;
  const std::wstring query = std::wstring(L"\\StringFileInfo\\080404b0\\") + name;
  // The value points into `block`, so the string is copied out before returning.
  if (VerQueryValueW(block.data(), query.c_str(), &value, &length) == FALSE || length == 0) {
    return {};
  }
  return std::wstring(static_cast<const wchar_t*>(value));
}

HWND TooltipOf(HWND owner) {
  std::vector<HWND> windows;
  EnumThreadWindows(GetCurrentThreadId(), &CollectThreadWindow, reinterpret_cast<LPARAM>(&windows));
  for (const HWND window : windows) {
    if (ClassOf(window) == TOOLTIPS_CLASSW && GetWindow(window, GW_OWNER) == owner) {
      return window;
    }
  }
  return nullptr;
}

std::wstring WindowText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int copied = GetWindowTextW(window, text.data(), length + 1);
  // The reported length may exceed the real one, so the text is cut to what was copied, which also
  // drops the terminator.
  text.resize(static_cast<std::size_t>(copied));
  return text;
}

}  // namespace dca::wintest
