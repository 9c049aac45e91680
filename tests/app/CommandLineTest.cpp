// The parser's commands and the runner's answers to what only test doubles can bring about (a
// full disk, a refused ramp, a desktop that keeps its profiles, HDR). Usage errors and everything
// a real display and real files show are in the table that both programs run
// (tests/support/commandline).
#include "app/CommandLine.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/AdjusterController.hpp"
#include "app/PathText.hpp"
#include "app/RampFileLoad.hpp"
#include "app/Texts.hpp"
#include "core/RampFile.hpp"
#include "tests/support/ExpectedRamp.hpp"
#include "tests/support/fakes/EventLog.hpp"
#include "tests/support/fakes/FakeDisplayGamma.hpp"
#include "tests/support/fakes/FakeFileWriter.hpp"
#include "tests/support/fakes/FakeKeptAdjustment.hpp"
#include "tests/support/fakes/FakeProgramFiles.hpp"
#include "tests/support/fakes/FakeStandardStreams.hpp"

namespace dca {

// Stands in dca itself, not in the unnamed namespace below: GoogleTest finds it through the
// namespace of Command, and that lookup does not see into an unnamed namespace. The kind is
// printed as its number in the enum.
void PrintTo(const Command& command, std::ostream* out) {
  *out << "{kind " << static_cast<int>(command.kind) << ", file \"" << command.file
       << "\", percents " << command.percents[0] << ' ' << command.percents[1] << ' '
       << command.percents[2] << ", output \"" << command.output << "\"}";
}

namespace {

using Arguments = std::vector<std::string>;

// Starts the expected lines of standard error. The tests compare whole texts, so a changed word,
// full-width mark or line end in a message fails them.
const std::string kPrefix = "display-colour-adjuster：";

// Holds accepted command lines only; there is no place for an expected error.
struct ParseCase {
  Arguments arguments;
  Command expected;
};
// Brackets show where one argument ends: [--save-ramp=b c.ms] is a single argument with a space in
// it, while [--save-ramp][a.ms] is two.
void PrintTo(const ParseCase& c, std::ostream* out) {
  for (const std::string& argument : c.arguments) {
    *out << '[' << argument << ']';
  }
}

class ParseCommandLineTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseCommandLineTest, GivesTheCommand) {
  const std::expected<Command, UsageError> parsed = ParseCommandLine(GetParam().arguments);
  // Must stop the test on an error, since the next line dereferences the result; the parser's own
  // message then says what it disliked.
  ASSERT_TRUE(parsed.has_value()) << parsed.error().message;
  EXPECT_EQ(*parsed, GetParam().expected);
}

// The percents are value-initialised to zero. Because the whole Command is compared, this also
// demands that nothing is left over: for "--output A --help" the expected output name is empty
// again, not "A".
Command Make(CommandKind kind, std::string file = {}, std::string output = {}) {
  return Command{kind, std::move(file), {}, std::move(output)};
}

// Percents are given in the order of the argument, red, green, blue, and land in percents[0] to
// percents[2]. The values are decimal whatever their leading zeros, so "+7,-0,007" is expected as
// 7, 0, 7.
Command Adjust(ChannelPercent red, ChannelPercent green, ChannelPercent blue, std::string file = {},
               std::string output = {}) {
  return Command{CommandKind::Adjust, std::move(file), {red, green, blue}, std::move(output)};
}

// The pairs that look alike are the ones to watch. After --apply-ramp, whose file is optional,
// "--" ends the options and the file stays empty; after --save-ramp, whose file is required, the
// same "--" is the file name. Help wins over a command given before it and drops that command's
// percents, file and output.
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
        ParseCase{{"-h"}, Make(CommandKind::Help)}, ParseCase{{"-V"}, Make(CommandKind::Version)},
        ParseCase{{"--reset", "-h"}, Make(CommandKind::Help)},
        // "--" ends the options: what follows is the file of the command before.
        ParseCase{{"--apply-ramp", "--", "-x.ms"}, Make(CommandKind::ApplyRamp, "-x.ms")},
        ParseCase{{"--apply-ramp", "--", "--reset"}, Make(CommandKind::ApplyRamp, "--reset")},
        ParseCase{{"--apply-ramp", "--", "-"}, Make(CommandKind::ApplyRamp, "-")},
        ParseCase{{"--apply-ramp", "--"}, Make(CommandKind::ApplyRamp)},
        ParseCase{{"--reset", "--"}, Make(CommandKind::Reset)},
        ParseCase{{"--"}, Make(CommandKind::Help)},
        ParseCase{{"--save-ramp", "--"}, Make(CommandKind::SaveRamp, "--")},
        // --adjust: three percents taken as they stand, then an optional file.
        ParseCase{{"--adjust", "-10,0,5"}, Adjust(-10, 0, 5)},
        ParseCase{{"--adjust=-10,0,5"}, Adjust(-10, 0, 5)},
        ParseCase{{"--adjust", "-50,50,0", "曲线 1.ms"}, Adjust(-50, 50, 0, "曲线 1.ms")},
        ParseCase{{"--adjust=1,2,3", "a.ms"}, Adjust(1, 2, 3, "a.ms")},
        ParseCase{{"--adjust", "+7,-0,007"}, Adjust(7, 0, 7)},
        ParseCase{{"--adjust", "0,0,0", "--", "-x.ms"}, Adjust(0, 0, 0, "-x.ms")},
        ParseCase{{"--adjust", "1,1,1", "--help"}, Make(CommandKind::Help)},
        ParseCase{{"--list-outputs"}, Make(CommandKind::ListOutputs)},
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
        // What the program keeps for the user.
        ParseCase{{"--keep-at-login"}, Make(CommandKind::KeepAtLogin)},
        ParseCase{{"--keep-at-login", "--output", "HDMI-1"},
                  Make(CommandKind::KeepAtLogin, {}, "HDMI-1")},
        ParseCase{{"--apply-kept"}, Make(CommandKind::ApplyKept)},
        ParseCase{{"--forget"}, Make(CommandKind::Forget)}));

