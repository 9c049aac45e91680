// The program's command line under Wine: a copy of the program in a folder with spaces and
// Chinese characters, its output read through pipes, the display's ramp read back through GDI.
//
//   dca_command_line_win_tests PROGRAM.exe [gtest options]
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/RampFile.hpp"
#include "platform/win/WideText.hpp"
#include "tests/platform/win/WinTestSupport.hpp"
#include "tests/support/ExpectedRamp.hpp"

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

// Runs `program` with standard output and error on pipes of their own, in `workingDirectory`
// when one is given.
Finished RunCaptured(const fs::path& program, const std::vector<std::wstring>& arguments,
                     const fs::path& workingDirectory = {}) {
  // The program's path comes first because the started program takes the first word as its own
  // name, even though CreateProcessW is also given the path separately.
  std::wstring commandLine = Quote(program.wstring());
  for (const std::wstring& argument : arguments) {
    commandLine += L" " + Quote(argument);
  }
  // TRUE makes the pipe handles inheritable; without it the program could not use the write ends
  // as its standard output and error.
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
  // Not const, unlike the reader, because the write end is given up before the pipe is read.
  // Owning both ends from here on also closes them if the second CreatePipe fails.
  KernelHandle outWriter(outWrite);
  if (CreatePipe(&errRead, &errWrite, &inherit, 0) == FALSE) {
    ADD_FAILURE() << "CreatePipe";
    return finished;
  }
  const KernelHandle errReader(errRead);
  KernelHandle errWriter(errWrite);
  // The attribute above applied to both ends of each pipe. The read ends belong to this process
  // alone, so inheritance is taken back before the program is started.
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = outWrite;
  startup.hStdError = errWrite;
  PROCESS_INFORMATION process{};
  // The command line is passed as a writable buffer because CreateProcessW may change it in place.
  // Handle inheritance has to be on for the pipe ends in startup to reach the program.
  const BOOL started = CreateProcessW(
      program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
      workingDirectory.empty() ? nullptr : workingDirectory.c_str(), &startup, &process);
  // Only the program keeps the write ends, so that the pipes end when it does.
  outWriter.reset();
  errWriter.reset();
  if (started == FALSE) {
    ADD_FAILURE() << "cannot start " << win::WideToUtf8(program.wstring());
    return finished;
  }
  const KernelHandle thread(process.hThread);
  const KernelHandle running(process.hProcess);
  // Both pipes are read at once, so that neither fills up while the other is waited on.
  std::thread errThread([&] { finished.err = Drain(errRead); });
  finished.out = Drain(outRead);
  // The thread writes into finished.err, so it must be done before finished is returned on either
  // path below; destroying a thread that was not joined would also end the whole test process.
  errThread.join();
  // Both pipes have ended by now, so this waits only for the exit itself. A program killed here
  // leaves the status empty instead of reporting the 99.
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

std::string Utf8(const fs::path& path) {
  return win::WideToUtf8(path.wstring());
}

// The names in a folder, sorted.
std::vector<std::wstring> Entries(const fs::path& folder) {
  std::vector<std::wstring> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().wstring());
  }
  // A directory iterator gives its entries in no set order, so they are sorted before being
  // compared.
  std::sort(names.begin(), names.end());
  return names;
}

