// The program's command line as scripts use it: a process of its own on the private X server,
// its ramps read back through the tests' own XRandR code.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/RampFile.hpp"
#include "tests/support/ExpectedRamp.hpp"
#include "tests/support/program/ProcessRun.hpp"
#include "tests/support/x11/ServerGamma.hpp"

extern char** environ;

namespace dca::program {
namespace {

namespace fs = std::filesystem;
using drive::Finished;
using drive::RunCaptured;
using xtest::ServerWords;

// Messages are compared whole, so the full-width colon (not an ASCII ":") and the missing space
// after it are part of what the tests check.
const std::string kPrefix = "display-colour-adjuster：";

// Binary mode keeps the CR LF pairs of a ramp file as they are. A file that does not open reads as
// an empty string, so a missing file shows up as a failed comparison in the caller.
std::string ReadAll(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// ASSERT_TRUE returns from this helper alone: the calling test is marked as failed but runs on, so
// what follows a failed write may fail too.
void WriteAll(const fs::path& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << bytes;
  ASSERT_TRUE(file.good()) << path;
}

// A test typically puts known ramps on the CRTCs through `server`, runs the program as a child
// process, then compares its exit status, its output and the tables that `server` reads back.
// SetUp fixes the list of CRTCs that the helpers loop over and makes a folder for the test's
// files; TearDown undoes both the ramps and the folder, so no test starts from another's
// leftovers.
class CommandLineProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    crtcs = server.DrivingCrtcs();
    const char* expected = std::getenv("DCA_EXPECTED_DRIVING_CRTCS");
    ASSERT_NE(expected, nullptr) << "the test's CMake rule sets DCA_EXPECTED_DRIVING_CRTCS";
    // The helpers below loop over `crtcs`, so a CRTC missing from the list would simply go
    // unchecked. Comparing the count with the one the build expects turns that into a failure.
    ASSERT_EQ(crtcs.size(), static_cast<std::size_t>(std::atoi(expected)));
    for (const unsigned long crtc : crtcs) {
      // Bit for bit needs the server's table at the ramp's own size.
      ASSERT_EQ(server.GammaSize(crtc), 256) << crtc;
    }
    // Spaces and Chinese characters in every path the program is given.
    std::random_device seed;
    // The random number keeps test processes that run at once in folders of their own.
    // create_directory returns false for a folder that exists already, so a clash fails the test
    // instead of mixing its files with another's.
    folder = fs::temp_directory_path() / ("dca 命令行 " + std::to_string(seed()));
    ASSERT_TRUE(fs::create_directory(folder));
  }
  // GoogleTest calls this even after a fatal failure in SetUp, when `folder` may still be empty or
  // not made. The error_code overloads let the clean-up pass over that without throwing.
  void TearDown() override {
    server.ResetToIdentity();
    std::error_code ignored;
    // A test that stops early can leave the folder without its usual permissions. The owner needs
    // write access again before the entries can be removed.
    fs::permissions(folder, fs::perms::owner_all, ignored);
    fs::remove_all(folder, ignored);
  }

  void SetEveryCrtc(const GammaRamp& ramp) const {
    for (const unsigned long crtc : crtcs) {
      server.Write(crtc, xtest::ToServerWords(ramp));
    }
  }
  // EXPECT_EQ rather than ASSERT_EQ: one run reports each CRTC that differs, not just the first.
  void ExpectEveryCrtc(const ServerWords& words, const std::string& what) const {
    for (const unsigned long crtc : crtcs) {
      EXPECT_EQ(server.Read(crtc), words) << what << ", CRTC " << crtc;
    }
  }
  // The order of directory_iterator is unspecified and the result is not sorted. Callers therefore
  // compare the list when they expect a single entry, and just its size otherwise.
  std::vector<fs::path> FolderEntries() const {
    std::vector<fs::path> entries;
    for (const auto& entry : fs::directory_iterator(folder)) {
      entries.push_back(entry.path().filename());
    }
    return entries;
  }