// Every option of the table is one the help names.
TEST(CommandLineOptions, TheHelpNamesEveryOption) {
  // Walks the parser's own rule table, so an option added there without a mention in the help
  // fails here.
  for (const OptionRule& rule : kOptions) {
    EXPECT_NE(std::string_view(texts::kHelp).find(rule.name), std::string_view::npos) << rule.name;
    if (!rule.shortName.empty()) {
      // The short name has to follow its long one directly, as in "--help, -h". Searching for "-h"
      // alone would prove nothing, because it also occurs inside "--help".
      EXPECT_NE(std::string_view(texts::kHelp)
                    .find(std::string(rule.name) + ", " + std::string(rule.shortName)),
                std::string_view::npos)
          << rule.shortName;
    }
  }
}

// Columns a terminal gives one line of UTF-8 text: two for the CJK ideographs and full-width
// forms the texts use, one for anything else.
std::size_t TerminalColumns(std::string_view line) {
  std::size_t columns = 0;
  for (std::size_t i = 0; i < line.size();) {
    // Plain char may be signed, in which case a lead byte such as 0xE7 would be negative and pass
    // for ASCII in the comparisons below.
    const auto lead = static_cast<unsigned char>(line[i]);
    // The lead byte tells the length of the sequence: below 0x80 one byte, below 0xE0 two, below
    // 0xF0 three, otherwise four. This expects valid UTF-8 that starts at a character's first
    // byte.
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. 红 is E7 BA A2, so the point starts as 7, becomes 0x1FA with the second byte and
    // 0x7EA2 with the third, which lies in the first wide range.
    std::uint32_t point = length == 1 ? lead : lead & (0x7FU >> length);
    // The second condition keeps a sequence cut off at the end of the line from being read past
    // it; i then steps beyond the size and the outer loop ends.
    for (std::size_t k = 1; k < length && i + k < line.size(); ++k) {
      point = (point << 6U) | (static_cast<unsigned char>(line[i + k]) & 0x3FU);
    }
    const bool wide = (point >= 0x2E80 && point <= 0xA4CF) ||
                      (point >= 0xFF00 && point <= 0xFF60) || (point >= 0x3000 && point <= 0x303F);
    columns += wide ? 2 : 1;
    i += length;
  }
  return columns;
}

// The help is read in a terminal: no line wraps at 80 columns.
TEST(CommandLineOptions, TheHelpFitsAnEightyColumnTerminal) {
  std::string_view help(texts::kHelp);
  // Each round measures the text before the next line feed and drops it together with the line
  // feed, so the search starts at the following line.
  for (std::size_t end = help.find('\n'); end != std::string_view::npos; end = help.find('\n')) {
    EXPECT_LE(TerminalColumns(help.substr(0, end)), 80U) << help.substr(0, end);
    help.remove_prefix(end + 1);
  }
  // Two ideographs at two columns each, a space, two digits and the percent sign: 4 + 1 + 2 + 1 =
  // 8. A measure that counted bytes would give 10.
  EXPECT_EQ(TerminalColumns("红色 50%"), 8U);  // the measure itself
}

