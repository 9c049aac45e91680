// The program's command line under Wine: the table shared with the Linux program through the
// driver below (a copy of the program in a folder with spaces and Chinese characters, its output
// read through pipes, the display's ramp read back through GDI, its log-in entry read from the
// registry), then what only Windows has: the version resource, the console, the subsystem.
//
//   dca_command_line_win_tests PROGRAM.exe [gtest options]
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/RampFile.hpp"
#include "platform/win/WideText.hpp"
#include "platform/win/WinErrorText.hpp"
#include "tests/platform/win/WinTestSupport.hpp"
#include "tests/support/ExpectedRamp.hpp"
#include "tests/support/commandline/ProgramDriver.hpp"

namespace dca::wintest {
namespace {

namespace fs = std::filesystem;

// Set once by main before any test runs. The fixture copies this program into its folder; the
// version, console and subsystem tests use it where it stands.
fs::path programPath;

const std::string kPrefix = "display-colour-adjuster：";

// What one run left behind. The status stays empty when the program could not be started or had to
// be killed, and an empty status equals no number, so a check such as status == 0u fails then as
// well.
struct Finished {
  std::optional<DWORD> status;
  std::string out;
  std::string err;
};

// Makes one word of a Windows command line. A plain option such as --reset goes in as it is, while
// 1, 2, 3 gets quotes so that it arrives as one argument and not three. An empty argument becomes
// a pair of quotes, since otherwise it would vanish.
std::wstring Quote(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) {
    return argument;
  }
  // The tests' arguments hold no quotes and end in no backslash.
  return L"\"" + argument + L"\"";
}

// Reads until the pipe ends. ReadFile blocks while anyone still holds a write end and fails once
// the last one is closed, which is what stops the loop, so the caller must close its own write
// ends first.
std::string Drain(HANDLE pipe) {
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) != FALSE && got > 0) {
    bytes.append(buffer, got);
  }
  return bytes;
}

// Runs `commandLine` as Windows runs a command line (the program is its first argument), with
// standard output and error on pipes of their own, in `workingDirectory` when one is given.
Finished RunCommandLine(std::wstring commandLine, const fs::path& workingDirectory = {}) {
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  HANDLE outRead = nullptr;
  HANDLE outWrite = nullptr;
  HANDLE errRead = nullptr;
  HANDLE errWrite = nullptr;
  Finished finished;
  if (CreatePipe(&outRead, &outWrite, &inherit, 0) == FALSE) {
    ADD_FAILURE() << "CreatePipe";
    return finished;
  }
  const KernelHandle outReader(outRead);
  KernelHandle outWriter(outWrite);
  if (CreatePipe(&errRead, &errWrite, &inherit, 0) == FALSE) {
    ADD_FAILURE() << "CreatePipe";
    return finished;
  }
  const KernelHandle errReader(errRead);
  KernelHandle errWriter(errWrite);
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = outWrite;
  startup.hStdError = errWrite;
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(
      nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
      workingDirectory.empty() ? nullptr : workingDirectory.c_str(), &startup, &process);
  // Only the program keeps the write ends, so that the pipes end when it does.
  outWriter.reset();
  errWriter.reset();
  if (started == FALSE) {
    ADD_FAILURE() << "cannot start " << win::WideToUtf8(commandLine);
    return finished;
  }
  const KernelHandle thread(process.hThread);
  const KernelHandle running(process.hProcess);
  // Both pipes are read at once, so that neither fills up while the other is waited on.
  std::thread errThread([&] { finished.err = Drain(errRead); });
  finished.out = Drain(outRead);
  errThread.join();
  if (WaitForSingleObject(running.get(), 30000) != WAIT_OBJECT_0) {
    TerminateProcess(running.get(), 99);
    ADD_FAILURE() << "the program did not end";
    return finished;
  }
  DWORD code = 0;
  if (GetExitCodeProcess(running.get(), &code) != FALSE) {
    finished.status = code;
  }
  return finished;
}

