#include "app/CommandLine.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "app/AdjusterController.hpp"
#include "app/PathText.hpp"
#include "app/RampFileLoad.hpp"
#include "core/RampFile.hpp"
#include "tests/support/ExpectedRamp.hpp"
#include "tests/support/fakes/EventLog.hpp"
#include "tests/support/fakes/FakeDisplayGamma.hpp"
#include "tests/support/fakes/FakeFileWriter.hpp"
#include "tests/support/fakes/FakeProgramFiles.hpp"
#include "tests/support/fakes/FakeStandardStreams.hpp"

namespace dca {

void PrintTo(const Command& command, std::ostream* out) {
  *out << "{kind " << static_cast<int>(command.kind) << ", file \"" << command.file
       << "\", percents " << command.percents[0] << ' ' << command.percents[1] << ' '
       << command.percents[2] << ", output \"" << command.output << "\"}";
}
void PrintTo(const UsageError& error, std::ostream* out) {
  *out << "{usage error \"" << error.message << "\"}";
}

namespace {

using Arguments = std::vector<std::string>;

// A path the fakes made, as the user would type it.
std::string Utf8(const std::filesystem::path& path) {
  return PathToUtf8(FilePath(path.native()));
}

constexpr std::string_view kHint = "。用 --help 查看用法。";
constexpr std::string_view kBadPercents =
    "调整值应为用逗号分开的三个整数（红,绿,蓝，如 -10,0,5）：";
constexpr std::string_view kOutOfRange = "调整值超出 -50 到 50 的范围：";
const std::string kPrefix = "display-colour-adjuster：";

struct ParseCase {
  Arguments arguments;
  std::variant<Command, UsageError> expected;
};
void PrintTo(const ParseCase& c, std::ostream* out) {
  for (const std::string& argument : c.arguments) {
    *out << '[' << argument << ']';
  }
}

class ParseCommandLineTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseCommandLineTest, GivesTheCommandOrSaysWhatIsWrong) {
  EXPECT_EQ(ParseCommandLine(GetParam().arguments), GetParam().expected);
}

Command Make(CommandKind kind, std::string file = {}, std::string output = {}) {
  return Command{kind, std::move(file), {}, std::move(output)};
}

Command Adjust(ChannelPercent red, ChannelPercent green, ChannelPercent blue, std::string file = {},
               std::string output = {}) {
  return Command{CommandKind::Adjust, std::move(file), {red, green, blue}, std::move(output)};
}

const std::string kOutputAlone =
    "--output 只能与 --save-ramp、--apply-ramp、--adjust 或 --reset 一起使用";

INSTANTIATE_TEST_SUITE_P(
    Table, ParseCommandLineTest,
    ::testing::Values(
        ParseCase{{"--save-ramp", "a.ms"}, Make(CommandKind::SaveRamp, "a.ms")},
        ParseCase{{"--save-ramp=b c.ms"}, Make(CommandKind::SaveRamp, "b c.ms")},
        ParseCase{{"--save-ramp", "-"}, Make(CommandKind::SaveRamp, "-")},
        // A required name is taken whatever it looks like.
        ParseCase{{"--save-ramp", "--reset"}, Make(CommandKind::SaveRamp, "--reset")},
        ParseCase{{"--save-ramp", "显示 器.ms"}, Make(CommandKind::SaveRamp, "显示 器.ms")},
        ParseCase{{"--apply-ramp"}, Make(CommandKind::ApplyRamp)},
        ParseCase{{"--apply-ramp", "x.ms"}, Make(CommandKind::ApplyRamp, "x.ms")},
        ParseCase{{"--apply-ramp=-x.ms"}, Make(CommandKind::ApplyRamp, "-x.ms")},
        ParseCase{{"--reset"}, Make(CommandKind::Reset)},
        ParseCase{{"--version"}, Make(CommandKind::Version)},
        ParseCase{{"--help"}, Make(CommandKind::Help)},
        ParseCase{{"--reset", "--help"}, Make(CommandKind::Help)},
        ParseCase{{"--bogus"}, UsageError{"未知的选项：--bogus"}},
        ParseCase{{"--bogus=1"}, UsageError{"未知的选项：--bogus"}},
        ParseCase{{"-h"}, Make(CommandKind::Help)}, ParseCase{{"-V"}, Make(CommandKind::Version)},
        ParseCase{{"--reset", "-h"}, Make(CommandKind::Help)},
        ParseCase{{"-H"}, UsageError{"未知的选项：-H"}},
        ParseCase{{"-v"}, UsageError{"未知的选项：-v"}},
        ParseCase{{"-hV"}, UsageError{"未知的选项：-hV"}},
        ParseCase{{"-h=1"}, UsageError{"未知的选项：-h=1"}},
        ParseCase{{"-V", "--reset"}, UsageError{"一次只能使用一个命令：-V 和 --reset"}},
        // "--" ends the options: what follows is the file of the command before.
        ParseCase{{"--apply-ramp", "--", "-x.ms"}, Make(CommandKind::ApplyRamp, "-x.ms")},
        ParseCase{{"--apply-ramp", "--", "--reset"}, Make(CommandKind::ApplyRamp, "--reset")},
        ParseCase{{"--apply-ramp", "--", "-"}, Make(CommandKind::ApplyRamp, "-")},
        ParseCase{{"--apply-ramp", "--"}, Make(CommandKind::ApplyRamp)},
        ParseCase{{"--reset", "--"}, Make(CommandKind::Reset)},
        ParseCase{{"--"}, Make(CommandKind::Help)},
        ParseCase{{"--save-ramp", "--"}, Make(CommandKind::SaveRamp, "--")},
        ParseCase{{"--apply-ramp", "--", "a.ms", "b.ms"}, UsageError{"多余的参数：b.ms"}},
        ParseCase{{"--apply-ramp", "a.ms", "--", "b.ms"}, UsageError{"多余的参数：b.ms"}},
        ParseCase{{"--apply-ramp=a.ms", "--", "b.ms"}, UsageError{"多余的参数：b.ms"}},
        ParseCase{{"--reset", "--", "a.ms"}, UsageError{"多余的参数：a.ms"}},
        ParseCase{{"--", "--reset"}, UsageError{"多余的参数：--reset"}},
        ParseCase{{"--apply-ramp", "--", "--", "x"}, UsageError{"多余的参数：x"}},
        ParseCase{{"--apply-ramp", "--", ""}, UsageError{"文件名为空：--apply-ramp"}},
        ParseCase{{"--apply-ramp", "--help", "--", "a.ms"}, UsageError{"多余的参数：a.ms"}},
        ParseCase{{"--apply-ramp", "-"}, UsageError{"多余的参数：-"}},
        ParseCase{{"--apply-ramp", ""}, UsageError{"文件名为空：--apply-ramp"}},
        // --adjust: three percents taken as they stand, then an optional file.
        ParseCase{{"--adjust", "-10,0,5"}, Adjust(-10, 0, 5)},
        ParseCase{{"--adjust=-10,0,5"}, Adjust(-10, 0, 5)},
        ParseCase{{"--adjust", "-50,50,0", "曲线 1.ms"}, Adjust(-50, 50, 0, "曲线 1.ms")},
        ParseCase{{"--adjust=1,2,3", "a.ms"}, Adjust(1, 2, 3, "a.ms")},
        ParseCase{{"--adjust", "+7,-0,007"}, Adjust(7, 0, 7)},
        ParseCase{{"--adjust", "0,0,0", "--", "-x.ms"}, Adjust(0, 0, 0, "-x.ms")},
        ParseCase{{"--adjust", "1,1,1", "--help"}, Make(CommandKind::Help)},
        ParseCase{{"--adjust"}, UsageError{"缺少调整值：--adjust"}},
        ParseCase{{"--adjust", ""}, UsageError{"调整值为空：--adjust"}},
        ParseCase{{"--adjust="}, UsageError{"调整值为空：--adjust="}},
        ParseCase{{"--adjust", "--reset"}, UsageError{std::string(kBadPercents) + "--reset"}},
        ParseCase{{"--adjust", "1,2"}, UsageError{std::string(kBadPercents) + "1,2"}},
        ParseCase{{"--adjust", "1,2,3,4"}, UsageError{std::string(kBadPercents) + "1,2,3,4"}},
        ParseCase{{"--adjust", "1,2,3,"}, UsageError{std::string(kBadPercents) + "1,2,3,"}},
        ParseCase{{"--adjust", ",1,2"}, UsageError{std::string(kBadPercents) + ",1,2"}},
        ParseCase{{"--adjust", "1,,2"}, UsageError{std::string(kBadPercents) + "1,,2"}},
        ParseCase{{"--adjust", "1, 2,3"}, UsageError{std::string(kBadPercents) + "1, 2,3"}},
        ParseCase{{"--adjust", "1,2,3 "}, UsageError{std::string(kBadPercents) + "1,2,3 "}},
        ParseCase{{"--adjust", "1.5,2,3"}, UsageError{std::string(kBadPercents) + "1.5,2,3"}},
        ParseCase{{"--adjust", "1;2;3"}, UsageError{std::string(kBadPercents) + "1;2;3"}},
        ParseCase{{"--adjust", "1，2，3"}, UsageError{std::string(kBadPercents) + "1，2，3"}},
        ParseCase{{"--adjust", "--1,2,3"}, UsageError{std::string(kBadPercents) + "--1,2,3"}},
        ParseCase{{"--adjust", "+,2,3"}, UsageError{std::string(kBadPercents) + "+,2,3"}},
        ParseCase{{"--adjust", "0x10,0,0"}, UsageError{std::string(kBadPercents) + "0x10,0,0"}},
        // A malformed list is told so before any number in it is out of range.
        ParseCase{{"--adjust", "99,x,0"}, UsageError{std::string(kBadPercents) + "99,x,0"}},
        ParseCase{{"--adjust", "51,0,0"}, UsageError{std::string(kOutOfRange) + "51,0,0"}},
        ParseCase{{"--adjust", "0,-51,0"}, UsageError{std::string(kOutOfRange) + "0,-51,0"}},
        ParseCase{{"--adjust", "0,0,99999999999999999999"},
                  UsageError{std::string(kOutOfRange) + "0,0,99999999999999999999"}},
        ParseCase{{"--adjust", "1,2,3", "a.ms", "b.ms"}, UsageError{"多余的参数：b.ms"}},
        ParseCase{{"--adjust", "1,2,3", "--reset"},
                  UsageError{"一次只能使用一个命令：--adjust 和 --reset"}},
        ParseCase{{"--adjust", "1,2,3", "-x.ms"}, UsageError{"未知的选项：-x.ms"}},
        ParseCase{{"--help", "--bogus"}, UsageError{"未知的选项：--bogus"}},
        ParseCase{{"stray"}, UsageError{"多余的参数：stray"}},
        ParseCase{{"-"}, UsageError{"多余的参数：-"}},
        ParseCase{{"--apply-ramp", "-x.ms"}, UsageError{"未知的选项：-x.ms"}},
        ParseCase{{"--apply-ramp", "a.ms", "b.ms"}, UsageError{"多余的参数：b.ms"}},
        ParseCase{{"--save-ramp"}, UsageError{"缺少文件名：--save-ramp"}},
        ParseCase{{"--save-ramp", ""}, UsageError{"文件名为空：--save-ramp"}},
        ParseCase{{"--save-ramp="}, UsageError{"文件名为空：--save-ramp="}},
        ParseCase{{"--apply-ramp="}, UsageError{"文件名为空：--apply-ramp="}},
        ParseCase{{"--reset=1"}, UsageError{"此选项不带参数：--reset=1"}},
        ParseCase{{"--reset", "--apply-ramp"},
                  UsageError{"一次只能使用一个命令：--reset 和 --apply-ramp"}},
        ParseCase{{"--version", "--version"},
                  UsageError{"一次只能使用一个命令：--version 和 --version"}},
        ParseCase{{"--list-outputs"}, Make(CommandKind::ListOutputs)},
        ParseCase{{"--list-outputs=1"}, UsageError{"此选项不带参数：--list-outputs=1"}},
        ParseCase{{"--list-outputs", "--reset"},
                  UsageError{"一次只能使用一个命令：--list-outputs 和 --reset"}},
        // --output names the one output of a command, before or after it.
        ParseCase{{"--save-ramp", "a.ms", "--output", "HDMI-1"},
                  Make(CommandKind::SaveRamp, "a.ms", "HDMI-1")},
        ParseCase{{"--output=DP-1", "--reset"}, Make(CommandKind::Reset, {}, "DP-1")},
        ParseCase{{"--output", "\\\\.\\DISPLAY2", "--apply-ramp"},
                  Make(CommandKind::ApplyRamp, {}, "\\\\.\\DISPLAY2")},
        // The command's optional file may still follow the output.
        ParseCase{{"--apply-ramp", "--output", "DUMMY1", "x.ms"},
                  Make(CommandKind::ApplyRamp, "x.ms", "DUMMY1")},
        ParseCase{{"--apply-ramp", "--output", "DUMMY1"},
                  Make(CommandKind::ApplyRamp, {}, "DUMMY1")},
        ParseCase{{"--adjust", "1,2,3", "--output", "A", "b.ms"}, Adjust(1, 2, 3, "b.ms", "A")},
        ParseCase{{"--adjust", "1,2,3", "--output=A", "--", "-b.ms"},
                  Adjust(1, 2, 3, "-b.ms", "A")},
        // A required name is taken as it stands.
        ParseCase{{"--output", "--reset", "--reset"}, Make(CommandKind::Reset, {}, "--reset")},
        ParseCase{{"--output", "A", "--help"}, Make(CommandKind::Help)},
        ParseCase{{"--reset", "--output"}, UsageError{"缺少显示输出的名称：--output"}},
        ParseCase{{"--reset", "--output="}, UsageError{"显示输出的名称为空：--output="}},
        ParseCase{{"--reset", "--output", ""}, UsageError{"显示输出的名称为空：--output"}},
        ParseCase{{"--reset", "--output", "A", "--output", "B"},
                  UsageError{"--output 只能使用一次"}},
        ParseCase{{"--output", "A"}, UsageError{kOutputAlone}},
        ParseCase{{"--output", "A", "--list-outputs"}, UsageError{kOutputAlone}},
        ParseCase{{"--version", "--output", "A"}, UsageError{kOutputAlone}},
        ParseCase{{"--output", "A", "--", "a.ms"}, UsageError{"多余的参数：a.ms"}}));

class CommandLineTest : public ::testing::Test {
 protected:
  ExitStatus Run(const Arguments& arguments) {
    return RunCommandLine(arguments, CommandLineServices{display, files, writer, streams});
  }

