#include "platform/win/WinProgramFiles.hpp"

#include <windows.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "core/RampFile.hpp"
#include "platform/win/WinHandles.hpp"

namespace dca::win {
namespace {

// Checked against INVALID_HANDLE_VALUE before it is held.
using FileHandle = KernelHandle;

// ReadFile takes a DWORD count; read in pieces well below that.
constexpr std::size_t kLargestRead = std::size_t{1} << 20;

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

// Why CreateFileW failed on `path`. A folder does not open without FILE_FLAG_BACKUP_SEMANTICS and
// reports ERROR_ACCESS_DENIED like a file the user may not read; its attributes tell them apart.
FileReadStatus OpenFailure(DWORD error, const FilePath& path) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return FileReadStatus::NotFound;
    case ERROR_ACCESS_DENIED: {
      const DWORD attributes = GetFileAttributesW(path.CStr());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return FileReadStatus::IsFolder;
      }
      return FileReadStatus::NotAllowed;
    }
    default:
      return FileReadStatus::CannotOpen;
  }
}

}  // namespace

FilePath LongPathForm(const FilePath& directory) {
  std::wstring text = directory.Native();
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
    return FilePath(std::wstring(kLongUncPrefix) + text.substr(kUncPrefix.size()));
  }
  return FilePath(std::wstring(kLongPathPrefix) + text);
}

std::optional<FilePath> WinProgramFiles::ExecutableDirectory() {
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
  const std::optional<FilePath> directory = FilePath(std::move(buffer)).Parent();
  if (!directory) {
    return std::nullopt;
  }
  return LongPathForm(*directory);
}

bool WinProgramFiles::RampFileExists(const FilePath& path) {
  WIN32_FIND_DATAW entry{};
  HANDLE first = FindFirstFileW(path.CStr(), &entry);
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

FileContents WinProgramFiles::ReadFile(const FilePath& path, std::size_t limit) {
  // Without FILE_FLAG_BACKUP_SEMANTICS a directory does not open.
  HANDLE opened =
      CreateFileW(path.CStr(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (opened == INVALID_HANDLE_VALUE) {
    return {OpenFailure(GetLastError(), path), {}, false};
  }
  const FileHandle file(opened);
  // One byte past the limit tells whether the file goes on.
  FileContents contents{FileReadStatus::Read, std::string(limit + 1, '\0'), false};
  std::size_t got = 0;
  while (got < contents.bytes.size()) {
    const DWORD wanted = static_cast<DWORD>(std::min(contents.bytes.size() - got, kLargestRead));
    DWORD count = 0;
    if (::ReadFile(file.get(), contents.bytes.data() + got, wanted, &count, nullptr) == FALSE) {
      return {FileReadStatus::CannotRead, {}, false};
    }
    if (count == 0) {
      break;
    }
    got += count;
  }
  contents.complete = got <= limit;
  contents.bytes.resize(contents.complete ? got : limit);
  return contents;
}

}  // namespace dca::win