  xtest::ServerGamma server;
  std::vector<unsigned long> crtcs;
  fs::path folder;
  const std::string program = DCA_PROGRAM;
};

TEST_F(CommandLineProgramTest, SaveMatchesThePrimaryOutputBitForBit) {
  const GammaRamp ramp = test::ScatteredRamp(1);
  // Ramp 2 goes everywhere first and ramp 1 then on the primary CRTC alone, so with two or more
  // CRTCs a save that reads the wrong one yields the wrong numbers.
  SetEveryCrtc(test::ScatteredRamp(2));
  // The primary output is the one saved, wherever it is in the server's list.
  server.SetPrimary(crtcs.back());
  server.Write(crtcs.back(), xtest::ToServerWords(ramp));

  const fs::path file = folder / "当前 曲线.ms";
  const Finished saved = RunCaptured({program, "--save-ramp", file.string()});
  EXPECT_EQ(saved.status, 0) << saved.err;
  EXPECT_EQ(saved.err, "");
  EXPECT_EQ(ReadAll(file), test::RampFileText(ramp));
  GammaRamp back;
  EXPECT_EQ(ParseRampText(ReadAll(file), true, back), std::nullopt);
  EXPECT_EQ(back, ramp);
  // The list holds the saved file and nothing else, which also catches a leftover under a name the
  // test could not predict.
  EXPECT_EQ(FolderEntries(), std::vector<fs::path>{file.filename()}) << "no temporary file left";

  // A file name of "-" sends the same text to standard output, with the CR LF line ends kept.
  const Finished toOutput = RunCaptured({program, "--save-ramp", "-"});
  EXPECT_EQ(toOutput.status, 0) << toOutput.err;
  EXPECT_EQ(toOutput.out, test::RampFileText(ramp));
}

TEST_F(CommandLineProgramTest, ApplyBringsASavedRampBackOnEveryCrtc) {
  const GammaRamp first = test::ScatteredRamp(3);
  SetEveryCrtc(first);
  const fs::path file = folder / "第一 个.ms";
  ASSERT_EQ(RunCaptured({program, "--save-ramp", file.string()}).status, 0);

  // A different ramp has to be in force before the file is applied; otherwise the check would hold
  // even if the program wrote nothing.
  SetEveryCrtc(test::ScatteredRamp(4));
  const Finished applied = RunCaptured({program, "--apply-ramp", file.string()});
  EXPECT_EQ(applied.status, 0) << applied.err;
  EXPECT_EQ(applied.out + applied.err, "");
  ExpectEveryCrtc(xtest::ToServerWords(first), "after --apply-ramp");

  const Finished reset = RunCaptured({program, "--reset"});
  EXPECT_EQ(reset.status, 0) << reset.err;
  // The identity is level * 257, so level 1 reads back as 257 and level 255 as 65535, the top of
  // the 16-bit range.
  ExpectEveryCrtc(xtest::IdentityWords(), "after --reset");
}

TEST_F(CommandLineProgramTest, ApplyWithoutAFileReadsMcMsBesideTheProgram) {
  // A copy of the program in a folder of its own; the working directory does not count.
  const fs::path copy = folder / "display-colour-adjuster";
  // The default file is looked for beside the executable, so the test runs a copy from its own
  // folder, where it can add and remove mc.ms freely.
  fs::copy_file(program, copy);
  const GammaRamp ramp = test::ScatteredRamp(5);
  WriteAll(folder / "mc.ms", test::RampFileText(ramp));
  SetEveryCrtc(test::ScatteredRamp(6));
  const Finished applied = RunCaptured({copy.string(), "--apply-ramp"});
  EXPECT_EQ(applied.status, 0) << applied.err;
  ExpectEveryCrtc(xtest::ToServerWords(ramp), "after --apply-ramp of mc.ms");

  fs::remove(folder / "mc.ms");
  // For --apply-ramp a missing mc.ms is an error with status 1. --adjust treats the same absence
  // differently: it starts from the identity.
  const Finished missing = RunCaptured({copy.string(), "--apply-ramp"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err,
            kPrefix + "未找到配置文件“" + (folder / "mc.ms").string() + "”。显示器未作更改。\n");
}

TEST_F(CommandLineProgramTest, BadFilesExitOneWithTheirProblemAndLeaveTheDisplay) {
  const std::string good = test::RampFileText(test::ScatteredRamp(7));
  const struct {
    std::string bytes;
    std::string problem;
  } cases[] = {
      {"1,x,3\r\n", "含有不是整数的内容（第 1 行第 3 列，第 2 个数）"},
      {"1,2,3\r\n\r\n4", "有空白的数据项或空行（第 2 行第 1 列，第 4 个数）"},
      {"1,2\n3", "换行符不是回车加换行（第 1 行第 4 列，第 2 个数）"},
      {"1 2", "两个数之间只有空格，缺少逗号或换行（第 1 行第 3 列，第 1 个数）"},
      {"7,32768", "数值超出 -32768 到 32767 的范围（第 1 行第 3 列，第 2 个数）"},
      {"\xEF\xBB\xBF" + good, "文件以字节顺序标记（BOM）开头（第 1 行第 1 列，第 1 个数）"},
      {good.substr(0, good.rfind("\r\n", good.size() - 3) + 2),
       "数据不足 768 个（第 256 行第 1 列，第 766 个数）"},
  };
  const GammaRamp before = test::ScatteredRamp(8);
  SetEveryCrtc(before);
  const fs::path file = folder / "坏 文件.ms";
  for (const auto& c : cases) {
    WriteAll(file, c.bytes);
    const Finished run = RunCaptured({program, "--apply-ramp", file.string()});
    EXPECT_EQ(run.status, 1) << c.problem;
    EXPECT_EQ(run.err, kPrefix + "配置文件无法读取“" + file.string() + "”：" + c.problem +
                           "。显示器未作更改。\n");
    // Checked inside the loop, so a bad file that does change the display is reported with its own
    // problem text.
    ExpectEveryCrtc(xtest::ToServerWords(before), c.problem);
  }
}

TEST_F(CommandLineProgramTest, AFileThatDoesNotOpenIsToldApartAndLeavesTheDisplay) {
  const GammaRamp before = test::ScatteredRamp(11);
  SetEveryCrtc(before);
  const fs::path unreadable = folder / "不可 读.ms";
  WriteAll(unreadable, test::RampFileText(test::ScatteredRamp(12)));
  fs::permissions(unreadable, fs::perms::owner_read | fs::perms::owner_write);
  fs::create_directory(folder / "子 文件夹");
  // Root reads every file, so the unreadable one is tried as an ordinary user.
  std::vector<std::string> asUser;
  if (geteuid() == 0) {
    // setpriv insists on being told what to do with the supplementary groups when the group
    // changes; clearing them also keeps root's groups from granting access. The "--" ends
    // setpriv's own options before the program's command line follows.
    asUser = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
  }
  const struct {
    std::vector<std::string> runAs;
    fs::path file;
    std::string reason;
  } cases[] = {
      {{}, folder / "无.ms", "文件不存在"},
      {{}, folder / "无" / "x.ms", "文件不存在"},
      {{}, folder / "子 文件夹", "这是一个文件夹"},
      {asUser, unreadable, "没有读取权限"},
  };
  for (const auto& c : cases) {
    // Both commands read a file and must report it alike. The adjustment 0,0,0 is well formed and
    // in range, which leaves the file as the one thing that can go wrong.
    for (const char* command : {"--apply-ramp", "--adjust=0,0,0"}) {
      std::vector<std::string> argv = c.runAs;
      argv.insert(argv.end(), {program, command, c.file.string()});
      const Finished run = RunCaptured(argv);
      EXPECT_EQ(run.status, 1) << c.reason << ", " << command;
      EXPECT_EQ(run.err, kPrefix + "配置文件无法读取“" + c.file.string() + "”：" + c.reason +
                             "。显示器未作更改。\n")
          << command;
    }
  }
  // One check after the loop is enough: no run is expected to write, and nothing in the loop
  // restores the ramps, so a stray write would still be in force here.
  ExpectEveryCrtc(xtest::ToServerWords(before), "files that do not open");
}

TEST_F(CommandLineProgramTest, ShortOptionsAndTheEndOfOptions) {
  const Finished help = RunCaptured({program, "--help"});
  const Finished shortHelp = RunCaptured({program, "-h"});
  EXPECT_EQ(shortHelp.status, 0);
  EXPECT_TRUE(shortHelp.out.starts_with("用法：display-colour-adjuster [选项]\n")) << shortHelp.out;
  // The long and short spellings are compared with each other, so the help and version texts can
  // change without touching this test. For the version the test asks just that it is not empty.
  EXPECT_EQ(shortHelp.out, help.out);
  const Finished version = RunCaptured({program, "--version"});
  const Finished shortVersion = RunCaptured({program, "-V"});
  EXPECT_EQ(shortVersion.status, 0);
  EXPECT_EQ(shortVersion.out, version.out);
  EXPECT_NE(version.out, "");
  EXPECT_EQ(shortHelp.err + shortVersion.err, "");

  // A file whose name starts with "-", named after "--" in the working directory.
  const GammaRamp ramp = test::ScatteredRamp(13);
  WriteAll(folder / "-曲线.ms", test::RampFileText(ramp));
  SetEveryCrtc(test::ScatteredRamp(14));
  // `env -C` changes the working directory of the child alone, which lets the bare name "-曲线.ms"
  // resolve inside the test's folder. After "--" the leading "-" no longer makes it an option.
  const Finished applied =
      RunCaptured({"env", "-C", folder.string(), program, "--apply-ramp", "--", "-曲线.ms"});
  EXPECT_EQ(applied.status, 0) << applied.err;
  ExpectEveryCrtc(xtest::ToServerWords(ramp), "after --apply-ramp -- -曲线.ms");
  // Here "-10,0,5" also starts with "-" but stands before "--": it has to be taken as the value of
  // --adjust, not as another option.
  const Finished adjusted =
      RunCaptured({"env", "-C", folder.string(), program, "--adjust", "-10,0,5", "--", "-曲线.ms"});
  EXPECT_EQ(adjusted.status, 0) << adjusted.err;
  ExpectEveryCrtc(xtest::ToServerWords(test::ExpectedRamp(ramp, {-10, 0, 5})),
                  "after --adjust -10,0,5 -- -曲线.ms");
}

// The sliders' arithmetic from the command line, judged by the reference on every CRTC: from
// the file's ramp (or mc.ms beside the program, or the identity), never from the one in force.
TEST_F(CommandLineProgramTest, AdjustAppliesTheSlidersArithmeticOnEveryCrtc) {
  const GammaRamp base = test::ScatteredRamp(15);
  const fs::path file = folder / "基础 曲线.ms";
  WriteAll(file, test::RampFileText(base));
  // The three cases mix signs and reach both ends of the accepted range, -50 and 50, as well as
  // the small step of 1.
  const test::Percents cases[] = {{-10, 0, 5}, {-50, 50, 1}, {37, -23, -50}};
  for (const test::Percents& p : cases) {
    const std::string percents =
        std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
    const ServerWords expected = xtest::ToServerWords(test::ExpectedRamp(base, p));
    SetEveryCrtc(test::ScatteredRamp(16));
    // The second run finds the first one's result in force. Were the program to adjust the current
    // ramp instead of the file's, the change would be applied twice and run 2 would differ from
    // `expected`.
    for (int run = 1; run <= 2; ++run) {
      const Finished adjusted = RunCaptured({program, "--adjust", percents, file.string()});
      EXPECT_EQ(adjusted.status, 0) << adjusted.err;
      EXPECT_EQ(adjusted.out + adjusted.err, "");
      ExpectEveryCrtc(expected, "--adjust " + percents + ", run " + std::to_string(run));
    }
    const Finished equals = RunCaptured({program, "--adjust=" + percents, file.string()});
    EXPECT_EQ(equals.status, 0) << equals.err;
    ExpectEveryCrtc(expected, "--adjust=" + percents);
  }
}

TEST_F(CommandLineProgramTest, AdjustWithoutAFileTakesMcMsOrElseTheIdentity) {
  const fs::path copy = folder / "display-colour-adjuster";
  fs::copy_file(program, copy);
  const test::Percents percents{-20, 10, -5};
  SetEveryCrtc(test::ScatteredRamp(17));
  // No mc.ms exists in the folder yet, so both runs start from the identity. As the ramp in force
  // is first a scattered one and then the adjusted one, equal results show that it plays no part.
  for (int run = 1; run <= 2; ++run) {
    const Finished adjusted = RunCaptured({copy.string(), "--adjust", "-20,10,-5"});
    EXPECT_EQ(adjusted.status, 0) << adjusted.err;
    ExpectEveryCrtc(xtest::ToServerWords(test::ExpectedRamp(test::LinearRamp(), percents)),
                    "--adjust from the identity, run " + std::to_string(run));
  }

  const GammaRamp base = test::ScatteredRamp(18);
  // The copy, the arguments and the folder stay the same; the new mc.ms alone moves the starting
  // point from the identity to `base`.
  WriteAll(folder / "mc.ms", test::RampFileText(base));
  for (int run = 1; run <= 2; ++run) {
    const Finished adjusted = RunCaptured({copy.string(), "--adjust", "-20,10,-5"});
    EXPECT_EQ(adjusted.status, 0) << adjusted.err;
    ExpectEveryCrtc(xtest::ToServerWords(test::ExpectedRamp(base, percents)),
                    "--adjust from mc.ms, run " + std::to_string(run));
  }

  // The identity stands in for an absent mc.ms, not for a broken one. A file that is there but
  // cannot be parsed stops the run with status 1 and leaves the ramps alone.
  WriteAll(folder / "mc.ms", "1,x,3\r\n");
  const GammaRamp before = test::ScatteredRamp(19);
  SetEveryCrtc(before);
  const Finished bad = RunCaptured({copy.string(), "--adjust", "-20,10,-5"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err, kPrefix + "配置文件无法读取“" + (folder / "mc.ms").string() +
                         "”：含有不是整数的内容（第 1 行第 3 列，第 2 个数）。显示器未作更改。\n");
  ExpectEveryCrtc(xtest::ToServerWords(before), "after --adjust with a bad mc.ms");
}

TEST_F(CommandLineProgramTest, AdjustWithBadNumbersExitsTwoAndLeavesTheDisplay) {
  const GammaRamp before = test::ScatteredRamp(20);
  SetEveryCrtc(before);
  const fs::path file = folder / "a.ms";
  WriteAll(file, test::RampFileText(test::ScatteredRamp(21)));
  const std::string malformed = "调整值应为用逗号分开的三个整数（红,绿,蓝，如 -10,0,5）：";
  const std::string outOfRange = "调整值超出 -50 到 50 的范围：";
  // 51 and -51 are the first values outside the range on either side. Wrong counts, spaces after
  // the commas and letters are malformed instead. "--adjust=" has an empty value while a bare
  // "--adjust" has none, and each gets a message of its own.
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"--adjust", "51,0,0", file.string()}, outOfRange + "51,0,0"},
      {{"--adjust", "0,0,-51"}, outOfRange + "0,0,-51"},
      {{"--adjust", "1,2", file.string()}, malformed + "1,2"},
      {{"--adjust", "1,2,3,4"}, malformed + "1,2,3,4"},
      {{"--adjust", "1, 2, 3"}, malformed + "1, 2, 3"},
      {{"--adjust", "a,b,c"}, malformed + "a,b,c"},
      {{"--adjust=", file.string()}, "调整值为空：--adjust="},
      {{"--adjust"}, "缺少调整值：--adjust"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const Finished run = RunCaptured(argv);
    // Status 2 stands for a command line that cannot be understood; problems with files end in
    // status 1. Scripts can tell the two apart without reading the message.
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, kPrefix + c.message + "。用 --help 查看用法。\n");
  }
  ExpectEveryCrtc(xtest::ToServerWords(before), "after bad numbers");
}