// Runs whole command lines against doubles that each test sets up beforehand. The doubles live as
// long as the test, so later runs in a test see what earlier ones wrote, kept or made fail.
class CommandLineTest : public ::testing::Test {
 protected:
  // Uses the fixture's streams, where the text of several runs adds up. Tests that need the text
  // of one run alone use ErrorOf.
  ExitStatus Run(const Arguments& arguments) {
    return RunCommandLine(arguments, CommandLineServices{display, files, writer, streams, kept});
  }
  // The same with fresh streams, whose standard error it returns.
  std::string ErrorOf(const Arguments& arguments, ExitStatus expected) {
    // Only the streams are fresh; display, files, writer and kept adjustment are shared with Run.
    // Standard output must stay empty, so this does not suit a command that succeeds in printing
    // there. The arguments must not be empty, because front() names the run in a failure.
    fake::FakeStandardStreams fresh;
    EXPECT_EQ(RunCommandLine(arguments, CommandLineServices{display, files, writer, fresh, kept}),
              expected)
        << arguments.front();
    EXPECT_EQ(fresh.Output(), "") << arguments.front();
    return fresh.Error();
  }
  // Returns the path as UTF-8, ready to be used as an argument.
  std::string FileOf(const GammaRamp& ramp) {
    return PathToUtf8(FilePath(files.WriteFile("a.ms", test::RampFileText(ramp)).native()));
  }

  // Has to come before the doubles that take it in their initialisers, since members are
  // constructed in the order of declaration and destroyed in reverse.
  fake::EventLog log;
  fake::FakeDisplayGamma display{log};
  fake::FakeProgramFiles files{log};
  fake::FakeFileWriter writer{log};
  fake::FakeStandardStreams streams;
  fake::FakeKeptAdjustment kept{log};
};

// Before its arguments are checked the command line asks nothing of the display or the files.
TEST_F(CommandLineTest, AUsageErrorTouchesNothing) {
  // A readable file, so that the percent 51, one above the limit, is the only thing wrong with its
  // command line and cannot be masked by a missing file.
  const std::string file = FileOf(test::LinearRamp());
  for (const Arguments& arguments :
       {Arguments{"--bogus"}, Arguments{"--save-ramp"}, Arguments{"--reset", "x"},
        Arguments{"--adjust", "51,0,0", file}, Arguments{"--adjust", "1,2,3", file, file},
        Arguments{"--keep-at-login", "--forget"}, Arguments{"--apply-kept", "--output", "A"}}) {
    // Asks only that something is said; what matters here are the counts below, taken after the
    // whole list has run.
    EXPECT_NE(ErrorOf(arguments, ExitStatus::Usage), "");
  }
  EXPECT_EQ(display.OpenScreenCalls(), 0);
  EXPECT_EQ(files.DirectoryQueries(), 0);
  EXPECT_EQ(log.Count("ProgramFiles."), 0);
  EXPECT_EQ(log.Count("KeptAdjustment."), 0);
  EXPECT_TRUE(writer.Saves().empty());
}

// Help and version need nothing but standard output.
TEST_F(CommandLineTest, HelpAndVersionOpenNothing) {
  // A lone "--" belongs in the list because it is parsed as help.
  for (const char* option : {"--help", "-h", "--version", "-V", "--"}) {
    EXPECT_EQ(Run({option}), ExitStatus::Success) << option;
  }
  EXPECT_EQ(streams.Error(), "");
  EXPECT_EQ(display.OpenScreenCalls(), 0);
  EXPECT_EQ(log.Count("ProgramFiles."), 0);
  EXPECT_EQ(log.Count("KeptAdjustment."), 0);
}

// A file given is read as given; only without one is the program's folder asked for mc.ms.
TEST_F(CommandLineTest, AGivenFileIsReadAsGiven) {
  const std::string file = FileOf(test::ScatteredRamp(21));
  // Both commands that read a ramp file are run before the counts are checked. The file is opened
  // directly, without a presence test first, so a file that is missing shows up as a read error.
  EXPECT_EQ(Run({"--apply-ramp", file}), ExitStatus::Success);
  EXPECT_EQ(Run({"--adjust", "-5,0,5", file}), ExitStatus::Success);
  EXPECT_EQ(files.DirectoryQueries(), 0);
  EXPECT_TRUE(files.PresenceTests().empty());
}

TEST_F(CommandLineTest, WithoutTheProgramsFolderThereIsNoMcMs) {
  files.SetDirectoryUnknown(true);
  const std::string told =
      kPrefix + "找不到程序所在的文件夹，无法确定配置文件的位置。显示器未作更改。\n";
  EXPECT_EQ(ErrorOf({"--apply-ramp"}, ExitStatus::Failure), told);
  // Even 0,0,0 needs a ramp to start from, so without a file argument it depends on the folder
  // just as --apply-ramp does, and fails with the same words before the screen is opened.
  EXPECT_EQ(ErrorOf({"--adjust", "0,0,0"}, ExitStatus::Failure), told);
  EXPECT_EQ(display.OpenScreenCalls(), 0);
}

