#include "platform/win/WinFileWriter.hpp"

#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/win/WideText.hpp"
#include "platform/win/WinErrorText.hpp"
#include "platform/win/WinHandles.hpp"

namespace dca::win {
namespace {

constexpr std::size_t kLargestWrite = 1 << 20;
// Temporary names already taken (by an earlier run that was killed, say) are skipped.
constexpr int kTemporaryNameAttempts = 100;

SaveProblem KindOf(DWORD error) {
  switch (error) {
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
      return SaveProblem::NoFolder;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return SaveProblem::NotWritable;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return SaveProblem::DiskFull;
    default:
      return SaveProblem::WriteFailed;
  }
}

// Why `call` on `path` failed with `error`, in the kind the user is told and Windows' words.
std::unexpected<SaveError> Failed(std::string_view call, const std::wstring& path, DWORD error) {
  return std::unexpected(
      SaveError{KindOf(error), SystemError(std::string(call) + " " + WideToUtf8(path), error)});
}

// Checked against INVALID_HANDLE_VALUE before it is held.
using FileHandle = KernelHandle;

// The temporary file, deleted unless it has been moved over the target.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    file_.reset();
    if (!path_.empty() && !moved_) {
      DeleteFileW(path_.c_str());
    }
  }

  /// Creates a fresh file named after `name` in `folder` (empty, or ending in a separator);
  /// the Windows error otherwise.
  DWORD Create(const std::wstring& folder, const std::wstring& name) {
    const std::wstring prefix =
        folder + L"~" + name + L"." + std::to_wstring(GetCurrentProcessId()) + L".";
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
      std::wstring candidate = prefix + std::to_wstring(attempt) + L".tmp";
      HANDLE created = CreateFileW(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
      if (created != INVALID_HANDLE_VALUE) {
        file_.reset(created);
        path_ = std::move(candidate);
        return ERROR_SUCCESS;
      }
      const DWORD error = GetLastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
        return error;
      }
    }
    return ERROR_FILE_EXISTS;
  }

  [[nodiscard]] HANDLE File() const { return file_.get(); }
  [[nodiscard]] const std::wstring& Path() const { return path_; }
  /// Closes the file; false when the close fails.
  [[nodiscard]] bool Close() { return CloseHandle(file_.release()) != FALSE; }
  void Moved() { moved_ = true; }

 private:
  FileHandle file_;
  std::wstring path_;
  bool moved_ = false;
};

bool WriteAll(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const auto count = static_cast<DWORD>(std::min(bytes.size(), kLargestWrite));
    DWORD written = 0;
    if (WriteFile(file, bytes.data(), count, &written, nullptr) == FALSE || written == 0) {
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

}  // namespace

std::expected<void, SaveError> WinFileWriter::SaveFile(const FilePath& path,
                                                       std::string_view bytes) {
  const std::wstring& target = path.Native();
  const DWORD attributes = GetFileAttributesW(target.c_str());
  // The name follows the last separator, or a drive's colon ("C:name").
  const std::size_t split = target.find_last_of(L"\\/:");
  const std::size_t nameStart = split == std::wstring::npos ? 0 : split + 1;
  const std::wstring name = target.substr(nameStart);
  if ((attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) ||
      name.empty()) {
    return std::unexpected(SaveError{SaveProblem::TargetIsFolder,
                                     Error{"save " + WideToUtf8(target), "the path is a folder"}});
  }
  // Windows refuses to move over a read-only file; Wine would replace it. Either way the user
  // marked it so that it stays.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    return Failed("save", target, ERROR_ACCESS_DENIED);
  }
  TemporaryFile temporary;
  if (const DWORD error = temporary.Create(target.substr(0, nameStart), name);
      error != ERROR_SUCCESS) {
    return Failed("CreateFileW", target, error);
  }
  if (!WriteAll(temporary.File(), bytes) || FlushFileBuffers(temporary.File()) == FALSE) {
    return Failed("WriteFile", temporary.Path(), GetLastError());
  }
  if (!temporary.Close()) {
    return Failed("CloseHandle", temporary.Path(), GetLastError());
  }
  if (MoveFileExW(temporary.Path().c_str(), target.c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == FALSE) {
    return Failed("MoveFileExW", target, GetLastError());
  }
  temporary.Moved();
  return {};
}

}  // namespace dca::win