TEST_F(CommandLineProgramTest, BadUsageExitsTwoAndLeavesTheDisplay) {
  const GammaRamp before = test::ScatteredRamp(9);
  SetEveryCrtc(before);
  // The last usage names a.ms, which this test does not create. Status 2 rather than 1 shows that
  // the whole command line is judged before a file is opened.
  const std::vector<std::vector<std::string>> usages = {
      {"--bogus"},
      {"--save-ramp"},
      {"--reset", "extra"},
      {"--reset=yes"},
      {"--reset", "--apply-ramp"},
      {"--apply-ramp", "a.ms", "--bogus"},
  };
  // Taken by value because the program's path is put in front. From then on usage[1] is the first
  // real argument, which the failure messages print.
  for (std::vector<std::string> usage : usages) {
    usage.insert(usage.begin(), program);
    const Finished run = RunCaptured(usage);
    EXPECT_EQ(run.status, 2) << usage[1];
    EXPECT_EQ(run.out, "") << usage[1];
    // The middle of the message differs from case to case, so just the prefix and the closing
    // pointer to --help are fixed here.
    EXPECT_TRUE(run.err.starts_with(kPrefix)) << run.err;
    EXPECT_TRUE(run.err.ends_with("。用 --help 查看用法。\n")) << run.err;
  }
  ExpectEveryCrtc(xtest::ToServerWords(before), "after usage errors");
}

