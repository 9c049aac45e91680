// A small program that the platform tests start, copy and open, to watch the services from the
// outside:
//
//   probe                 writes "opened" to shell-opened.txt beside itself (a shell target)
//   probe where OUTFILE   writes three lines: the executable directory (UTF-8), whether mc.ms is
//                         beside it (1 or 0), and what LoadRampFile read from it: the 768 words
//                         separated by spaces, or "error" and the problem's number
//   probe end OUTFILE     ends the process; writes to OUTFILE only if that returned
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/RampFileLoad.hpp"
#include "core/RampFile.hpp"
#include "platform/win/WideText.hpp"
#include "platform/win/WinHandles.hpp"
#include "platform/win/WinProcess.hpp"
#include "platform/win/WinProgramFiles.hpp"

namespace {

std::vector<std::wstring> Arguments() {
  int count = 0;
  const dca::win::LocalMemory<LPWSTR> list(CommandLineToArgvW(GetCommandLineW(), &count));
  std::vector<std::wstring> arguments;
  for (int i = 1; list != nullptr && i < count; ++i) {
    arguments.emplace_back(list.get()[i]);
  }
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
    const std::optional<dca::FilePath> directory = files.ExecutableDirectory();
    if (!directory) {
      return 3;
    }
    const dca::FilePath rampFile = dca::RampFilePath(*directory);
    const bool present = files.RampFileExists(rampFile);
    const std::expected<dca::GammaRamp, dca::RampFileError> ramp =
        dca::LoadRampFile(files, rampFile);
    std::string read;
    if (!ramp) {
      read = "error ";
      read += std::to_string(static_cast<int>(ramp.error().problem));
    } else {
      for (const std::int16_t word : ramp->words) {
        if (!read.empty()) {
          read += ' ';
        }
        read += std::to_string(word);
      }
    }
    return Write(arguments[1], dca::win::WideToUtf8(directory->Native()) + "\n" +
                                   (present ? "1" : "0") + "\n" + read)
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