// Brings an expected list into the order Entries uses, so that a test need not know how Chinese
// and Latin names sort against each other.
std::vector<std::wstring> Sorted(std::vector<std::wstring> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// Gives each test a new folder holding its own copy of the program, and a known ramp on the
// display. Both names contain a space and Chinese characters, so each run of the copy also
// exercises quoting and wide-character paths. The ramp belongs to the whole display, so these
// tests cannot run side by side on one display.
class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device seed;
    // The random number keeps this folder apart from one left by an earlier run. create_directory
    // returns false for a folder that already exists, so a clash stops the test here.
    folder = ThisProgramDirectory() / (L"命令 行 " + std::to_wstring(seed()));
    ASSERT_TRUE(fs::create_directory(folder));
    program = folder / L"调整 器.exe";
    ASSERT_TRUE(fs::copy_file(programPath, program));
    ASSERT_TRUE(WriteDisplayRamp(CurveRamp(1.0, 1.0, 1.0, 1.0)));
  }
  void TearDown() override {
    // This also runs after a SetUp that failed halfway, so the steps here ignore errors and do not
    // add failures of their own.
    static_cast<void>(WriteDisplayRamp(IdentityRamp()));
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored)) {
      // Windows does not delete a read-only file, and the failed-save test makes one; clearing the
      // attribute lets remove_all finish even if that test stopped early.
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

TEST_F(CommandLineTest, SaveThenApplyBringsTheRampBack) {
  ASSERT_TRUE(WriteDisplayRamp(CurveRamp(0.8, 1.0, 0.9, 0.7)));
  // The ramp is read back instead of reusing the values just written, because the display may not
  // keep them exactly; the saved file has to match what the display holds.
  const GammaRamp first = DisplayRamp();
  const fs::path file = folder / L"当前 曲线.ms";

  const Finished saved = RunCaptured(program, {L"--save-ramp", file.wstring()});
  EXPECT_EQ(saved.status, 0u) << saved.err;
  EXPECT_EQ(saved.out + saved.err, "");
  const std::optional<std::string> text = ReadBinaryFile(file);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, test::RampFileText(first));
  GammaRamp back;
  EXPECT_EQ(ParseRampText(*text, true, back), std::nullopt);
  EXPECT_EQ(back, first);
  // The listing is compared whole, so a temporary file left behind by the save would show up here.
  EXPECT_EQ(Entries(folder), Sorted({L"调整 器.exe", L"当前 曲线.ms"}));

  // A different ramp has to be in force first, or an --apply-ramp that did nothing would pass.
  ASSERT_TRUE(WriteDisplayRamp(CurveRamp(1.4, 0.6, 1.0, 0.8)));
  const Finished applied = RunCaptured(program, {L"--apply-ramp", file.wstring()});
  EXPECT_EQ(applied.status, 0u) << applied.err;
  EXPECT_EQ(RampDifferences(DisplayRamp(), first), "");

  // With - as the file name the ramp goes to standard output. The display holds the first ramp
  // again, so the text must be the same as the saved file's.
  const Finished toPipe = RunCaptured(program, {L"--save-ramp", L"-"});
  EXPECT_EQ(toPipe.status, 0u) << toPipe.err;
  EXPECT_EQ(toPipe.out, test::RampFileText(first));
}

TEST_F(CommandLineTest, ApplyWithoutAFileTakesMcMsBesideTheProgramAndResetTheIdentity) {
  const GammaRamp fileRamp = CurveRamp(1.2, 0.9, 0.8, 1.0);
  ASSERT_TRUE(WriteBinaryFile(folder / L"mc.ms", test::RampFileText(fileRamp)));
  // No working directory is given, so the program starts in the test's own and has to find mc.ms
  // through its own location.
  const Finished applied = RunCaptured(program, {L"--apply-ramp"});
  EXPECT_EQ(applied.status, 0u) << applied.err;
  EXPECT_EQ(RampDifferences(DisplayRamp(), AsDisplayKeepsIt(fileRamp)), "");

  const Finished reset = RunCaptured(program, {L"--reset"});
  EXPECT_EQ(reset.status, 0u) << reset.err;
  EXPECT_EQ(RampDifferences(DisplayRamp(), AsDisplayKeepsIt(IdentityRamp())), "");

  // Deleted only after the first apply has used it. The same command must now fail with status 1
  // and name the full path it looked for.
  DeleteFileW((folder / L"mc.ms").c_str());
  const Finished missing = RunCaptured(program, {L"--apply-ramp"});
  EXPECT_EQ(missing.status, 1u);
  EXPECT_EQ(missing.err,
            kPrefix + "未找到配置文件“" + Utf8(folder / L"mc.ms") + "”。显示器未作更改。\n");
}