TEST_F(CommandLineProgramTest, FailedSavesLeaveTheOldFileAndNoTemporary) {
  const fs::path file = folder / "旧 文件.ms";
  WriteAll(file, "old contents");
  SetEveryCrtc(test::ScatteredRamp(10));

  // Root may write anywhere; the read-only folder is tried as an ordinary user.
  std::vector<std::string> asUser;
  if (geteuid() == 0) {
    asUser = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
  }
  // This is mode 0755: user 65534 can enter the folder and list it but cannot create, rename or
  // remove a name in it, so neither a temporary file nor a replacement can be put there.
  fs::permissions(folder, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec |
                              fs::perms::group_read | fs::perms::group_exec);
  std::vector<std::string> save = asUser;
  save.insert(save.end(), {program, "--save-ramp", file.string()});
  const Finished readOnly = RunCaptured(save);
  EXPECT_EQ(readOnly.status, 1);
  EXPECT_EQ(readOnly.err, kPrefix + "无法保存文件“" + file.string() +
                              "”：没有写入权限，或文件只读。原有文件未作更改。\n");
  EXPECT_EQ(ReadAll(file), "old contents");
  // The old file must be the sole entry as well as unchanged, since a failed save could leave its
  // temporary file beside it.
  EXPECT_EQ(FolderEntries(), std::vector<fs::path>{file.filename()});
  // The folder has to be writable again for the sub-folder and for the save that succeeds below.
  fs::permissions(folder, fs::perms::owner_all);

  fs::create_directory(folder / "子 文件夹");
  const Finished intoFolder =
      RunCaptured({program, "--save-ramp", (folder / "子 文件夹").string()});
  EXPECT_EQ(intoFolder.status, 1);
  EXPECT_TRUE(intoFolder.err.find("这是一个文件夹") != std::string::npos) << intoFolder.err;
  const Finished noFolder =
      RunCaptured({program, "--save-ramp", (folder / "无" / "x.ms").string()});
  EXPECT_EQ(noFolder.status, 1);
  EXPECT_TRUE(noFolder.err.find("文件夹不存在") != std::string::npos) << noFolder.err;

  // A save that works replaces the old file whole.
  const Finished replaced = RunCaptured({program, "--save-ramp", file.string()});
  EXPECT_EQ(replaced.status, 0) << replaced.err;
  GammaRamp back;
  EXPECT_EQ(ParseRampText(ReadAll(file), true, back), std::nullopt);
  // The saved ramp is the primary output's. PrimaryCrtc() gives 0 when the server has no primary
  // output, and then the first driving CRTC is the one expected.
  EXPECT_EQ(xtest::ToServerWords(back),
            server.Read(server.PrimaryCrtc() != 0 ? server.PrimaryCrtc() : crtcs.front()));
  EXPECT_EQ(FolderEntries().size(), 2U);  // the file and the sub-folder
}