TEST_F(CommandLineTest, AStandardOutputThatFailsExitsOne) {
  streams.FailOutput(true);
  EXPECT_EQ(Run({"--version"}), ExitStatus::Failure);
  EXPECT_EQ(Run({"--save-ramp", "-"}), ExitStatus::Failure);
  // The same line twice, once for each run: saving to "-" writes the ramp to standard output and
  // therefore fails in the same way as --version.
  EXPECT_EQ(streams.Error(), kPrefix + "无法写入标准输出。\n" + kPrefix + "无法写入标准输出。\n");
}

// Each kind of failed save has its words, followed by what failed below.
TEST_F(CommandLineTest, FailedSavesExitOneAndSayWhy) {
  // The lower error is the same for the five problems, so the words before the bracket can only
  // come from the SaveProblem. An Error is shown as its two parts joined by ": ", here "write
  // out.ms: No space left".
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
    // Replaces the failure of the round before; the writer keeps failing until it is told
    // otherwise.
    writer.FailWith(SaveError{c.problem, Error{"write out.ms", "No space left"}});
    EXPECT_EQ(ErrorOf({"--save-ramp", "out.ms"}, ExitStatus::Failure),
              kPrefix + "无法保存文件“out.ms”：" + c.reason +
                  "（原因：write out.ms: No space left）。原有文件未作更改。\n");
  }
}

TEST_F(CommandLineTest, SaveWithoutARampToSave) {
  // A capture that fails brings its own error, which the message quotes. The all-zero ramp further
  // down is captured without an error, so there the message has no bracket with a reason.
  display.FailCapture(true);
  EXPECT_EQ(ErrorOf({"--save-ramp", "a.ms"}, ExitStatus::Failure),
            kPrefix + "无法读取显示器当前的颜色曲线（原因：capture " +
                display.NameOf(fake::FakeDisplayGamma::kFirstOutput) +
                ": fake display gives no ramp）。未保存文件。\n");
  display.FailCapture(false);
  // All zeros is what a display without a ramp reports; applied later it would be black.
  display.SetDisplayRamp(GammaRamp{});
  EXPECT_EQ(ErrorOf({"--save-ramp", "a.ms"}, ExitStatus::Failure),
            kPrefix + "无法读取显示器当前的颜色曲线。未保存文件。\n");
  // Keeping the ramp for the next login applies the same test as saving it to a file, and only the
  // last sentence differs. A black ramp kept here would come back at each login.
  EXPECT_EQ(ErrorOf({"--keep-at-login"}, ExitStatus::Failure),
            kPrefix + "无法读取显示器当前的颜色曲线。未保存颜色设置。\n");
  EXPECT_TRUE(writer.Saves().empty());
  EXPECT_TRUE(kept.Ramps().empty());
}

// A file the platform cannot name the trouble of keeps the window's text.
TEST_F(CommandLineTest, AFileThatDoesNotOpenForAnotherReason) {
  const std::string path = FileOf(test::ScatteredRamp(24));
  // The two statuses stand for failures before and after the file was opened. Applying and
  // adjusting must report them alike, with the path as it was given.
  for (const auto& [failure, reason] : {std::pair{FileReadStatus::CannotOpen, "无法打开文件"},
                                        std::pair{FileReadStatus::CannotRead, "读取文件时出错"}}) {
    files.FailOpeningWith(failure);
    for (const Arguments& arguments :
         {Arguments{"--apply-ramp", path}, Arguments{"--adjust", "-5,0,5", path}}) {
      EXPECT_EQ(ErrorOf(arguments, ExitStatus::Failure),
                kPrefix + "配置文件无法读取“" + path + "”：" + reason + "。显示器未作更改。\n");
    }
  }
  EXPECT_EQ(display.OpenScreenCalls(), 0);
}

// The window has one text for every file that does not open, whatever the platform says.
TEST(RampFileLoadTest, TheWindowKeepsOneTextForAFileThatDoesNotOpen) {
  for (const FileReadStatus status : {FileReadStatus::NotFound, FileReadStatus::IsFolder,
                                      FileReadStatus::NotAllowed, FileReadStatus::CannotOpen}) {
    // Contents without text, as a failed open leaves them: the status alone has to decide the
    // error. RampFileErrorText then gives the four statuses the same sentence.
    const std::expected<GammaRamp, RampFileError> ramp =
        ParseRampFileContents(FileContents{status, {}, false});
    ASSERT_FALSE(ramp.has_value()) << static_cast<int>(status);
    EXPECT_EQ(RampFileErrorText(ramp.error()),
              "配置文件无法读取：无法打开文件。本次仅恢复到默认的状态！")
        << static_cast<int>(status);
  }
}