TEST_F(CommandLineTest, BadFilesAndBadUsageLeaveTheDisplay) {
  ASSERT_TRUE(WriteDisplayRamp(CurveRamp(0.9, 0.8, 1.0, 0.9)));
  const GammaRamp before = DisplayRamp();
  const fs::path file = folder / L"坏 文件.ms";
  const struct {
    std::string bytes;
    std::string problem;
  } cases[] = {
      {"1,x,3\r\n", "含有不是整数的内容（第 1 行第 3 列，第 2 个数）"},
      {"1,2\n3", "换行符不是回车加换行（第 1 行第 4 列，第 2 个数）"},
      {"0,0,0\r\n", "数据不足 768 个（第 2 行第 1 列，第 4 个数）"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(WriteBinaryFile(file, c.bytes));
    const Finished run = RunCaptured(program, {L"--apply-ramp", file.wstring()});
    EXPECT_EQ(run.status, 1u) << c.problem;
    EXPECT_EQ(run.err, kPrefix + "配置文件无法读取“" + Utf8(file) + "”：" + c.problem +
                           "。显示器未作更改。\n");
  }
  // An unknown option, an option without its file and an argument too many. These are mistakes in
  // usage and give status 2, where a file that cannot be read gives 1.
  for (const std::vector<std::wstring>& usage :
       {std::vector<std::wstring>{L"--bogus"}, {L"--save-ramp"}, {L"--reset", L"多余"}}) {
    const Finished run = RunCaptured(program, usage);
    EXPECT_EQ(run.status, 2u);
    // Only the start and end of the message are shared by the three mistakes; the run after the
    // loop checks one of the messages whole.
    EXPECT_TRUE(run.err.starts_with(kPrefix) && run.err.ends_with("。用 --help 查看用法。\n"))
        << run.err;
  }
  const Finished stray = RunCaptured(program, {L"--reset", L"多余 的"});
  EXPECT_EQ(stray.err, kPrefix + "多余的参数：多余 的。用 --help 查看用法。\n");
  EXPECT_EQ(RampDifferences(DisplayRamp(), before), "");
}

// Wine shows the Unix file system as Z:, and /proc/sys/vm/drop_caches may be written but not read
// even by root, whom Wine runs as here: a file that reports ERROR_ACCESS_DENIED.
const wchar_t* const kUnreadableFile = L"Z:\\proc\\sys\\vm\\drop_caches";

TEST_F(CommandLineTest, AFileThatDoesNotOpenIsToldApartAndLeavesTheDisplay) {
  ASSERT_TRUE(WriteDisplayRamp(CurveRamp(0.9, 0.9, 1.0, 0.8)));
  const GammaRamp before = DisplayRamp();
  ASSERT_TRUE(fs::create_directory(folder / L"子 文件夹"));
  // Makes sure the path exists, since a missing file would give the "does not exist" message and
  // the access case would test nothing.
  ASSERT_NE(GetFileAttributesW(kUnreadableFile), INVALID_FILE_ATTRIBUTES)
      << "not under Wine on Linux";
  // A missing file and a missing folder on the way to it give the same reason. A folder given as
  // the file has a reason of its own, and so does a file that exists but cannot be read.
  const struct {
    fs::path file;
    std::string reason;
  } cases[] = {
      {folder / L"无.ms", "文件不存在"},
      {folder / L"无" / L"x.ms", "文件不存在"},
      {folder / L"子 文件夹", "这是一个文件夹"},
      {kUnreadableFile, "没有读取权限"},
  };
  for (const auto& c : cases) {
    // Both commands read the file and must report its failure in the same words. Even an
    // adjustment of 0,0,0 has to read it first.
    for (const wchar_t* command : {L"--apply-ramp", L"--adjust=0,0,0"}) {
      const Finished run = RunCaptured(program, {command, c.file.wstring()});
      EXPECT_EQ(run.status, 1u) << c.reason;
      EXPECT_EQ(run.err, kPrefix + "配置文件无法读取“" + Utf8(c.file) + "”：" + c.reason +
                             "。显示器未作更改。\n");
    }
  }
  EXPECT_EQ(RampDifferences(DisplayRamp(), before), "");
}

// The short forms are compared with the output of the long ones, so most of the wording can change
// without touching this test.
TEST_F(CommandLineTest, ShortOptionsAndTheEndOfOptions) {
  const Finished help = RunCaptured(program, {L"--help"});
  const Finished shortHelp = RunCaptured(program, {L"-h"});
  EXPECT_EQ(shortHelp.status, 0u);
  EXPECT_TRUE(shortHelp.out.starts_with("用法：display-colour-adjuster [选项]\n")) << shortHelp.out;
  EXPECT_EQ(shortHelp.out, help.out);
  const Finished version = RunCaptured(program, {L"--version"});
  const Finished shortVersion = RunCaptured(program, {L"-V"});
  EXPECT_EQ(shortVersion.status, 0u);
  EXPECT_NE(version.out, "");
  EXPECT_EQ(shortVersion.out, version.out);

  // A file whose name starts with "-", named after "--" in the working directory.
  const GammaRamp ramp = CurveRamp(1.1, 0.9, 1.0, 0.8);
  ASSERT_TRUE(WriteBinaryFile(folder / L"-曲线.ms", test::RampFileText(ramp)));
  // Without the -- this name would be taken for an option because of its leading dash. It is
  // relative, so the program must also be started in the folder that holds the file.
  const Finished applied = RunCaptured(program, {L"--apply-ramp", L"--", L"-曲线.ms"}, folder);
  EXPECT_EQ(applied.status, 0u) << applied.err;
  EXPECT_EQ(RampDifferences(DisplayRamp(), AsDisplayKeepsIt(ramp)), "");
}

// The sliders' arithmetic from the command line, judged by the reference: from the file's ramp
// (or mc.ms beside the program, or the identity), never from the one in force. This Wine refuses
// a lifted black level, so the percents here do not raise it.
TEST_F(CommandLineTest, AdjustAppliesTheSlidersArithmeticAndTwiceGivesTheSame) {
  const GammaRamp base = CurveRamp(1.2, 1.0, 0.9, 0.95);
  const fs::path file = folder / L"基础 曲线.ms";
  ASSERT_TRUE(WriteBinaryFile(file, test::RampFileText(base)));
  const struct {
    std::wstring percents;
    test::Percents values;
  } cases[] = {{L"-10,0,-5", {-10, 0, -5}}, {L"-50,-1,0", {-50, -1, 0}}};
  for (const auto& c : cases) {
    const GammaRamp expected = AsDisplayKeepsIt(test::ExpectedRamp(base, c.values));
    // Set once for both spellings below. The second run therefore starts from a display that is
    // already adjusted, and would go too far if the program worked from the ramp in force.
    ASSERT_TRUE(WriteDisplayRamp(CurveRamp(0.8, 0.7, 0.9, 1.0)));
    for (const std::vector<std::wstring>& arguments :
         {std::vector<std::wstring>{L"--adjust", c.percents, file.wstring()},
          {L"--adjust=" + c.percents, file.wstring()}}) {
      const Finished run = RunCaptured(program, arguments);
      EXPECT_EQ(run.status, 0u) << run.err;
      EXPECT_EQ(run.out + run.err, "");
      EXPECT_EQ(RampDifferences(DisplayRamp(), expected), "") << win::WideToUtf8(arguments[0]);
    }
  }

  const test::Percents values{-20, -5, 0};
  // There is no mc.ms in the folder yet, so the identity is the base. Both runs must give the same
  // ramp: red at -20 stays at -20 and does not become a second step down.
  for (int run = 1; run <= 2; ++run) {
    const Finished adjusted = RunCaptured(program, {L"--adjust", L"-20,-5,0"});
    EXPECT_EQ(adjusted.status, 0u) << adjusted.err;
    EXPECT_EQ(RampDifferences(DisplayRamp(),
                              AsDisplayKeepsIt(test::ExpectedRamp(test::LinearRamp(), values))),
              "")
        << "from the identity, run " << run;
  }
  // Written only after the runs from the identity, because from here on the same command without a
  // file takes mc.ms as its base.
  ASSERT_TRUE(WriteBinaryFile(folder / L"mc.ms", test::RampFileText(base)));
  for (int run = 1; run <= 2; ++run) {
    const Finished adjusted = RunCaptured(program, {L"--adjust", L"-20,-5,0"});
    EXPECT_EQ(adjusted.status, 0u) << adjusted.err;
    EXPECT_EQ(RampDifferences(DisplayRamp(), AsDisplayKeepsIt(test::ExpectedRamp(base, values))),
              "")
        << "from mc.ms, run " << run;
  }
}

TEST_F(CommandLineTest, AdjustWithBadNumbersOrABadFileLeavesTheDisplay) {
  ASSERT_TRUE(WriteDisplayRamp(CurveRamp(0.9, 0.8, 1.0, 0.9)));
  const GammaRamp before = DisplayRamp();
  const fs::path file = folder / L"a.ms";
  // A valid file with a ramp unlike the one in force: the cases below can fail only through their
  // numbers, and a ramp applied by mistake would be noticed at the end.
  ASSERT_TRUE(WriteBinaryFile(file, test::RampFileText(CurveRamp(1.0, 0.5, 0.5, 0.5))));
  const std::string malformed = "调整值应为用逗号分开的三个整数（红,绿,蓝，如 -10,0,5）：";
  const std::string outOfRange = "调整值超出 -50 到 50 的范围：";
  // -51 is the first value below the range. An empty value after the equals sign and no value at
  // all are told apart by their messages.
  const struct {
    std::vector<std::wstring> arguments;
    std::string message;
  } cases[] = {
      {{L"--adjust", L"-51,0,0", file.wstring()}, outOfRange + "-51,0,0"},
      {{L"--adjust", L"1,2", file.wstring()}, malformed + "1,2"},
      {{L"--adjust", L"1, 2, 3"}, malformed + "1, 2, 3"},
      {{L"--adjust="}, "调整值为空：--adjust="},
      {{L"--adjust"}, "缺少调整值：--adjust"},
  };
  for (const auto& c : cases) {
    const Finished run = RunCaptured(program, c.arguments);
    EXPECT_EQ(run.status, 2u) << c.message;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, kPrefix + c.message + "。用 --help 查看用法。\n");
  }
  // The same file is now broken while the numbers are in range, so the failure moves from usage,
  // status 2, to the file, status 1.
  ASSERT_TRUE(WriteBinaryFile(file, "1,x,3\r\n"));
  const Finished bad = RunCaptured(program, {L"--adjust", L"-10,0,0", file.wstring()});
  EXPECT_EQ(bad.status, 1u);
  EXPECT_EQ(bad.err, kPrefix + "配置文件无法读取“" + Utf8(file) +
                         "”：含有不是整数的内容（第 1 行第 3 列，第 2 个数）。显示器未作更改。\n");
  EXPECT_EQ(RampDifferences(DisplayRamp(), before), "");
}