// The outputs in use as the server tells them, in the order the command line lists them: the
// primary first, then by CRTC.
struct ServerOutput {
  std::string name;
  unsigned long crtc = 0;
};

// Adds names and distinct ramps to the base fixture, so a test can tell which output a command
// touched. `outputs` and `starts` share their indexes: starts[i] is the ramp that outputs[i] held
// when the test began.
class NamedOutputProgramTest : public CommandLineProgramTest {
 protected:
  void SetUp() override {
    // The base has to run first: the loops below need its `crtcs`.
    CommandLineProgramTest::SetUp();
    for (const unsigned long crtc : crtcs) {
      for (const std::string& name : server.OutputNames()) {
        if (server.CrtcOf(name) == crtc) {
          const bool primary = crtc == server.PrimaryCrtc();
          // Walking the CRTCs in order and appending keeps that order, while the primary is put in
          // front. With CRTCs A, B, C and B primary the list grows as A, then B A, then B A C.
          outputs.insert(primary ? outputs.begin() : outputs.end(), ServerOutput{name, crtc});
        }
      }
    }
    // Two outputs driven by one CRTC would both match it and make the list longer than `crtcs`.
    // The tests need one output to a CRTC, as otherwise a change to one name would show under the
    // other too.
    ASSERT_EQ(outputs.size(), crtcs.size());
    // A ramp of its own on each CRTC.
    for (std::size_t i = 0; i < outputs.size(); ++i) {
      starts.push_back(test::ScatteredRamp(static_cast<std::uint32_t>(30 + i)));
      server.Write(outputs[i].crtc, xtest::ToServerWords(starts.back()));
    }
  }