// Runs `program` with `arguments`, quoted as needed.
Finished RunCaptured(const fs::path& program, const std::vector<std::wstring>& arguments,
                     const fs::path& workingDirectory = {}) {
  std::wstring commandLine = Quote(program.wstring());
  for (const std::wstring& argument : arguments) {
    commandLine += L" " + Quote(argument);
  }
  return RunCommandLine(std::move(commandLine), workingDirectory);
}

std::string Utf8(const fs::path& path) {
  return win::WideToUtf8(path.wstring());
}

// The names in a folder but `except`, sorted, as UTF-8.
std::vector<std::string> Entries(const fs::path& folder, const std::wstring& except = {}) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().wstring() != except) {
      names.push_back(Utf8(entry.path().filename()));
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::wstring FreshName(const std::wstring& stem) {
  std::random_device seed;
  return stem + L" " + std::to_wstring(seed());
}

constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t* kRunValue = L"display-colour-adjuster";

// The log-in entry as the registry holds it; nullopt when there is none.
std::optional<std::wstring> RunValue() {
  DWORD bytes = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, kRunValue, RRF_RT_REG_SZ, nullptr, nullptr,
                   &bytes) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::wstring value(bytes / sizeof(wchar_t), L'\0');
  if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, kRunValue, RRF_RT_REG_SZ, nullptr, value.data(),
                   &bytes) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  value.resize(bytes / sizeof(wchar_t));
  while (!value.empty() && value.back() == L'\0') {
    value.pop_back();
  }
  return value;
}

// Whether Windows' own reg.exe finds the log-in entry, as a user would look for it.
bool RegQueryFindsTheEntry() {
  std::wstring system(MAX_PATH, L'\0');
  system.resize(GetSystemDirectoryW(system.data(), MAX_PATH));
  const Finished query =
      RunCaptured(fs::path(system) / L"reg.exe",
                  {L"query", std::wstring(L"HKCU\\") + kRunKey, L"/v", kRunValue});
  EXPECT_TRUE(query.status.has_value()) << "reg.exe did not run";
  return query.status == 0u;
}