// The command line's problem text is the window's, between the window's own start and end.
TEST_F(CommandLineTest, BadFilesGetTheWindowsProblemText) {
  const std::string good = test::RampFileText(test::ScatteredRamp(23));
  // An empty file, an empty field between commas, a lone number, and a valid file cut in half.
  // Each has to be rejected by the parser first, or there would be no problem text to compare.
  for (const std::string& text : {std::string(""), std::string("1,,3"), std::string("40000"),
                                  good.substr(0, good.size() / 2)}) {
    const std::string path = PathToUtf8(FilePath(files.WriteFile("bad.ms", text).native()));
    const std::expected<GammaRamp, RampFileError> parsed = ParseRampText(text, true);
    ASSERT_FALSE(parsed.has_value()) << text;
    const std::string warning = RampFileErrorText(parsed.error());
    const std::string start = "配置文件无法读取：";
    const std::string end = "。本次仅恢复到默认的状态！";
    // Cuts the fixed start and end off the window's warning. "配置文件无法读取：无法打开文件。本次仅恢复到默认的状态！" would
    // leave "无法打开文件". The sizes are in bytes, but both cuts fall between characters because whole
    // strings are removed.
    const std::string problem =
        warning.substr(start.size(), warning.size() - start.size() - end.size());
    EXPECT_EQ(ErrorOf({"--apply-ramp", path}, ExitStatus::Failure),
              kPrefix + "配置文件无法读取“" + path + "”：" + problem + "。显示器未作更改。\n");
  }
  EXPECT_EQ(display.OpenScreenCalls(), 0);
}

// Three outputs named as RandR names them, the primary first.
class OutputsTest : public CommandLineTest {
 protected:
  // The first output is there from the start; the other two are added here. Each gets a ramp from
  // a different seed, so a ramp sent to or read from the wrong output cannot go unnoticed.
  OutputsTest() {
    second = display.AddOutput(test::ScatteredRamp(52));
    third = display.AddOutput(test::ScatteredRamp(53));
    display.SetOutputRamp(first, test::ScatteredRamp(51));
    display.SetOutputName(first, "DUMMY0");
    display.SetOutputName(second, "DUMMY1");
    display.SetOutputName(third, "HDMI-A-1");
  }

  const fake::OutputHandle first = fake::FakeDisplayGamma::kFirstOutput;
  // Placeholders until the constructor's body has run; AddOutput gives the real handles.
  fake::OutputHandle second = 0;
  fake::OutputHandle third = 0;
};

// An output is known by its whole name, as the platform spells it, and by nothing else.
TEST_F(OutputsTest, AnOutputIsKnownByItsWholeNameOnly) {
  // A name in the Windows form, to show that its backslashes and dot are compared literally too.
  display.SetOutputName(third, "\\\\.\\DISPLAY1");
  const std::string inUse = "（正在使用的显示输出：DUMMY0、DUMMY1、\\\\.\\DISPLAY1）";
  // In turn: wrong case, a mere beginning, a trailing space, the name without its prefix, wrong
  // case behind the prefix, and a name in another script. An unknown name is a usage error, even
  // though the outputs must be listed to find that out.
  for (const char* name : {"dummy1", "DUMMY", "DUMMY1 ", "DISPLAY1", "\\\\.\\display1", "显示器"}) {
    EXPECT_EQ(ErrorOf({"--reset", "--output", name}, ExitStatus::Usage),
              kPrefix + "没有名为“" + name + "”的显示输出" + inUse + "。用 --help 查看用法。\n");
  }
  EXPECT_EQ(ErrorOf({"--reset", "--output", "\\\\.\\DISPLAY1"}, ExitStatus::Success), "");
  EXPECT_EQ(display.OutputRampOf(third), test::LinearRamp());
  // Counts the ramps sent to the three outputs together: the six wrong names wrote nothing, and
  // the right one wrote to its own output alone.
  EXPECT_EQ(display.AppliedRamps().size(), 1U);
}

TEST_F(OutputsTest, EveryOutputIsSentItsRampInOneWait) {
  EXPECT_EQ(Run({"--apply-ramp", FileOf(test::ScatteredRamp(33))}), ExitStatus::Success);
  for (const fake::OutputHandle output : {first, second, third}) {
    EXPECT_EQ(display.AppliedRamps(output), std::vector<GammaRamp>{test::ScatteredRamp(33)});
  }
  EXPECT_EQ(display.WriteBatches(), 1) << "one wait for the display, not one per output";
}