  // Output `changed` holds `words`, the others what they started with.
  void ExpectOnly(std::size_t changed, const ServerWords& words, const std::string& what) const {
    // Passing outputs.size() as `changed` matches no index, so each output is compared with its
    // starting ramp and `words` is not used.
    for (std::size_t i = 0; i < outputs.size(); ++i) {
      EXPECT_EQ(server.Read(outputs[i].crtc),
                i == changed ? words : xtest::ToServerWords(starts[i]))
          << what << ", " << outputs[i].name;
    }
  }
  void PutStartsBack() const {
    for (std::size_t i = 0; i < outputs.size(); ++i) {
      server.Write(outputs[i].crtc, xtest::ToServerWords(starts[i]));
    }
  }

  std::vector<ServerOutput> outputs;
  std::vector<GammaRamp> starts;
};

TEST_F(NamedOutputProgramTest, ListOutputsGivesEachOutputInUse) {
  std::string expected;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const bool primary = outputs[i].crtc == server.PrimaryCrtc();
    // A line is name, tab, 主 or 副, tab, gamma size: "DUMMY0", primary, with 256 entries gives
    // "DUMMY0\t主\t256\n".
    expected += outputs[i].name + (primary ? "\t主\t" : "\t副\t") +
                std::to_string(server.GammaSize(outputs[i].crtc)) + "\n";
  }
  const Finished listed = RunCaptured({program, "--list-outputs"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.out, expected);
  EXPECT_EQ(listed.err, "");
  ExpectOnly(outputs.size(), {}, "after --list-outputs");
}

