#include "app/CommandLine.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "app/AdjusterController.hpp"
#include "app/PathText.hpp"
#include "core/RampFile.hpp"
#include "tests/support/ExpectedRamp.hpp"
#include "tests/support/fakes/EventLog.hpp"
#include "tests/support/fakes/FakeDisplayGamma.hpp"
#include "tests/support/fakes/FakeFileWriter.hpp"
#include "tests/support/fakes/FakeProgramFiles.hpp"
#include "tests/support/fakes/FakeStandardStreams.hpp"

namespace dca {

void PrintTo(const Command& command, std::ostream* out) {
  *out << "{kind " << static_cast<int>(command.kind) << ", file \"" << command.file << "\"}";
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

Command Make(CommandKind kind, std::string file = {}) {
  return Command{kind, std::move(file)};
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParseCommandLineTest,
    ::testing::Values(ParseCase{{"--save-ramp", "a.ms"}, Make(CommandKind::SaveRamp, "a.ms")},
                      ParseCase{{"--save-ramp=b c.ms"}, Make(CommandKind::SaveRamp, "b c.ms")},
                      ParseCase{{"--save-ramp", "-"}, Make(CommandKind::SaveRamp, "-")},
                      // A required name is taken whatever it looks like.
                      ParseCase{{"--save-ramp", "--reset"}, Make(CommandKind::SaveRamp, "--reset")},
                      ParseCase{{"--save-ramp", "显示 器.ms"},
                                Make(CommandKind::SaveRamp, "显示 器.ms")},
                      ParseCase{{"--apply-ramp"}, Make(CommandKind::ApplyRamp)},
                      ParseCase{{"--apply-ramp", "x.ms"}, Make(CommandKind::ApplyRamp, "x.ms")},
                      ParseCase{{"--apply-ramp=-x.ms"}, Make(CommandKind::ApplyRamp, "-x.ms")},
                      ParseCase{{"--reset"}, Make(CommandKind::Reset)},
                      ParseCase{{"--version"}, Make(CommandKind::Version)},
                      ParseCase{{"--help"}, Make(CommandKind::Help)},
                      ParseCase{{"--reset", "--help"}, Make(CommandKind::Help)},
                      ParseCase{{"--bogus"}, UsageError{"未知的选项：--bogus"}},
                      ParseCase{{"--bogus=1"}, UsageError{"未知的选项：--bogus"}},
                      ParseCase{{"-h"}, UsageError{"未知的选项：-h"}},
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
                                UsageError{"一次只能使用一个命令：--version 和 --version"}}));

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
  for (const Arguments& arguments :
       {Arguments{"--bogus"}, Arguments{"--save-ramp"}, Arguments{"--reset", "x"},
        Arguments{"--reset", "--apply-ramp", "y.ms"}, Arguments{"--apply-ramp="}}) {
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
  EXPECT_TRUE(writer.Saves().empty());
}

TEST_F(CommandLineTest, HelpAndVersionGoToStandardOutputWithoutTheDisplay) {
  EXPECT_EQ(Run({"--help"}), ExitStatus::Success);
  for (const char* option : {"--save-ramp", "--apply-ramp", "--reset", "--help", "--version"}) {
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

  EXPECT_EQ(Run({"--apply-ramp", PathToUtf8(files.Directory().Joined("absent.ms"))}),
            ExitStatus::Failure);
  EXPECT_NE(streams.Error().find("无法打开文件。显示器未作更改。"), std::string::npos);
  EXPECT_EQ(display.OpenScreenCalls(), 0);
}

TEST_F(CommandLineTest, SaveTakesThePrimaryOutputAndApplyReachesEveryOutput) {
  const OutputId later = display.AddOutput(test::ScatteredRamp(31));
  const OutputId primary = display.AddOutput(test::ScatteredRamp(32), true);
  EXPECT_EQ(Run({"--save-ramp", "-"}), ExitStatus::Success);
  EXPECT_EQ(streams.Output(), test::RampFileText(test::ScatteredRamp(32)));

  const GammaRamp fileRamp = test::ScatteredRamp(33);
  const std::filesystem::path path = files.WriteFile("a.ms", test::RampFileText(fileRamp));
  EXPECT_EQ(Run({"--apply-ramp", Utf8(path)}), ExitStatus::Success);
  const std::vector<OutputId> outputs = display.ConnectedOutputs();
  ASSERT_EQ(outputs.size(), 3U);
  for (const OutputId output : outputs) {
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