// The program under Wine, whose one ramp every monitor's DC reads back.
class WinProgramDriver final : public commandline::ProgramDriver {
 public:
  WinProgramDriver()
      : folder_(ThisProgramDirectory() / FreshName(L"命令 行")),
        appData_(ThisProgramDirectory() / FreshName(L"应用 数据")) {
    EXPECT_TRUE(fs::create_directory(folder_));
    EXPECT_TRUE(fs::create_directory(appData_));
    program_ = folder_ / L"调整 器.exe";
    EXPECT_TRUE(fs::copy_file(programPath, program_));
    // What the program keeps goes into the test's folder; the log-in entry is the user's.
    SetEnvironmentVariableW(L"APPDATA", appData_.c_str());
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, kRunValue);
  }
  ~WinProgramDriver() override {
    static_cast<void>(WriteDisplayRamp(IdentityRamp()));
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, kRunValue);
    SetEnvironmentVariableW(L"APPDATA", nullptr);
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(folder_, ignored)) {
      SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    fs::remove_all(folder_, ignored);
    fs::remove_all(appData_, ignored);
  }

  [[nodiscard]] std::vector<commandline::ListedOutput> Outputs() const override {
    std::vector<commandline::ListedOutput> outputs;
    for (const std::wstring& monitor : MonitorDevices()) {
      outputs.push_back({win::WideToUtf8(monitor), outputs.empty(), 256});
    }
    return outputs;
  }
  std::vector<GammaRamp> PutStartRamps() override {
    PutOutputRamp(0, CurveRamp(0.8, 1.0, 0.9, 0.7));
    return std::vector<GammaRamp>(MonitorDevices().size(), OutputRamp(0));
  }
  void PutOutputRamp(std::size_t, const GammaRamp& ramp) override {
    EXPECT_TRUE(WriteDisplayRamp(ramp)) << "the display refused a ramp of the test's";
  }
  [[nodiscard]] GammaRamp OutputRamp(std::size_t) const override {
    const std::optional<GammaRamp> ramp = ReadDisplayRamp();
    EXPECT_TRUE(ramp.has_value());
    return ramp.value_or(GammaRamp{});
  }
  [[nodiscard]] GammaRamp AsDisplayKeepsIt(const GammaRamp& ramp) const override {
    return wintest::AsDisplayKeepsIt(ramp);
  }
  [[nodiscard]] bool DisplayTakes(const GammaRamp& ramp) const override {
    return wintest::DisplayTakes(ramp);
  }
  [[nodiscard]] bool OutputsShareOneRamp() const override { return true; }

  [[nodiscard]] std::string Folder() const override { return Utf8(folder_) + "\\"; }
  void PutFile(std::string_view name, std::string_view bytes) override {
    EXPECT_TRUE(WriteBinaryFile(folder_ / win::Utf8ToWide(name), std::string(bytes)));
  }
  void PutFolder(std::string_view name) override {
    fs::create_directory(folder_ / win::Utf8ToWide(name));
  }
  [[nodiscard]] std::optional<std::string> FileBytes(std::string_view name) const override {
    return ReadBinaryFile(folder_ / win::Utf8ToWide(name));
  }
  [[nodiscard]] std::vector<std::string> FolderEntries() const override {
    return Entries(folder_, program_.filename().wstring());
  }
  commandline::Ran Run(const std::vector<std::string>& arguments) override {
    std::vector<std::wstring> wide;
    for (const std::string& argument : arguments) {
      wide.push_back(win::Utf8ToWide(argument));
    }
    return AsRan(RunCaptured(program_, wide, folder_));
  }

  [[nodiscard]] std::vector<std::string> KeptFiles() const override {
    return KeptFolderExists() ? Entries(KeptFolder()) : std::vector<std::string>{};
  }
  [[nodiscard]] bool KeptFolderExists() const override { return fs::exists(KeptFolder()); }
  void PutKeptFile(std::string_view name, std::string_view bytes) override {
    fs::create_directories(KeptFolder());
    EXPECT_TRUE(WriteBinaryFile(KeptFolder() / win::Utf8ToWide(name), std::string(bytes)));
  }
  // The Run value split as Windows splits a command line; reg.exe must agree that it is there.
  [[nodiscard]] std::optional<std::vector<std::string>> LoginCommand() const override {
    const std::optional<std::wstring> value = RunValue();
    EXPECT_EQ(RegQueryFindsTheEntry(), value.has_value());
    if (!value) {
      return std::nullopt;
    }
    int count = 0;
    const win::LocalMemory<LPWSTR> list(CommandLineToArgvW(value->c_str(), &count));
    std::vector<std::string> arguments;
    for (int i = 0; list != nullptr && i < count; ++i) {
      arguments.push_back(win::WideToUtf8(list.get()[i]));
    }
    return arguments;
  }
  commandline::Ran RunLoginEntry() override {
    const std::optional<std::wstring> value = RunValue();
    if (!value) {
      ADD_FAILURE() << "no Run value to run";
      return {};
    }
    return AsRan(RunCommandLine(*value));
  }
  [[nodiscard]] std::string ProgramPath() const override { return Utf8(program_); }

 private:
  static commandline::Ran AsRan(const Finished& finished) {
    commandline::Ran ran{std::nullopt, finished.out, finished.err};
    if (finished.status) {
      ran.status = static_cast<int>(*finished.status);
    }
    return ran;
  }
  [[nodiscard]] fs::path KeptFolder() const { return appData_ / L"display-colour-adjuster"; }

  fs::path folder_;
  fs::path appData_;
  fs::path program_;
};

// What only Windows has, with a copy of the program in a folder of its own.
class WinCommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = ThisProgramDirectory() / FreshName(L"命令 行");
    ASSERT_TRUE(fs::create_directory(folder));
    program = folder / L"调整 器.exe";
    ASSERT_TRUE(fs::copy_file(programPath, program));
    ASSERT_TRUE(WriteDisplayRamp(CurveRamp(0.9, 0.8, 1.0, 0.9)));
  }
  void TearDown() override {
    static_cast<void>(WriteDisplayRamp(IdentityRamp()));
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored)) {
      SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    fs::remove_all(folder, ignored);
  }

  // Reads the ramp in force. A failed read marks the test as failed but still returns a ramp, so
  // the caller can go on to its comparisons.
  static GammaRamp DisplayRamp() {
    const std::optional<GammaRamp> ramp = ReadDisplayRamp();
    EXPECT_TRUE(ramp.has_value());
    return ramp.value_or(GammaRamp{});
  }

  fs::path folder;
  fs::path program;
};