TEST_F(NamedOutputProgramTest, EachCommandWorksOnTheNamedOutputOnly) {
  const GammaRamp fileRamp = test::ScatteredRamp(40);
  const fs::path file = folder / "曲线 文件.ms";
  WriteAll(file, test::RampFileText(fileRamp));
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const std::string& name = outputs[i].name;
    // Saving comes first in the round, while this output still holds starts[i]; the commands after
    // it overwrite that ramp.
    const Finished saved = RunCaptured({program, "--save-ramp", "-", "--output", name});
    EXPECT_EQ(saved.status, 0) << saved.err;
    EXPECT_EQ(saved.out, test::RampFileText(starts[i])) << name << " saved bit for bit";

    const Finished applied = RunCaptured({program, "--output=" + name, "--apply-ramp", file});
    EXPECT_EQ(applied.status, 0) << applied.err;
    ExpectOnly(i, xtest::ToServerWords(fileRamp), "--apply-ramp --output " + name);

    const Finished adjusted =
        RunCaptured({program, "--adjust", "-15,0,7", "--output", name, file.string()});
    EXPECT_EQ(adjusted.status, 0) << adjusted.err;
    // The expected ramp is worked out from the file's ramp, although --apply-ramp has just put
    // that same ramp in force on this output.
    ExpectOnly(i, xtest::ToServerWords(test::ExpectedRamp(fileRamp, {-15, 0, 7})),
               "--adjust --output " + name);

    const Finished reset = RunCaptured({program, "--reset", "--output", name});
    EXPECT_EQ(reset.status, 0) << reset.err;
    EXPECT_EQ(reset.out + reset.err, "");
    ExpectOnly(i, xtest::IdentityWords(), "--reset --output " + name);
    // Without this the output would keep the identity, and the next round's ExpectOnly would fail
    // on it as one that should still hold its starting ramp.
    PutStartsBack();
  }
}

