#include "platform/win/WinProgramFiles.hpp"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/RampFile.hpp"

namespace dca::win {
namespace {

struct FindCloser {
  void operator()(HANDLE find) const { FindClose(find); }
};
using FindHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, FindCloser>;

constexpr DWORD kNotAnOrdinaryFile =
    FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// Paths may be longer than MAX_PATH; stop well before DWORD trouble.
constexpr DWORD kLongestModulePath = 1 << 16;

constexpr std::wstring_view kLongPathPrefix = L"\\\\?\\";
constexpr std::wstring_view kLongUncPrefix = L"\\\\?\\UNC\\";
constexpr std::wstring_view kDevicePrefix = L"\\\\.\\";
constexpr std::wstring_view kUncPrefix = L"\\\\";

bool IsSeparator(wchar_t c) {
  return c == L'\\' || c == L'/';
}

// "X:\..."; a drive letter without a separator is relative to that drive's current directory.
bool IsDriveAbsolute(std::wstring_view text) {
  return text.size() >= 3 &&
         ((text[0] >= L'A' && text[0] <= L'Z') || (text[0] >= L'a' && text[0] <= L'z')) &&
         text[1] == L':' && IsSeparator(text[2]);
}

// "\\server\share\..."
bool IsUnc(std::wstring_view text) {
  return text.size() >= 3 && IsSeparator(text[0]) && IsSeparator(text[1]) && !IsSeparator(text[2]);
}

}  // namespace

std::filesystem::path LongPathForm(const std::filesystem::path& directory) {
  std::wstring text = directory.native();
  // The separator and the ramp file's name come after the directory.
  const std::size_t longest = text.size() + 1 + kRampFileName.size();
  if (longest < MAX_PATH || text.starts_with(kLongPathPrefix) || text.starts_with(kDevicePrefix)) {
    return directory;
  }
  const bool unc = IsUnc(text);
  if (!unc && !IsDriveAbsolute(text)) {
    return directory;
  }
  // The long form is passed on as it is: no forward slashes in it.
  std::replace(text.begin(), text.end(), L'/', L'\\');
  if (unc) {
    return std::filesystem::path(std::wstring(kLongUncPrefix) + text.substr(kUncPrefix.size()));
  }
  return std::filesystem::path(std::wstring(kLongPathPrefix) + text);
}

std::optional<std::filesystem::path> WinProgramFiles::ExecutableDirectory() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD capacity = static_cast<DWORD>(buffer.size());
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), capacity);
    if (length == 0) {
      return std::nullopt;
    }
    // A result that fills the buffer was cut short.
    if (length < capacity) {
      buffer.resize(length);
      break;
    }
    if (capacity >= kLongestModulePath) {
      return std::nullopt;
    }
    buffer.resize(buffer.size() * 2);
  }
  return LongPathForm(std::filesystem::path(buffer).parent_path());
}

bool WinProgramFiles::RampFileExists(const std::filesystem::path& path) {
  WIN32_FIND_DATAW entry{};
  HANDLE first = FindFirstFileW(path.c_str(), &entry);
  if (first == INVALID_HANDLE_VALUE) {
    return false;
  }
  const FindHandle find(first);
  do {
    if ((entry.dwFileAttributes & kNotAnOrdinaryFile) == 0) {
      return true;
    }
  } while (FindNextFileW(find.get(), &entry) != FALSE);
  return false;
}

}  // namespace dca::win