  fake::EventLog log;
  fake::FakeDisplayGamma display{log};
  fake::FakeProgramFiles files{log};
  fake::FakeFileWriter writer{log};
  fake::FakeStandardStreams streams;
};

TEST_F(CommandLineTest, UsageErrorsExitTwoAndTouchNothing) {
  const std::string file = Utf8(files.WriteFile("a.ms", test::RampFileText(test::LinearRamp())));
  for (const Arguments& arguments :
       {Arguments{"--bogus"}, Arguments{"--save-ramp"}, Arguments{"--reset", "x"},
        Arguments{"--reset", "--apply-ramp", "y.ms"}, Arguments{"--apply-ramp="},
        Arguments{"--adjust", "51,0,0", file}, Arguments{"--adjust", "1,2", file},
        Arguments{"--adjust=", file}, Arguments{"--adjust"},
        Arguments{"--adjust", "1,2,3", file, file}, Arguments{"--apply-ramp", "--", file, file}}) {
    fake::FakeStandardStreams fresh;
    const ExitStatus status =
        RunCommandLine(arguments, CommandLineServices{display, files, writer, fresh});
    EXPECT_EQ(status, ExitStatus::Usage) << arguments[0];
    const auto parsed = ParseCommandLine(arguments);
    ASSERT_TRUE(std::holds_alternative<UsageError>(parsed));
    EXPECT_EQ(fresh.Error(),
              kPrefix + std::get<UsageError>(parsed).message + std::string(kHint) + "\n");
    EXPECT_EQ(fresh.Output(), "");
  }
  EXPECT_EQ(display.OpenScreenCalls(), 0);
  EXPECT_EQ(files.DirectoryQueries(), 0);
  EXPECT_EQ(log.Count("ProgramFiles."), 0);
  EXPECT_TRUE(writer.Saves().empty());
}

TEST_F(CommandLineTest, HelpAndVersionGoToStandardOutputWithoutTheDisplay) {
  EXPECT_EQ(Run({"--help"}), ExitStatus::Success);
  for (const char* option : {"--save-ramp", "--apply-ramp", "--adjust", "--reset", "--help, -h",
                             "--version, -V", "\n  --  "}) {
    EXPECT_NE(streams.Output().find(option), std::string::npos) << option;
  }
  for (const char* status : {"\n  0  ", "\n  1  ", "\n  2  "}) {
    EXPECT_NE(streams.Output().find(status), std::string::npos) << status;
  }
  const std::size_t helpSize = streams.Output().size();

  EXPECT_EQ(Run({"--version"}), ExitStatus::Success);
  EXPECT_EQ(streams.Output().substr(helpSize),
            std::string("显示器颜色调整器 ") + DCA_EXPECTED_VERSION + "\n");
  EXPECT_EQ(streams.Error(), "");
  EXPECT_EQ(display.OpenScreenCalls(), 0);

  // The short forms say exactly the same.
  fake::FakeStandardStreams help;
  fake::FakeStandardStreams version;
  EXPECT_EQ(RunCommandLine({{"-h"}}, CommandLineServices{display, files, writer, help}),
            ExitStatus::Success);
  EXPECT_EQ(RunCommandLine({{"-V"}}, CommandLineServices{display, files, writer, version}),
            ExitStatus::Success);
  EXPECT_EQ(help.Output() + version.Output(), streams.Output());

  streams.FailOutput(true);
  EXPECT_EQ(Run({"--version"}), ExitStatus::Failure);
  EXPECT_EQ(streams.Error(), kPrefix + "无法写入标准输出。\n");
}

TEST_F(CommandLineTest, SaveWritesTheDisplaysRampAsARampFile) {
  const GammaRamp ramp = test::ScatteredRamp(11);
  display.SetDisplayRamp(ramp);

  EXPECT_EQ(Run({"--save-ramp", "/somewhere/曲线 1.ms"}), ExitStatus::Success);

  ASSERT_EQ(writer.Saves().size(), 1U);
  const auto& [path, text] = writer.Saves().front();
  EXPECT_EQ(path, PathFromUtf8("/somewhere/曲线 1.ms"));
  EXPECT_EQ(text, test::RampFileText(ramp));
  GammaRamp back;
  EXPECT_EQ(ParseRampText(text, true, back), std::nullopt);
  EXPECT_EQ(back, ramp);
  EXPECT_TRUE(display.Applies().empty());
  EXPECT_EQ(streams.Output(), "");
  EXPECT_EQ(streams.Error(), "");
}

TEST_F(CommandLineTest, SaveToStandardOutput) {
  const GammaRamp ramp = test::ScatteredRamp(12);
  display.SetDisplayRamp(ramp);
  EXPECT_EQ(Run({"--save-ramp", "-"}), ExitStatus::Success);
  EXPECT_EQ(streams.Output(), test::RampFileText(ramp));
  EXPECT_TRUE(writer.Saves().empty());

  streams.FailOutput(true);
  EXPECT_EQ(Run({"--save-ramp", "-"}), ExitStatus::Failure);
  EXPECT_EQ(streams.Error(), kPrefix + "无法写入标准输出。\n");
}

TEST_F(CommandLineTest, FailedSavesExitOneAndSayWhy) {
  const struct {
    SaveProblem problem;
    std::string reason;
  } cases[] = {
      {SaveProblem::NoFolder, "文件夹不存在"},
      {SaveProblem::NotWritable, "没有写入权限，或文件只读"},
      {SaveProblem::TargetIsFolder, "这是一个文件夹"},
      {SaveProblem::DiskFull, "磁盘空间不足"},
      {SaveProblem::WriteFailed, "写入时出错"},
  };
  for (const auto& c : cases) {
    fake::FakeStandardStreams fresh;
    writer.FailWith(c.problem);
    EXPECT_EQ(RunCommandLine({{"--save-ramp", "out.ms"}},
                             CommandLineServices{display, files, writer, fresh}),
              ExitStatus::Failure);
    EXPECT_EQ(fresh.Error(),
              kPrefix + "无法保存文件“out.ms”：" + c.reason + "。原有文件未作更改。\n");
  }
}

TEST_F(CommandLineTest, SaveWithoutARampToSave) {
  display.FailOpenScreen(true);
  EXPECT_EQ(Run({"--save-ramp", "a.ms"}), ExitStatus::Failure);
  display.FailOpenScreen(false);
  display.FailCapture(true);
  EXPECT_EQ(Run({"--save-ramp", "a.ms"}), ExitStatus::Failure);
  display.FailCapture(false);
  // All zeros is what a display without a ramp reports; applied later it would be black.
  display.SetDisplayRamp(GammaRamp{});
  EXPECT_EQ(Run({"--save-ramp", "a.ms"}), ExitStatus::Failure);

  EXPECT_EQ(streams.Error(), kPrefix +
                                 "无法打开显示器，或没有可以调整颜色的显示输出（原因：fake "
                                 "display closed）。未保存文件。\n" +
                                 kPrefix + "无法读取显示器当前的颜色曲线。未保存文件。\n" +
                                 kPrefix + "无法读取显示器当前的颜色曲线。未保存文件。\n");
  EXPECT_TRUE(writer.Saves().empty());
}

TEST_F(CommandLineTest, ApplySendsTheFilesRampAndResetTheIdentity) {
  const GammaRamp fileRamp = test::ScatteredRamp(21);
  const std::filesystem::path path = files.WriteFile("其他 曲线.ms", test::RampFileText(fileRamp));

  EXPECT_EQ(Run({"--apply-ramp", Utf8(path)}), ExitStatus::Success);
  EXPECT_EQ(display.AppliedRamps(), std::vector<GammaRamp>{fileRamp});

  EXPECT_EQ(Run({"--reset"}), ExitStatus::Success);
  EXPECT_EQ(display.AppliedRamps(), (std::vector<GammaRamp>{fileRamp, test::LinearRamp()}));
  EXPECT_EQ(streams.Error(), "");
  EXPECT_EQ(streams.Output(), "");
  // An explicit file is read as given: the program's folder is not asked.
  EXPECT_EQ(files.DirectoryQueries(), 0);
}

TEST_F(CommandLineTest, ApplyWithoutAFileReadsTheRampFileBesideTheProgram) {
  const GammaRamp fileRamp = test::ScatteredRamp(22);
  files.WriteFile(kRampFileName, test::RampFileText(fileRamp));
  EXPECT_EQ(Run({"--apply-ramp"}), ExitStatus::Success);
  EXPECT_EQ(display.AppliedRamps(), std::vector<GammaRamp>{fileRamp});
  EXPECT_EQ(files.PresenceTests(), std::vector<FilePath>{RampFilePath(files.Directory())});
}

TEST_F(CommandLineTest, ApplyWithoutTheDefaultFileChangesNothing) {
  EXPECT_EQ(Run({"--apply-ramp"}), ExitStatus::Failure);
  // A folder of that name is no ramp file, as in the window.
  std::filesystem::create_directory(fake::StdPath(RampFilePath(files.Directory())));
  EXPECT_EQ(Run({"--apply-ramp"}), ExitStatus::Failure);
  files.SetDirectoryUnknown(true);
  EXPECT_EQ(Run({"--apply-ramp"}), ExitStatus::Failure);

  const std::string missing = kPrefix + "未找到配置文件“" +
                              PathToUtf8(RampFilePath(files.Directory())) + "”。显示器未作更改。\n";
  EXPECT_EQ(streams.Error(),
            missing + missing + kPrefix +
                "找不到程序所在的文件夹，无法确定配置文件的位置。显示器未作更改。\n");
  EXPECT_EQ(display.OpenScreenCalls(), 0);
}

TEST_F(CommandLineTest, BadFilesGetTheWindowsProblemTextAndChangeNothing) {
  const std::string good = test::RampFileText(test::ScatteredRamp(23));
  const std::string bytes[] = {
      "",
      "1,x,3\r\n",
      "1,2\n3",
      "1,,3",
      "1 2,3",
      "40000",
      "\xEF\xBB\xBF" + good,
      good.substr(0, good.size() / 2),
  };
  for (const std::string& text : bytes) {
    fake::FakeStandardStreams fresh;
    const std::filesystem::path path = files.WriteFile("bad.ms", text);
    EXPECT_EQ(RunCommandLine({{"--apply-ramp", Utf8(path)}},
                             CommandLineServices{display, files, writer, fresh}),
              ExitStatus::Failure)
        << text;
    GammaRamp ignored;
    const std::optional<RampFileError> error = ParseRampText(text, true, ignored);
    ASSERT_TRUE(error.has_value()) << text;
    // The window's warning carries the same problem text between its own beginning and end.
    const std::string warning = RampFileErrorText(*error);
    const std::string problem =
        warning.substr(std::string("配置文件无法读取：").size(),
                       warning.size() - std::string("配置文件无法读取：").size() -
                           std::string("。本次仅恢复到默认的状态！").size());
    EXPECT_EQ(fresh.Error(), kPrefix + "配置文件无法读取“" + Utf8(path) + "”：" + problem +
                                 "。显示器未作更改。\n");
  }
  // One place spelled out: line, column and number count from 1.
  const std::filesystem::path path = files.WriteFile("bad.ms", "1,x,3\r\n");
  EXPECT_EQ(Run({"--apply-ramp", Utf8(path)}), ExitStatus::Failure);
  EXPECT_NE(streams.Error().find("含有不是整数的内容（第 1 行第 3 列，第 2 个数）"),
            std::string::npos)
      << streams.Error();

  EXPECT_EQ(display.OpenScreenCalls(), 0);
}

// A file that does not open is told apart as the save tells its cases apart; anything the
// platform cannot name keeps the window's text.
TEST_F(CommandLineTest, AFileThatDoesNotOpenSaysWhy) {
  files.WriteFile("a.ms", test::RampFileText(test::ScatteredRamp(24)));
  std::filesystem::create_directory(fake::StdPath(files.Directory()) / "folder");
  const struct {
    std::string file;
    std::optional<FileReadStatus> failure;  // set up in the fake
    std::string reason;
  } cases[] = {
      {"absent.ms", std::nullopt, "文件不存在"},
      {"folder", std::nullopt, "这是一个文件夹"},
      {"a.ms", FileReadStatus::NotAllowed, "没有读取权限"},
      {"a.ms", FileReadStatus::CannotOpen, "无法打开文件"},
      {"a.ms", FileReadStatus::CannotRead, "读取文件时出错"},
  };
  for (const auto& c : cases) {
    const std::string path = PathToUtf8(files.Directory().Joined(c.file));
    files.FailOpeningWith(c.failure);
    for (const Arguments& arguments :
         {Arguments{"--apply-ramp", path}, Arguments{"--adjust", "-5,0,5", path}}) {
      fake::FakeStandardStreams fresh;
      EXPECT_EQ(RunCommandLine(arguments, CommandLineServices{display, files, writer, fresh}),
                ExitStatus::Failure)
          << c.reason;
      EXPECT_EQ(fresh.Error(),
                kPrefix + "配置文件无法读取“" + path + "”：" + c.reason + "。显示器未作更改。\n");
    }
  }
  EXPECT_EQ(display.OpenScreenCalls(), 0);
}

// The window has one text for every file that does not open, whatever the platform says.
TEST(RampFileLoadTest, TheWindowKeepsOneTextForAFileThatDoesNotOpen) {
  for (const FileReadStatus status : {FileReadStatus::NotFound, FileReadStatus::IsFolder,
                                      FileReadStatus::NotAllowed, FileReadStatus::CannotOpen}) {
    GammaRamp ramp = test::ScatteredRamp(25);
    const std::optional<RampFileError> error =
        ParseRampFileContents(FileContents{status, {}, false}, ramp);
    ASSERT_TRUE(error.has_value()) << static_cast<int>(status);
    EXPECT_EQ(RampFileErrorText(*error), "配置文件无法读取：无法打开文件。本次仅恢复到默认的状态！")
        << static_cast<int>(status);
    EXPECT_EQ(ramp, test::ScatteredRamp(25));
  }
}

TEST_F(CommandLineTest, SaveTakesThePrimaryOutputAndApplyReachesEveryOutput) {
  const fake::OutputHandle later = display.AddOutput(test::ScatteredRamp(31));
  const fake::OutputHandle primary = display.AddOutput(test::ScatteredRamp(32), true);
  EXPECT_EQ(Run({"--save-ramp", "-"}), ExitStatus::Success);
  EXPECT_EQ(streams.Output(), test::RampFileText(test::ScatteredRamp(32)));

  const GammaRamp fileRamp = test::ScatteredRamp(33);
  const std::filesystem::path path = files.WriteFile("a.ms", test::RampFileText(fileRamp));
  EXPECT_EQ(Run({"--apply-ramp", Utf8(path)}), ExitStatus::Success);
  const std::vector<fake::OutputHandle> outputs = display.ConnectedOutputs();
  ASSERT_EQ(outputs.size(), 3U);
  for (const fake::OutputHandle output : outputs) {
    EXPECT_EQ(display.AppliedRamps(output), std::vector<GammaRamp>{fileRamp}) << output;
  }
  EXPECT_EQ(display.WriteBatches(), 1) << "one wait for the display, not one per output";

  // A refusal names the output by its place in the list, primary first.
  display.RefuseAppliesTo(later, true);
  EXPECT_EQ(Run({"--reset"}), ExitStatus::Failure);
  const auto place = std::find(outputs.begin(), outputs.end(), later) - outputs.begin() + 1;
  EXPECT_EQ(streams.Error(),
            kPrefix + "第 " + std::to_string(place) + " 个显示输出（共 3 个）未接受颜色设置。\n");
  EXPECT_EQ(display.OutputRampOf(primary), test::LinearRamp());
  EXPECT_EQ(display.OutputRampOf(later), fileRamp);
}

// Three outputs in use with ramps and gamma sizes of their own, named as RandR names them.
class NamedOutputsTest : public CommandLineTest {
 protected:
  NamedOutputsTest() {
    second = display.AddOutput(test::ScatteredRamp(52));
    third = display.AddOutput(test::ScatteredRamp(53));
    display.SetOutputRamp(first, test::ScatteredRamp(51));
    display.SetOutputName(first, "DUMMY0");
    display.SetOutputName(second, "DUMMY1");
    display.SetOutputName(third, "HDMI-A-1");
    display.SetOutputGammaSize(third, 1024);
  }