TEST_F(CommandLineTest, AFailedSaveLeavesTheOldFileAndNoTemporary) {
  const fs::path file = folder / L"只读 文件.ms";
  ASSERT_TRUE(WriteBinaryFile(file, "old contents"));
  ASSERT_NE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY), FALSE);
  const Finished readOnly = RunCaptured(program, {L"--save-ramp", file.wstring()});
  EXPECT_EQ(readOnly.status, 1u);
  EXPECT_EQ(readOnly.err, kPrefix + "无法保存文件“" + Utf8(file) +
                              "”：没有写入权限，或文件只读。原有文件未作更改。\n");
  EXPECT_EQ(ReadBinaryFile(file), std::optional<std::string>("old contents"));
  // The old contents alone do not show a clean failure; the listing also proves that no
  // half-written file stays beside the old one.
  EXPECT_EQ(Entries(folder), Sorted({L"只读 文件.ms", L"调整 器.exe"}));

  // The target here is an existing folder; in the next run the folder that should hold the file is
  // missing. The two must give different reasons.
  const Finished intoFolder = RunCaptured(program, {L"--save-ramp", folder.wstring()});
  EXPECT_EQ(intoFolder.status, 1u);
  EXPECT_NE(intoFolder.err.find("这是一个文件夹"), std::string::npos) << intoFolder.err;
  const Finished noFolder =
      RunCaptured(program, {L"--save-ramp", (folder / L"无" / L"x.ms").wstring()});
  EXPECT_EQ(noFolder.status, 1u);
  EXPECT_NE(noFolder.err.find("文件夹不存在"), std::string::npos) << noFolder.err;

  // Over a writable file the save replaces it whole.
  SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
  const Finished replaced = RunCaptured(program, {L"--save-ramp", file.wstring()});
  EXPECT_EQ(replaced.status, 0u) << replaced.err;
  EXPECT_EQ(ReadBinaryFile(file), std::optional<std::string>(test::RampFileText(DisplayRamp())));
}