// Wine shows the Unix file system as Z:, and /proc/sys/vm/drop_caches may be written but not read
// even by root, whom Wine runs as here: a file that reports ERROR_ACCESS_DENIED.
const wchar_t* const kUnreadableFile = L"Z:\\proc\\sys\\vm\\drop_caches";

TEST_F(WinCommandLineTest, AFileTheUserMayNotReadIsToldApart) {
  const GammaRamp before = DisplayRamp();
  ASSERT_NE(GetFileAttributesW(kUnreadableFile), INVALID_FILE_ATTRIBUTES)
      << "not under Wine on Linux";
  for (const wchar_t* command : {L"--apply-ramp", L"--adjust=0,0,0"}) {
    const Finished run = RunCaptured(program, {command, kUnreadableFile});
    EXPECT_EQ(run.status, 1u);
    EXPECT_EQ(run.err, kPrefix + "配置文件无法读取“" + win::WideToUtf8(kUnreadableFile) +
                           "”：没有读取权限。显示器未作更改。\n");
  }
  EXPECT_EQ(RampDifferences(DisplayRamp(), before), "");
}

TEST_F(WinCommandLineTest, ASaveOverAReadOnlyFileLeavesItAndNoTemporary) {
  const fs::path file = folder / L"只读 文件.ms";
  ASSERT_TRUE(WriteBinaryFile(file, "old contents"));
  ASSERT_NE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY), FALSE);
  const Finished readOnly = RunCaptured(program, {L"--save-ramp", file.wstring()});
  EXPECT_EQ(readOnly.status, 1u);
  EXPECT_EQ(readOnly.err, kPrefix + "无法保存文件“" + Utf8(file) +
                              "”：没有写入权限，或文件只读（原因：save " + Utf8(file) + ": " +
                              win::SystemErrorText(ERROR_ACCESS_DENIED) +
                              "）。原有文件未作更改。\n");
  EXPECT_EQ(ReadBinaryFile(file), std::optional<std::string>("old contents"));
  EXPECT_EQ(Entries(folder, program.filename().wstring()),
            std::vector<std::string>{Utf8(file.filename())});
}

TEST_F(WinCommandLineTest, VersionAgreesWithTheVersionResource) {
  const std::optional<std::vector<char>> info = ReadVersionInfo(programPath);
  ASSERT_TRUE(info.has_value()) << "the program has no version resource";
  const std::vector<char>& block = *info;
  const Finished version = RunCaptured(program, {L"--version"});
  EXPECT_EQ(version.status, 0u);
  EXPECT_EQ(version.out, win::WideToUtf8(VersionString(block, L"ProductName") + L" " +
                                         VersionString(block, L"ProductVersion")) +
                             "\n");
}

// The two-monitors pass runs the table with both dummy monitors switched on.
TEST(TwoMonitorsPass, HasBothDummyMonitors) {
  EXPECT_EQ(MonitorDevices(), (std::vector<std::wstring>{L"\\\\.\\DISPLAY1", L"\\\\.\\DISPLAY2"}))
      << "needs both dummy monitors: run under with-xorg.sh --second-monitor";
}