  // Every output holds the ramp it started with, but `changed`, which holds `ramp`.
  void ExpectOnlyChanged(fake::OutputHandle changed, const GammaRamp& ramp) const {
    for (const fake::OutputHandle output : {first, second, third}) {
      const GammaRamp expected = output == changed ? ramp : StartOf(output);
      EXPECT_EQ(display.OutputRampOf(output), expected) << output;
      EXPECT_EQ(display.AppliedRamps(output).size(), output == changed ? 1U : 0U) << output;
    }
  }
  [[nodiscard]] GammaRamp StartOf(fake::OutputHandle output) const {
    return test::ScatteredRamp(output == first ? 51 : output == second ? 52 : 53);
  }

  const fake::OutputHandle first = fake::FakeDisplayGamma::kFirstOutput;
  fake::OutputHandle second = 0;
  fake::OutputHandle third = 0;
  const std::string kNames = "（正在使用的显示输出：DUMMY0、DUMMY1、HDMI-A-1）";
};

TEST_F(NamedOutputsTest, ListOutputsGivesOneLinePerOutputPrimaryFirst) {
  EXPECT_EQ(Run({"--list-outputs"}), ExitStatus::Success);
  EXPECT_EQ(streams.Output(), "DUMMY0\t主\t256\nDUMMY1\t副\t256\nHDMI-A-1\t副\t1024\n");
  EXPECT_EQ(streams.Error(), "");
  EXPECT_EQ(display.CaptureCalls(), 0);
  EXPECT_TRUE(display.Applies().empty());

  // A new primary comes first; outputs that went are not listed.
  const fake::OutputHandle primary = display.AddOutput(test::LinearRamp(), true);
  display.SetOutputName(primary, "eDP-1");
  display.RemoveOutput(second);
  fake::FakeStandardStreams fresh;
  EXPECT_EQ(
      RunCommandLine({{"--list-outputs"}}, CommandLineServices{display, files, writer, fresh}),
      ExitStatus::Success);
  EXPECT_EQ(fresh.Output(), "eDP-1\t主\t256\nDUMMY0\t副\t256\nHDMI-A-1\t副\t1024\n");
}

TEST_F(NamedOutputsTest, ListOutputsWithNoneInUseOrNoScreen) {
  for (const fake::OutputHandle output : {first, second, third}) {
    display.RemoveOutput(output);
  }
  EXPECT_EQ(Run({"--list-outputs"}), ExitStatus::Success);
  EXPECT_EQ(streams.Output(), "");
  display.FailOpenScreen(true);
  EXPECT_EQ(Run({"--list-outputs"}), ExitStatus::Failure);
  EXPECT_EQ(streams.Error(), kPrefix +
                                 "无法打开显示器，或没有可以调整颜色的显示输出（原因：fake "
                                 "display closed）。\n");
  streams.FailOutput(true);
  display.FailOpenScreen(false);
  display.ReconnectOutput(first);
  EXPECT_EQ(Run({"--list-outputs"}), ExitStatus::Failure);
}

TEST_F(NamedOutputsTest, SaveRampOfTheNamedOutputBitForBit) {
  EXPECT_EQ(Run({"--save-ramp", "-", "--output", "DUMMY1"}), ExitStatus::Success);
  EXPECT_EQ(streams.Output(), test::RampFileText(StartOf(second)));
  EXPECT_EQ(Run({"--output=HDMI-A-1", "--save-ramp", "/somewhere/三.ms"}), ExitStatus::Success);
  ASSERT_EQ(writer.Saves().size(), 1U);
  EXPECT_EQ(writer.Saves()[0].second, test::RampFileText(StartOf(third)));
  EXPECT_EQ(display.CaptureCalls(), 2);
  EXPECT_TRUE(display.Applies().empty());
}

struct NamedCase {
  const char* name;
  Arguments arguments;  // the command without its --output
  std::function<GammaRamp(const GammaRamp& fileRamp)> sent;
};
void PrintTo(const NamedCase& c, std::ostream* out) {
  *out << c.name;
}

class NamedCommandTest : public NamedOutputsTest, public ::testing::WithParamInterface<NamedCase> {
 protected:
  [[nodiscard]] Arguments With(const Arguments& more) const {
    Arguments arguments = GetParam().arguments;
    for (std::string& argument : arguments) {
      if (argument == "FILE") {
        argument = file;
      }
    }
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
  }