// Each monitor by its device name, as Windows names it; the one-monitor pass has \\.\DISPLAY1.
TEST_F(CommandLineTest, ListOutputsAndOutputTakeTheMonitorsDeviceName) {
  std::string lines;
  std::string names;
  for (const std::wstring& monitor : MonitorDevices()) {
    // The first monitor is the primary one and is marked 主, the others 副. Whether lines is still
    // empty decides this, and it is tested before the new line is appended.
    lines += win::WideToUtf8(monitor) + (lines.empty() ? "\t主\t256\n" : "\t副\t256\n");
    names += (names.empty() ? "" : "、") + win::WideToUtf8(monitor);
  }
  const Finished listed = RunCaptured(program, {L"--list-outputs"});
  EXPECT_EQ(listed.status, 0u) << listed.err;
  EXPECT_EQ(listed.out, lines);
  EXPECT_EQ(listed.err, "");

  const GammaRamp ramp = CurveRamp(1.1, 0.9, 0.95, 0.85);
  const fs::path file = folder / L"曲线.ms";
  ASSERT_TRUE(WriteBinaryFile(file, test::RampFileText(ramp)));
  for (const std::wstring& monitor : MonitorDevices()) {
    // Neither the file's ramp nor the identity, so that the apply has something to change on each
    // monitor.
    ASSERT_TRUE(WriteDisplayRamp(CurveRamp(0.9, 1.0, 1.0, 1.0)));
    const Finished applied =
        RunCaptured(program, {L"--apply-ramp", file.wstring(), L"--output", monitor});
    EXPECT_EQ(applied.status, 0u) << applied.err;
    EXPECT_EQ(RampDifferences(DisplayRamp(), AsDisplayKeepsIt(ramp)), "");
    // Here --output stands before the command and uses an equals sign; in the runs around it the
    // option follows the command and takes a separate argument. Both forms must work.
    const Finished saved = RunCaptured(program, {L"--output=" + monitor, L"--save-ramp", L"-"});
    EXPECT_EQ(saved.status, 0u) << saved.err;
    EXPECT_EQ(saved.out, test::RampFileText(DisplayRamp()));
    const Finished reset = RunCaptured(program, {L"--reset", L"--output", monitor});
    EXPECT_EQ(reset.status, 0u) << reset.err;
    EXPECT_EQ(RampDifferences(DisplayRamp(), AsDisplayKeepsIt(IdentityRamp())), "");
  }

  const GammaRamp before = DisplayRamp();
  for (const wchar_t* name : {L"DISPLAY1", L"\\\\.\\DISPLAY9", L"显示器"}) {
    const Finished unknown = RunCaptured(program, {L"--reset", L"--output", name});
    EXPECT_EQ(unknown.status, 2u);
    EXPECT_EQ(unknown.err, kPrefix + "没有名为“" + win::WideToUtf8(name) +
                               "”的显示输出（正在使用的显示输出：" + names +
                               "）。用 --help 查看用法。\n");
  }
  EXPECT_EQ(RampDifferences(DisplayRamp(), before), "");
}