TEST_F(NamedOutputProgramTest, AnUnknownNameExitsTwoWithTheNamesInUse) {
  // The message lists the names in the order of `outputs`, primary first, joined with "、" and with
  // none before the first.
  std::string names;
  for (const ServerOutput& output : outputs) {
    names += (names.empty() ? "" : "、") + output.name;
  }
  const fs::path file = folder / "a.ms";
  WriteAll(file, test::RampFileText(test::ScatteredRamp(41)));
  for (const std::vector<std::string>& command : {std::vector<std::string>{"--reset"},
                                                  {"--apply-ramp", file.string()},
                                                  {"--adjust", "1,2,3"},
                                                  {"--save-ramp", (folder / "b.ms").string()}}) {
    // "dummy0" differs from a name like "DUMMY0" in case alone, so names have to match exactly.
    for (const char* name : {"DUMMY99", "dummy0", "CRTC"}) {
      std::vector<std::string> argv{program, "--output", name};
      argv.insert(argv.end(), command.begin(), command.end());
      const Finished run = RunCaptured(argv);
      EXPECT_EQ(run.status, 2) << command[0] << " " << name;
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, kPrefix + "没有名为“" + name + "”的显示输出（正在使用的显示输出：" +
                             names + "）。用 --help 查看用法。\n");
    }
  }
  ExpectOnly(outputs.size(), {}, "after unknown names");
  // The unknown name must stop --save-ramp before it creates its target.
  EXPECT_FALSE(fs::exists(folder / "b.ms"));
}

TEST_F(CommandLineProgramTest, TheCommandLineLoadsNoToolkit) {
  // The loader lists every library it maps; the window's module brings Qt and the fonts. RandR
  // goes over XCB alone, so no Xlib comes in either. The Wayland and session-bus libraries are
  // the program's own (they cost a run well under a millisecond).
  const Finished reset = RunCaptured({program, "--reset"}, {"LD_DEBUG=files"});
  EXPECT_EQ(reset.status, 0);
  // LD_DEBUG=files makes the loader write its list to standard error. This check comes first
  // because in an empty list the searches below would find nothing and pass.
  EXPECT_NE(reset.err.find("libxcb-randr.so"), std::string::npos) << "the loader's list is missing";
  // These are parts of file names: "libQt6" matches any library whose name begins that way,
  // whatever its module or version suffix.
  for (const char* library : {"libQt6", "libfontconfig", "libfreetype", "libGL", "window.so",
                              "libX11", "libXrandr", "libXext", "libXrender"}) {
    EXPECT_EQ(reset.err.find(library), std::string::npos) << library;
  }
}

}  // namespace
}  // namespace dca::program