TEST_F(OutputsTest, ListOutputsFollowsTheScreen) {
  // The size differs from the 256 of the others, so the last column must come from the output
  // itself and not from a constant.
  display.SetOutputGammaSize(third, 1024);
  // A new primary comes first; outputs that went are not listed.
  const fake::OutputHandle primary = display.AddOutput(test::LinearRamp(), true);
  display.SetOutputName(primary, "eDP-1");
  display.RemoveOutput(second);
  EXPECT_EQ(Run({"--list-outputs"}), ExitStatus::Success);
  // One line for each output with tabs between name, 主 for the primary or 副 for another, and the
  // gamma size.
  EXPECT_EQ(streams.Output(), "eDP-1\t主\t256\nDUMMY0\t副\t256\nHDMI-A-1\t副\t1024\n");
  EXPECT_EQ(display.CaptureCalls(), 0);
  EXPECT_TRUE(display.Applies().empty());
  for (const fake::OutputHandle output : {primary, first, third}) {
    display.RemoveOutput(output);
  }
  EXPECT_EQ(Run({"--list-outputs"}), ExitStatus::Success);
  // Both runs write to the same streams, so the unchanged text means that the second one printed
  // no line. An empty list is still a success.
  EXPECT_EQ(streams.Output(), "eDP-1\t主\t256\nDUMMY0\t副\t256\nHDMI-A-1\t副\t1024\n");
}

// A refusal names the output by its place in the list, primary first, or by the name it was
// given, with the display's reason.
TEST_F(OutputsTest, ARefusalSaysWhichOutputAndWhy) {
  // Refuses for one output only, so each run below shows how a partial failure is told: places
  // count from 1, and the total is given with them.
  display.RefuseAppliesTo(second, true);
  const std::string why =
      std::string("（原因：apply DUMMY1: ") + fake::FakeDisplayGamma::kRefusal + "）";
  EXPECT_EQ(ErrorOf({"--reset"}, ExitStatus::Failure),
            kPrefix + "第 2 个显示输出（共 3 个）未接受颜色设置" + why + "。\n");
  EXPECT_EQ(ErrorOf({"--adjust", "-20,0,0"}, ExitStatus::Failure),
            kPrefix + "第 2 个显示输出（共 3 个）未接受颜色设置" + why + "。\n");
  // With --output the place in the list would say nothing to the user, so the name is used.
  EXPECT_EQ(ErrorOf({"--reset", "--output", "DUMMY1"}, ExitStatus::Failure),
            kPrefix + "显示输出“DUMMY1”未接受颜色设置" + why + "。\n");
  // A refusal does not hold back the other outputs. The first has red at -20 over the linear ramp,
  // the starting point when no file is given and mc.ms is absent, while the second keeps the ramp
  // it had.
  EXPECT_EQ(display.OutputRampOf(first), test::ExpectedRamp(test::LinearRamp(), {-20, 0, 0}));
  EXPECT_EQ(display.OutputRampOf(second), test::ScatteredRamp(52));
}

TEST_F(CommandLineTest, TheOnlyOutputRefusingIsTheDisplay) {
  // With a single output there is no place or name to tell, and the message speaks of the display
  // as a whole.
  display.RefuseNextApplies(1);
  EXPECT_EQ(ErrorOf({"--reset"}, ExitStatus::Failure),
            kPrefix + "显示器未接受颜色设置（原因：apply " +
                display.NameOf(fake::FakeDisplayGamma::kFirstOutput) + ": " +
                fake::FakeDisplayGamma::kRefusal + "）。\n");
}

TEST_F(OutputsTest, WithNoOutputInUseNothingIsChanged) {
  for (const fake::OutputHandle output : {first, second, third}) {
    display.RemoveOutput(output);
  }
  // A named output fails here with Failure, not Usage: when no output is in use, the name cannot
  // be called wrong, so the answer is the same as without one.
  for (const Arguments& arguments :
       {Arguments{"--reset"}, Arguments{"--reset", "--output", "DUMMY1"}}) {
    EXPECT_EQ(ErrorOf(arguments, ExitStatus::Failure),
              kPrefix + "无法打开显示器，或没有可以调整颜色的显示输出。显示器未作更改。\n");
  }
  EXPECT_EQ(ErrorOf({"--keep-at-login"}, ExitStatus::Failure),
            kPrefix + "无法打开显示器，或没有可以调整颜色的显示输出。未保存颜色设置。\n");
  EXPECT_TRUE(display.Applies().empty());
}

