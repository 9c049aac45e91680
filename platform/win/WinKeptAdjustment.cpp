#include "platform/win/WinKeptAdjustment.hpp"

#include <windows.h>
// After windows.h, which they need.
#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "core/RampFile.hpp"
#include "platform/win/WideText.hpp"
#include "platform/win/WinErrorText.hpp"

namespace dca::win {
namespace {

constexpr const wchar_t* kFolderName = L"display-colour-adjuster";
// Paths may be longer than MAX_PATH; stop well before DWORD trouble.
constexpr DWORD kLongestPath = 1 << 16;

struct TaskMemory {
  void operator()(wchar_t* text) const { CoTaskMemFree(text); }
};

// The user's roaming application data: APPDATA as the user's session sets it, else the known
// folder it names.
std::expected<std::wstring, Error> ApplicationData() {
  std::wstring value(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetEnvironmentVariableW(L"APPDATA", value.data(), static_cast<DWORD>(value.size()));
    if (length == 0 || length >= kLongestPath) {
      break;
    }
    if (length < value.size()) {
      value.resize(length);
      return value;
    }
    value.resize(length);
  }
  wchar_t* known = nullptr;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &known);
  const std::unique_ptr<wchar_t, TaskMemory> held(known);
  if (FAILED(result) || known == nullptr) {
    return std::unexpected(
        SystemError("SHGetKnownFolderPath FOLDERID_RoamingAppData", static_cast<DWORD>(result)));
  }
  return std::wstring(known);
}

std::expected<std::wstring, Error> KeptFolder() {
  const std::expected<std::wstring, Error> data = ApplicationData();
  if (!data) {
    return std::unexpected(data.error());
  }
  return *data + L"\\" + kFolderName;
}

// The files in `folder` that keep an output's ramp, sorted by output name; none when the folder
// is not there.
std::expected<std::vector<std::pair<std::string, std::wstring>>, Error> KeptFiles(
    const std::wstring& folder) {
  std::vector<std::pair<std::string, std::wstring>> files;  // output name, file name
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      return files;
    }
    return std::unexpected(SystemError("FindFirstFileW " + WideToUtf8(folder), error));
  }
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      continue;
    }
    if (const std::optional<std::string> output =
            OutputNameOfKeptRamp(WideToUtf8(found.cFileName))) {
      files.emplace_back(*output, found.cFileName);
    }
  } while (FindNextFileW(search, &found) != FALSE);
  FindClose(search);
  std::sort(files.begin(), files.end());
  return files;
}

std::expected<void, Error> RemoveFile(const std::wstring& path) {
  if (DeleteFileW(path.c_str()) == FALSE) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
      return std::unexpected(SystemError("DeleteFileW " + WideToUtf8(path), error));
    }
  }
  return {};
}

// The kept ramps' folder and the files in it that keep an output's ramp.
struct KeptPlace {
  std::wstring folder;
  std::vector<std::pair<std::string, std::wstring>> files;  // output name, file name
};

std::expected<KeptPlace, Error> FindKept() {
  std::expected<std::wstring, Error> folder = KeptFolder();
  if (!folder) {
    return std::unexpected(folder.error());
  }
  auto files = KeptFiles(*folder);
  if (!files) {
    return std::unexpected(files.error());
  }
  return KeptPlace{std::move(*folder), std::move(*files)};
}

// The kept files in `folder` whose names `keep` does not hold, removed.
std::expected<void, Error> RemoveKeptFiles(
    const std::wstring& folder, const std::vector<std::pair<std::string, std::wstring>>& files,
    const std::set<std::wstring>& keep = {}) {
  for (const auto& [output, file] : files) {
    if (!keep.contains(file)) {
      if (const std::expected<void, Error> removed = RemoveFile(folder + L"\\" + file); !removed) {
        return removed;
      }
    }
  }
  return {};
}

