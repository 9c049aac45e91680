// A small program that the platform tests start, copy and open, to watch the services from the
// outside:
//
//   probe                 writes "opened" to shell-opened.txt beside itself (a shell target)
//   probe where OUTFILE   writes the executable directory (UTF-8) and whether mc.ms is beside it
//   probe end OUTFILE     ends the process; writes to OUTFILE only if that returned
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/RampFile.hpp"
#include "platform/win/WideText.hpp"
#include "platform/win/WinProcess.hpp"
#include "platform/win/WinProgramFiles.hpp"

namespace {

std::vector<std::wstring> Arguments() {
  int count = 0;
  LPWSTR* list = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::wstring> arguments;
  for (int i = 1; list != nullptr && i < count; ++i) {
    arguments.emplace_back(list[i]);
  }
  LocalFree(list);
  return arguments;
}

bool Write(const std::filesystem::path& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  return static_cast<bool>(file);
}

}  // namespace

int main() {
  const std::vector<std::wstring> arguments = Arguments();
  if (arguments.empty()) {
    std::wstring self(32768, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    return Write(std::filesystem::path(self).parent_path() / L"shell-opened.txt", "opened") ? 0 : 1;
  }
  if (arguments.size() == 2 && arguments[0] == L"where") {
    dca::win::WinProgramFiles files;
    const std::optional<std::filesystem::path> directory = files.ExecutableDirectory();
    if (!directory) {
      return 3;
    }
    const bool present = files.RampFileExists(dca::RampFilePath(*directory));
    return Write(arguments[1],
                 dca::win::WideToUtf8(directory->native()) + "\n" + (present ? "1" : "0"))
               ? 0
               : 1;
  }
  if (arguments.size() == 2 && arguments[0] == L"end") {
    dca::win::WinProcess process;
    static_cast<dca::ProcessControl&>(process).EndProcess();
    Write(arguments[1], "returned");
    return 4;
  }
  return 2;
}