// Each reason for having no screen has its words, followed by what failed below.
TEST_F(CommandLineTest, WhyThereIsNoScreenIsNamed) {
  // The last two reasons share their words on purpose of the expected text: only the bracket with
  // the display's own detail can tell them apart.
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
    display.FailOpenScreenWith(c.reason);
    const std::string told =
        kPrefix + c.words + "（原因：" + fake::FakeDisplayGamma::kNoScreenDetail + "）";
    // The start of the message is common to the commands and the end says what each left undone.
    // --list-outputs has no such ending, since it would have changed nothing anyway.
    EXPECT_EQ(ErrorOf({"--reset"}, ExitStatus::Failure), told + "。显示器未作更改。\n");
    EXPECT_EQ(ErrorOf({"--save-ramp", "-"}, ExitStatus::Failure), told + "。未保存文件。\n");
    EXPECT_EQ(ErrorOf({"--list-outputs"}, ExitStatus::Failure), told + "。\n");
    EXPECT_EQ(ErrorOf({"--keep-at-login"}, ExitStatus::Failure), told + "。未保存颜色设置。\n");
    EXPECT_EQ(ErrorOf({"--forget"}, ExitStatus::Failure),
              told + "。桌面中程序的颜色配置文件（如有）未能删除。\n");
  }
  EXPECT_TRUE(writer.Saves().empty());
}

// Windows may not show a ramp in HDR: each output that took it in advanced colour is named; the
// status stays what the display answered.
TEST_F(OutputsTest, AnOutputInAdvancedColourIsWarnedOf) {
  display.SetOutputAdvancedColour(third, true);
  display.SetOutputAdvancedColour(second, true);
  // Refused and in advanced colour at once: the second output must appear in the refusal but not
  // in the warning, which is for ramps that were taken.
  display.RefuseAppliesTo(second, true);
  const std::string warning =
      kPrefix + "HDR 模式下 Windows 可能不显示颜色设置，显示输出：HDMI-A-1\n";
  EXPECT_EQ(ErrorOf({"--adjust", "-10,0,0"}, ExitStatus::Failure),
            kPrefix + "第 2 个显示输出（共 3 个）未接受颜色设置（原因：apply DUMMY1: " +
                fake::FakeDisplayGamma::kRefusal + "）。\n" + warning);
  // Once the second output accepts again, it is warned of as well. The lines follow the order of
  // the outputs, DUMMY1 before HDMI-A-1, and the warnings do not turn success into failure.
  display.RefuseAppliesTo(second, false);
  EXPECT_EQ(ErrorOf({"--reset", "--output", "HDMI-A-1"}, ExitStatus::Success), warning);
  EXPECT_EQ(ErrorOf({"--apply-ramp", FileOf(test::ScatteredRamp(3))}, ExitStatus::Success),
            kPrefix + "HDR 模式下 Windows 可能不显示颜色设置，显示输出：DUMMY1\n" + warning);
  // This output is not in advanced colour, so the state of the two others must not bring a
  // warning.
  EXPECT_EQ(ErrorOf({"--reset", "--output", "DUMMY0"}, ExitStatus::Success), "");
}

TEST_F(OutputsTest, KeepAtLoginKeepsEachRampByNameAndRegistersApplyKept) {
  EXPECT_EQ(ErrorOf({"--keep-at-login"}, ExitStatus::Success), "");
  // Ramps are kept under the output's name in the text form of a ramp file. The name is the key by
  // which --apply-kept finds the output again, as the handles belong to this run.
  EXPECT_EQ(kept.Ramps(), (std::map<std::string, std::string>{
                              {"DUMMY0", test::RampFileText(test::ScatteredRamp(51))},
                              {"DUMMY1", test::RampFileText(test::ScatteredRamp(52))},
                              {"HDMI-A-1", test::RampFileText(test::ScatteredRamp(53))}}));
  // The login entry carries nothing but the option; which ramps to apply is read from what was
  // kept.
  EXPECT_EQ(kept.Entry(), std::vector<std::string>{"--apply-kept"});
  EXPECT_TRUE(display.Applies().empty());
}

// Where the ramp is a colour profile the desktop keeps it: nothing is kept, no entry made.
TEST_F(OutputsTest, ADesktopThatKeepsItsProfilesNeedsNoEntry) {
  display.SetKeepsRampsAtLogin(true);
  EXPECT_EQ(
      ErrorOf({"--keep-at-login"}, ExitStatus::Success),
      kPrefix +
          "此桌面以颜色配置文件保存颜色设置，登录后会自行恢复，无需另行保存。未添加登录项。\n");
  EXPECT_TRUE(kept.Ramps().empty());
  EXPECT_EQ(kept.Entry(), std::nullopt);
  // The question whether the desktop keeps its profiles has to come before the ramps are read. The
  // command still succeeds, and the explanation goes to standard error.
  EXPECT_EQ(display.CaptureCalls(), 0);
}