// The same with both dummy monitors (the two-monitors pass). Wine keeps one ramp for both
// monitors' DCs, so what one takes the other reads back too: the program is judged by its
// listing, its answers and what the named monitor's DC reads.
class TwoMonitorsCommandLineTest : public CommandLineTest {
 protected:
  void SetUp() override {
    // Checked before the shared set-up, so that with any other set of monitors no folder is made
    // and the test body does not run.
    ASSERT_EQ(MonitorDevices(), (std::vector<std::wstring>{L"\\\\.\\DISPLAY1", L"\\\\.\\DISPLAY2"}))
        << "needs both dummy monitors: run under with-xorg.sh --second-monitor";
    CommandLineTest::SetUp();
  }
};

TEST_F(TwoMonitorsCommandLineTest, ListsBothAndWorksOnTheOneNamed) {
  const Finished listed = RunCaptured(program, {L"--list-outputs"});
  EXPECT_EQ(listed.status, 0u) << listed.err;
  EXPECT_EQ(listed.out, "\\\\.\\DISPLAY1\t主\t256\n\\\\.\\DISPLAY2\t副\t256\n");

  const GammaRamp base = CurveRamp(1.2, 1.0, 0.9, 0.95);
  const fs::path file = folder / L"基础.ms";
  ASSERT_TRUE(WriteBinaryFile(file, test::RampFileText(base)));
  // --output and its name stand between the adjustment and the file, so the file has to be
  // recognised after another option has taken its argument.
  const Finished adjusted = RunCaptured(
      program, {L"--adjust", L"-10,0,-5", L"--output", L"\\\\.\\DISPLAY2", file.wstring()});
  EXPECT_EQ(adjusted.status, 0u) << adjusted.err;
  EXPECT_EQ(adjusted.out + adjusted.err, "");
  EXPECT_EQ(
      RampDifferences(DisplayRamp(), AsDisplayKeepsIt(test::ExpectedRamp(base, {-10, 0, -5}))), "");
  const Finished saved =
      RunCaptured(program, {L"--save-ramp", L"-", L"--output", L"\\\\.\\DISPLAY2"});
  EXPECT_EQ(saved.status, 0u) << saved.err;
  EXPECT_EQ(saved.out, test::RampFileText(DisplayRamp()));

  const Finished unknown =
      RunCaptured(program, {L"--save-ramp", L"-", L"--output", L"\\\\.\\DISPLAY3"});
  EXPECT_EQ(unknown.status, 2u);
  EXPECT_EQ(unknown.out, "");
  EXPECT_EQ(unknown.err,
            kPrefix +
                "没有名为“\\\\.\\DISPLAY3”的显示输出（正在使用的显示输出：\\\\.\\DISPLAY1、"
                "\\\\.\\DISPLAY2）。用 --help 查看用法。\n");
}

TEST_F(CommandLineTest, VersionAgreesWithTheVersionResourceAndHelpIsUtf8) {
  const std::optional<std::vector<char>> info = ReadVersionInfo(programPath);
  ASSERT_TRUE(info.has_value()) << "the program has no version resource";
  const std::vector<char>& block = *info;
  const Finished version = RunCaptured(program, {L"--version"});
  EXPECT_EQ(version.status, 0u);
  // The expected line is built from the program's own version resource, so a new version number
  // needs no change here.
  EXPECT_EQ(version.out, win::WideToUtf8(VersionString(block, L"ProductName") + L" " +
                                         VersionString(block, L"ProductVersion")) +
                             "\n");

  const Finished help = RunCaptured(program, {L"--help"});
  EXPECT_EQ(help.status, 0u);
  EXPECT_TRUE(help.out.starts_with("用法：display-colour-adjuster [选项]\n")) << help.out;
  EXPECT_EQ(help.err, "");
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
