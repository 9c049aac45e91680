#include "platform/win/WinProgramFiles.hpp"

#include <windows.h>

#include <memory>
#include <string>
#include <type_traits>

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

}  // namespace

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
  return std::filesystem::path(buffer).parent_path();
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