TEST_F(OutputsTest, WhatCannotBeKeptIsSaid) {
  // The steps fail one after another here: keeping, then registering, then reading back. Each
  // needs its own message, because the user is left with something different after each.
  kept.FailKeep(Error{"mkdir /home/me/.config", "Read-only file system"});
  EXPECT_EQ(
      ErrorOf({"--keep-at-login"}, ExitStatus::Failure),
      kPrefix + "无法保存颜色设置（原因：mkdir /home/me/.config: Read-only file system）。\n");
  // The entry is made only after the ramps are kept; otherwise a login would run --apply-kept with
  // nothing to apply.
  EXPECT_EQ(kept.Entry(), std::nullopt);
  // Clears the first failure, so that the run gets as far as registering. The ramps stay kept when
  // that fails, and the message says so.
  kept.FailKeep(std::nullopt);
  kept.FailRegister(Error{"RegSetKeyValueW", "Access is denied."});
  EXPECT_EQ(
      ErrorOf({"--keep-at-login"}, ExitStatus::Failure),
      kPrefix + "颜色设置已保存，但无法添加登录项（原因：RegSetKeyValueW: Access is denied.）。\n");
  // The two runs before have opened the screen, so the check below compares with this count and
  // not with zero.
  const int opened = display.OpenScreenCalls();
  kept.FailKept(Error{"opendir /home/me/.config/display-colour-adjuster", "Permission denied"});
  EXPECT_EQ(ErrorOf({"--apply-kept"}, ExitStatus::Failure),
            kPrefix +
                "无法读取保存的颜色设置（原因：opendir /home/me/.config/display-colour-adjuster: "
                "Permission denied）。显示器未作更改。\n");
  EXPECT_EQ(display.OpenScreenCalls(), opened) << "what is kept is read before the display";
}

// --apply-kept succeeds when any output took its ramp, and says which did not.
TEST_F(OutputsTest, ApplyKeptTellsEachRefusalAndSucceedsWithOne) {
  // Nothing is kept for the first output, which must therefore be left with its own ramp and
  // without a message.
  kept.PutRamp("DUMMY1", test::RampFileText(test::ScatteredRamp(61)));
  kept.PutRamp("HDMI-A-1", test::RampFileText(test::ScatteredRamp(62)));
  display.RefuseAppliesTo(second, true);
  const std::string refused = kPrefix + "显示输出“DUMMY1”未接受颜色设置（原因：apply DUMMY1: " +
                              fake::FakeDisplayGamma::kRefusal + "）。\n";
  // The refusal is reported even though the status is success: HDMI-A-1 took its ramp, and that is
  // enough.
  EXPECT_EQ(ErrorOf({"--apply-kept"}, ExitStatus::Success), refused);
  EXPECT_EQ(display.OutputRampOf(third), test::ScatteredRamp(62));
  EXPECT_EQ(display.OutputRampOf(first), test::ScatteredRamp(51));
  EXPECT_EQ(display.WriteBatches(), 1);
  display.RefuseAppliesTo(third, true);
  const std::string alsoRefused = kPrefix +
                                  "显示输出“HDMI-A-1”未接受颜色设置（原因：apply HDMI-A-1: " +
                                  fake::FakeDisplayGamma::kRefusal + "）。\n";
  // Now neither kept ramp is taken, so the status turns to failure. The messages come in the order
  // of the outputs, one line for each.
  EXPECT_EQ(ErrorOf({"--apply-kept"}, ExitStatus::Failure), refused + alsoRefused);
}

// --forget takes back the desktop's profiles as well, and leaves the ramp in force.
TEST_F(OutputsTest, ForgetRemovesWhatIsKeptAndTakesBackTheDesktops) {
  // Something has to be kept first, or the empty map below would prove nothing.
  kept.PutRamp("DUMMY1", test::RampFileText(test::ScatteredRamp(61)));
  EXPECT_EQ(ErrorOf({"--forget"}, ExitStatus::Success), "");
  EXPECT_TRUE(kept.Ramps().empty());
  EXPECT_EQ(display.ForgetCalls(), 1);
  // Forgetting affects later logins only; no ramp is written, so the colours on the screen stay as
  // they are.
  EXPECT_TRUE(display.Applies().empty());
  // From here on removing the kept files fails, which must be reported without cutting the command
  // short.
  kept.FailForget(Error{"unlink /home/me/.config/autostart/x.desktop", "Permission denied"});
  EXPECT_EQ(ErrorOf({"--forget"}, ExitStatus::Failure),
            kPrefix +
                "无法删除保存的颜色设置和登录项（原因：unlink "
                "/home/me/.config/autostart/x.desktop: Permission denied）。\n");
  EXPECT_EQ(display.ForgetCalls(), 2) << "the desktop's part is taken back all the same";
}

}  // namespace
}  // namespace dca