std::expected<std::wstring, Error> ProgramPath() {
  std::wstring path(MAX_PATH, L'\0');
  while (path.size() < kLongestPath) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) {
      return std::unexpected(SystemError("GetModuleFileNameW", GetLastError()));
    }
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
  return std::unexpected(Error{"GetModuleFileNameW", "the path is too long"});
}

// One argument of a command line as CommandLineToArgvW splits it: in quotes where it holds a
// space, a tab or nothing; the tests' and the program's arguments hold no quotes.
std::wstring CommandArgument(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) {
    return argument;
  }
  return L"\"" + argument + L"\"";
}

}  // namespace

std::expected<void, Error> WinKeptAdjustment::Keep(std::span<const RampToKeep> ramps) {
  const std::expected<KeptPlace, Error> before = FindKept();
  if (!before) {
    return std::unexpected(before.error());
  }
  const std::wstring& folder = before->folder;
  if (CreateDirectoryW(folder.c_str(), nullptr) == FALSE &&
      GetLastError() != ERROR_ALREADY_EXISTS) {
    return std::unexpected(SystemError("CreateDirectoryW " + WideToUtf8(folder), GetLastError()));
  }
  // The new ramps are in place before the old ones go, so that a failure keeps at least those.
  std::set<std::wstring> kept;
  for (const RampToKeep& ramp : ramps) {
    const std::wstring name = Utf8ToWide(KeptRampFileName(ramp.outputName));
    if (const std::expected<void, SaveError> saved =
            writer_.SaveFile(FilePath(folder + L"\\" + name), ramp.text);
        !saved) {
      return std::unexpected(saved.error().error);
    }
    kept.insert(name);
  }
  return RemoveKeptFiles(folder, before->files, kept);
}

std::expected<std::vector<KeptRampFile>, Error> WinKeptAdjustment::Kept(std::size_t limit) {
  const std::expected<KeptPlace, Error> place = FindKept();
  if (!place) {
    return std::unexpected(place.error());
  }
  const std::wstring& folder = place->folder;
  std::vector<KeptRampFile> kept;
  for (const auto& [output, file] : place->files) {
    kept.push_back({output, files_.ReadFile(FilePath(folder + L"\\" + file), limit)});
  }
  return kept;
}

std::expected<void, Error> WinKeptAdjustment::RegisterAtLogin(
    std::span<const std::string> arguments) {
  const std::expected<std::wstring, Error> program = ProgramPath();
  if (!program) {
    return std::unexpected(program.error());
  }
  // Always in quotes: Windows runs the value as a command line.
  std::wstring command = L"\"" + *program + L"\"";
  for (const std::string& argument : arguments) {
    command += L" " + CommandArgument(Utf8ToWide(argument));
  }
  const auto bytes = static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t));
  if (const LSTATUS status =
          RegSetKeyValueW(HKEY_CURRENT_USER, kRunKey, kRunValue, REG_SZ, command.c_str(), bytes);
      status != ERROR_SUCCESS) {
    return std::unexpected(
        SystemError("RegSetKeyValueW HKCU\\" + WideToUtf8(kRunKey), static_cast<DWORD>(status)));
  }
  return {};
}

std::expected<void, Error> WinKeptAdjustment::Forget() {
  const std::expected<KeptPlace, Error> place = FindKept();
  if (!place) {
    return std::unexpected(place.error());
  }
  const std::wstring& folder = place->folder;
  if (const std::expected<void, Error> removed = RemoveKeptFiles(folder, place->files); !removed) {
    return removed;
  }
  // A folder that holds files of the user's own stays.
  if (RemoveDirectoryW(folder.c_str()) == FALSE) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND &&
        error != ERROR_DIR_NOT_EMPTY) {
      return std::unexpected(SystemError("RemoveDirectoryW " + WideToUtf8(folder), error));
    }
  }
  const LSTATUS status = RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, kRunValue);
  if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
    return std::unexpected(
        SystemError("RegDeleteKeyValueW HKCU\\" + WideToUtf8(kRunKey), static_cast<DWORD>(status)));
  }
  return {};
}

}  // namespace dca::win