  const GammaRamp fileRamp = test::ScatteredRamp(54);
  const std::string file = Utf8(files.WriteFile("曲线.ms", test::RampFileText(fileRamp)));
};

TEST_P(NamedCommandTest, ChangesTheNamedOutputOnly) {
  EXPECT_EQ(Run(With({"--output", "DUMMY1"})), ExitStatus::Success) << streams.Error();
  ExpectOnlyChanged(second, GetParam().sent(fileRamp));
  EXPECT_EQ(display.WriteBatches(), 1);
  EXPECT_EQ(streams.Error() + streams.Output(), "");
}

TEST_P(NamedCommandTest, AnUnknownNameExitsTwoListingTheNames) {
  for (const char* name : {"DUMMY9", "dummy1", "DUMMY"}) {
    fake::FakeStandardStreams fresh;
    EXPECT_EQ(RunCommandLine(With({"--output", name}),
                             CommandLineServices{display, files, writer, fresh}),
              ExitStatus::Usage);
    EXPECT_EQ(fresh.Error(),
              kPrefix + "没有名为“" + name + "”的显示输出" + kNames + std::string(kHint) + "\n");
  }
  EXPECT_TRUE(display.Applies().empty());
  EXPECT_TRUE(writer.Saves().empty());
}

TEST_P(NamedCommandTest, ARefusalNamesTheOutput) {
  display.RefuseAppliesTo(third, true);
  EXPECT_EQ(Run(With({"--output", "HDMI-A-1"})), ExitStatus::Failure);
  EXPECT_EQ(streams.Error(), kPrefix + "显示输出“HDMI-A-1”未接受颜色设置。\n");
  EXPECT_EQ(display.OutputRampOf(third), StartOf(third));
}

TEST_P(NamedCommandTest, WithNoOutputInUseNothingIsChanged) {
  for (const fake::OutputHandle output : {first, second, third}) {
    display.RemoveOutput(output);
  }
  EXPECT_EQ(Run(With({"--output", "DUMMY1"})), ExitStatus::Failure);
  EXPECT_EQ(streams.Error(),
            kPrefix + "无法打开显示器，或没有可以调整颜色的显示输出。显示器未作更改。\n");
  EXPECT_TRUE(display.Applies().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Commands, NamedCommandTest,
    ::testing::Values(
        NamedCase{"ApplyRamp", {"--apply-ramp", "FILE"}, [](const GammaRamp& f) { return f; }},
        NamedCase{"Adjust",
                  {"--adjust", "-20,5,0", "FILE"},
                  [](const GammaRamp& f) {
                    return test::ExpectedRamp(f, {-20, 5, 0});
                  }},
        NamedCase{"Reset", {"--reset"}, [](const GammaRamp&) { return test::LinearRamp(); }}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(NamedOutputsTest, SaveRampOfAnUnknownNameExitsTwoAndSavesNothing) {
  EXPECT_EQ(Run({"--save-ramp", "a.ms", "--output", "DUMMY3"}), ExitStatus::Usage);
  EXPECT_EQ(streams.Error(),
            kPrefix + "没有名为“DUMMY3”的显示输出" + kNames + std::string(kHint) + "\n");
  EXPECT_TRUE(writer.Saves().empty());
}

struct AdjustCase {
  const char* name;
  test::Percents percents;
};
void PrintTo(const AdjustCase& c, std::ostream* out) {
  *out << c.name;
}

std::string PercentsText(const test::Percents& percents) {
  return std::to_string(percents[0]) + "," + std::to_string(percents[1]) + "," +
         std::to_string(percents[2]);
}

class AdjustTest : public CommandLineTest, public ::testing::WithParamInterface<AdjustCase> {
 protected:
  // Every output holds `expected`, each having been sent it once per run, and nothing was said.
  void ExpectEveryOutput(const GammaRamp& expected, std::size_t runs) const {
    for (const fake::OutputHandle output : display.ConnectedOutputs()) {
      EXPECT_EQ(display.AppliedRamps(output), std::vector<GammaRamp>(runs, expected)) << output;
      EXPECT_EQ(display.OutputRampOf(output), expected) << output;
    }
    EXPECT_EQ(streams.Error(), "");
    EXPECT_EQ(streams.Output(), "");
  }
};

// The sliders' arithmetic, judged by the reference: from the file's ramp, never from the ramp
// in force, so that a second run gives the same ramps.
TEST_P(AdjustTest, AppliesTheSlidersArithmeticToTheFilesRampOnEveryOutput) {
  display.AddOutput(test::ScatteredRamp(41));
  display.AddOutput(test::ScatteredRamp(42), true);
  const GammaRamp base = test::ScatteredRamp(43);
  const std::string file = Utf8(files.WriteFile("基础 曲线.ms", test::RampFileText(base)));
  const std::string percents = PercentsText(GetParam().percents);

  EXPECT_EQ(Run({"--adjust", percents, file}), ExitStatus::Success);
  EXPECT_EQ(Run({"--adjust=" + percents, file}), ExitStatus::Success);
  ASSERT_EQ(display.ConnectedOutputs().size(), 3U);
  ExpectEveryOutput(test::ExpectedRamp(base, GetParam().percents), 2);
  EXPECT_EQ(display.WriteBatches(), 2) << "one wait for the display per run";
  EXPECT_EQ(files.DirectoryQueries(), 0) << "an explicit file is read as given";
}

TEST_P(AdjustTest, WithoutAFileTakesTheRampFileBesideTheProgram) {
  const GammaRamp base = test::ScatteredRamp(44);
  files.WriteFile(kRampFileName, test::RampFileText(base));
  display.SetDisplayRamp(test::ScatteredRamp(45));
  EXPECT_EQ(Run({"--adjust", PercentsText(GetParam().percents)}), ExitStatus::Success);
  ExpectEveryOutput(test::ExpectedRamp(base, GetParam().percents), 1);
  EXPECT_EQ(files.PresenceTests(), std::vector<FilePath>{RampFilePath(files.Directory())});
}

TEST_P(AdjustTest, WithoutAFileOrARampFileStartsFromTheIdentity) {
  // A folder of the ramp file's name is no ramp file, as in the window.
  std::filesystem::create_directory(fake::StdPath(RampFilePath(files.Directory())));
  display.SetDisplayRamp(test::ScatteredRamp(46));
  EXPECT_EQ(Run({"--adjust", PercentsText(GetParam().percents)}), ExitStatus::Success);
  EXPECT_EQ(Run({"--adjust", PercentsText(GetParam().percents)}), ExitStatus::Success);
  ExpectEveryOutput(test::ExpectedRamp(test::LinearRamp(), GetParam().percents), 2);
}

INSTANTIATE_TEST_SUITE_P(Percents, AdjustTest,
                         ::testing::Values(AdjustCase{"Zero", {0, 0, 0}},
                                           AdjustCase{"Mixed", {-10, 0, 5}},
                                           AdjustCase{"Limits", {-50, 50, -50}},
                                           AdjustCase{"Small", {1, -1, 49}}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(CommandLineTest, AdjustWithABadFileOrNoProgramFolderChangesNothing) {
  const std::filesystem::path bad = files.WriteFile("bad.ms", "1,x,3\r\n");
  EXPECT_EQ(Run({"--adjust", "0,0,0", Utf8(bad)}), ExitStatus::Failure);
  files.WriteFile(kRampFileName, "1,2\n3");
  EXPECT_EQ(Run({"--adjust", "0,0,0"}), ExitStatus::Failure);
  files.SetDirectoryUnknown(true);
  EXPECT_EQ(Run({"--adjust", "0,0,0"}), ExitStatus::Failure);
  EXPECT_EQ(streams.Error(),
            kPrefix + "配置文件无法读取“" + Utf8(bad) +
                "”：含有不是整数的内容（第 1 行第 3 列，第 2 个数）。显示器未作更改。\n" + kPrefix +
                "配置文件无法读取“" + PathToUtf8(RampFilePath(files.Directory())) +
                "”：换行符不是回车加换行（第 1 行第 4 列，第 2 个数）。显示器未作更改。\n" +
                kPrefix + "找不到程序所在的文件夹，无法确定配置文件的位置。显示器未作更改。\n");
  EXPECT_EQ(display.OpenScreenCalls(), 0);
}

TEST_F(CommandLineTest, AdjustTellsARefusedOutputLikeTheOtherCommands) {
  const fake::OutputHandle later = display.AddOutput(test::ScatteredRamp(47));
  display.AddOutput(test::ScatteredRamp(48), true);
  display.RefuseAppliesTo(later, true);
  EXPECT_EQ(Run({"--adjust", "-20,0,0"}), ExitStatus::Failure);
  const std::vector<fake::OutputHandle> outputs = display.ConnectedOutputs();
  ASSERT_EQ(outputs.size(), 3U);
  const auto place = std::find(outputs.begin(), outputs.end(), later) - outputs.begin() + 1;
  EXPECT_EQ(streams.Error(),
            kPrefix + "第 " + std::to_string(place) + " 个显示输出（共 3 个）未接受颜色设置。\n");
}

// Each reason for having no screen has its words, followed by what failed below.
TEST_F(CommandLineTest, WhyThereIsNoScreenIsNamed) {
  const struct {
    NoScreenReason reason;
    std::string words;
  } cases[] = {
      {NoScreenReason::DesktopGivesNoGamma, "此桌面不允许程序更改显示器颜色"},
      {NoScreenReason::NoSessionBus,
       "没有 D-Bus 会话总线（DBUS_SESSION_BUS_ADDRESS），无法更改显示器颜色"},
      {NoScreenReason::ColourManagerUnreachable,
       "此桌面按颜色配置文件设置显示器颜色，但无法连接颜色管理服务 colord"},
      {NoScreenReason::NoDisplay, "无法打开显示器，或没有可以调整颜色的显示输出"},
      {NoScreenReason::Xwayland, "无法打开显示器，或没有可以调整颜色的显示输出"},
  };
  for (const auto& c : cases) {
    fake::FakeStandardStreams fresh;
    display.FailOpenScreenWith(c.reason);
    const std::string told =
        kPrefix + c.words + "（原因：" + fake::FakeDisplayGamma::kNoScreenDetail + "）";
    const std::vector<std::string> reset{"--reset"};
    const std::vector<std::string> save{"--save-ramp", "-"};
    EXPECT_EQ(RunCommandLine(reset, CommandLineServices{display, files, writer, fresh}),
              ExitStatus::Failure);
    EXPECT_EQ(RunCommandLine(save, CommandLineServices{display, files, writer, fresh}),
              ExitStatus::Failure);
    EXPECT_EQ(fresh.Error(), told + "。显示器未作更改。\n" + told + "。未保存文件。\n");
    EXPECT_EQ(fresh.Output(), "");
  }
}

TEST_F(CommandLineTest, ARefusedOrMissingDisplayExitsOne) {
  display.RefuseNextApplies(1);
  EXPECT_EQ(Run({"--reset"}), ExitStatus::Failure);
  display.FailOpenScreen(true);
  EXPECT_EQ(Run({"--reset"}), ExitStatus::Failure);
  EXPECT_EQ(streams.Error(),
            kPrefix + "显示器未接受颜色设置。\n" + kPrefix +
                "无法打开显示器，或没有可以调整颜色的显示输出（原因：fake display closed）。"
                "显示器未作更改。\n");
}

}  // namespace
}  // namespace dca