// Started from a console without redirection, the program borrows that console and writes its
// characters there (UTF-16), so Chinese text shows whatever the console's code page. Run on its
// own: it gives this process a console of its own for the while.
TEST(ConsoleOutput, ReachesTheParentsConsoleAsCharacters) {
  const std::optional<std::vector<char>> info = ReadVersionInfo(programPath);
  ASSERT_TRUE(info.has_value());
  const std::wstring expected =
      VersionString(*info, L"ProductName") + L" " + VersionString(*info, L"ProductVersion");
  // Leaving one console and taking another can replace the standard handles, so the test's own are
  // kept here and put back at the end.
  const HANDLE savedOut = GetStdHandle(STD_OUTPUT_HANDLE);
  const HANDLE savedErr = GetStdHandle(STD_ERROR_HANDLE);
  const HANDLE savedIn = GetStdHandle(STD_INPUT_HANDLE);
  // A process can be attached to only one console, so AllocConsole would fail while the old one is
  // still held.
  FreeConsole();
  ASSERT_NE(AllocConsole(), FALSE);

  std::wstring commandLine = Quote(programPath.wstring()) + L" --version";
  // Unlike RunCaptured, this sets no standard handles and passes none on, so the program has to
  // find its parent's console by itself.
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  ASSERT_NE(CreateProcessW(programPath.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                           nullptr, nullptr, &startup, &process),
            FALSE);
  const KernelHandle thread(process.hThread);
  const KernelHandle running(process.hProcess);
  // The screen may be read only once the program has ended, when all its output is there.
  ASSERT_EQ(WaitForSingleObject(running.get(), 30000), WAIT_OBJECT_0);
  // A start value other than 0 keeps a failed GetExitCodeProcess from looking like success.
  DWORD code = 99;
  GetExitCodeProcess(running.get(), &code);
  EXPECT_EQ(code, 0u);

  // CONOUT$ opens the attached console's screen directly, whatever the standard handles of this
  // process point to.
  const KernelHandle screen(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                        0, nullptr));
  CONSOLE_SCREEN_BUFFER_INFO buffer{};
  ASSERT_NE(GetConsoleScreenBufferInfo(screen.get(), &buffer), FALSE);
  // The whole buffer is read in one go from its top left corner, row after row: 80 columns by 25
  // rows, for example, would be 2000 cells.
  const auto cells = static_cast<DWORD>(buffer.dwSize.X) * static_cast<DWORD>(buffer.dwSize.Y);
  std::wstring shown(cells, L' ');
  DWORD read = 0;
  ASSERT_NE(ReadConsoleOutputCharacterW(screen.get(), shown.data(), cells, COORD{0, 0}, &read),
            FALSE);
  shown.resize(read);
  // The text is searched for anywhere in the buffer, because unused cells surround it. A failure
  // prints just the first 200 characters.
  EXPECT_NE(shown.find(expected), std::wstring::npos) << win::WideToUtf8(shown.substr(0, 200));

  FreeConsole();
  SetStdHandle(STD_OUTPUT_HANDLE, savedOut);
  SetStdHandle(STD_ERROR_HANDLE, savedErr);
  SetStdHandle(STD_INPUT_HANDLE, savedIn);
}

// Reads the executable's headers from the file itself: the DOS header at the start gives the
// offset of the NT headers, and those name the subsystem.
TEST(ProgramSubsystem, StaysAGuiProgram) {
  // No console window flashes up when the program is started from the desktop.
  const std::optional<std::string> bytes = ReadBinaryFile(programPath);
  ASSERT_TRUE(bytes.has_value());
  IMAGE_DOS_HEADER dos{};
  // Each size check must stop the test before the copy that follows it, which would otherwise read
  // past the end of a short file.
  ASSERT_GE(bytes->size(), sizeof(dos));
  std::memcpy(&dos, bytes->data(), sizeof(dos));
  // Copied out instead of read through a cast pointer, because nothing guarantees that the bytes
  // at that offset are suitably aligned.
  IMAGE_NT_HEADERS64 nt{};
  ASSERT_GE(bytes->size(), static_cast<std::size_t>(dos.e_lfanew) + sizeof(nt));
  std::memcpy(&nt, bytes->data() + dos.e_lfanew, sizeof(nt));
  EXPECT_EQ(nt.Signature, static_cast<DWORD>(IMAGE_NT_SIGNATURE));
  EXPECT_EQ(nt.OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
}

}  // namespace
}  // namespace dca::wintest

namespace dca::commandline {

std::unique_ptr<ProgramDriver> MakeProgramDriver() {
  return std::make_unique<wintest::WinProgramDriver>();
}

}  // namespace dca::commandline

// InitGoogleTest takes its own options out of argv, so just the program's path may remain. The
// path must be stored before the tests run, and a wrong call ends with status 2.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PROGRAM.exe [gtest options]\n", argv[0]);
    return 2;
  }
  dca::wintest::programPath = dca::wintest::PathFromCommandLine(argv[1]);
  return RUN_ALL_TESTS();
}
