/*
 * Builds the table of command lines to run the program with, and the status, output, saved file
 * and display state each must lead to. Small helpers fill in a Case from its varying parts, one
 * function per theme returns a list, and Cases joins the lists once and hands out that same table
 * from then on. Names, arguments, file bytes and expected output are views, so what they point at
 * must live as long as the table: literals, or function-local statics for the longer file texts.
 * Error lines are owned strings and can be put together on the spot.
 */
#include "tests/support/commandline/Cases.hpp"

#include <string>

namespace dca::commandline {
namespace {

// Arguments that make no command: status 2, the reason and the hint to --help, nothing read,
// written or sent.
Case Usage(std::vector<std::string_view> arguments, std::string_view message) {
  // `message` is copied into `err`, so a caller may pass a temporary, while the arguments stay
  // views and must outlive the table. Fields left out take their defaults: no files, empty
  // standard output, outputs still holding their start ramps. These cases all share one name, so
  // the arguments that PrintTo adds are what tells them apart.
  return Case{.name = "Usage",
              .arguments = std::move(arguments),
              .status = 2,
              .err = {std::string(message) + "。用 --help 查看用法。"}};
}

// An --adjust value that is not three integers; the message repeats it.
Case NotThreeIntegers(std::string_view value) {
  // The joined string is a temporary that lives until Usage has returned, long enough for the copy
  // made there. `value` itself is kept as a view among the arguments, so pass a literal.
  return Usage({"--adjust", value},
               "调整值应为用逗号分开的三个整数（红,绿,蓝，如 -10,0,5）：" + std::string(value));
}

// After `--` an argument is no longer an option: `-- --reset` complains of a surplus argument, and
// in `--apply-ramp -- -- x` the second `--` is the file name, which leaves x over. Before it,
// -x.ms is an unknown option, but a lone dash is a plain argument: standard output for
// --save-ramp, surplus for --apply-ramp.
std::vector<Case> UsageCases() {
  // Several rows fix which complaint wins. "99,x,0" is reported as not three integers although 99
  // is also above 50, so form comes before range. An unknown option is reported even next to
  // --help, whereas FileCases has --help win over a valid --reset. The rows naming {dir}a.ms put
  // no such file in place and still expect the complaint about the value, so a missing file must
  // not be reported first. 51 and -51 lie one step outside the limits that AdjustAtTheLimits
  // accepts.
  std::vector<Case> cases{
      Usage({"--bogus"}, "未知的选项：--bogus"),
      Usage({"--bogus=1"}, "未知的选项：--bogus"),
      Usage({"-H"}, "未知的选项：-H"),
      Usage({"-v"}, "未知的选项：-v"),
      Usage({"-hV"}, "未知的选项：-hV"),
      Usage({"-h=1"}, "未知的选项：-h=1"),
      Usage({"-V", "--reset"}, "一次只能使用一个命令：-V 和 --reset"),
      Usage({"--apply-ramp", "--", "a.ms", "b.ms"}, "多余的参数：b.ms"),
      Usage({"--apply-ramp", "a.ms", "--", "b.ms"}, "多余的参数：b.ms"),
      Usage({"--apply-ramp=a.ms", "--", "b.ms"}, "多余的参数：b.ms"),
      Usage({"--reset", "--", "a.ms"}, "多余的参数：a.ms"),
      Usage({"--", "--reset"}, "多余的参数：--reset"),
      Usage({"--apply-ramp", "--", "--", "x"}, "多余的参数：x"),
      Usage({"--apply-ramp", "--", ""}, "文件名为空：--apply-ramp"),
      Usage({"--apply-ramp", "--help", "--", "a.ms"}, "多余的参数：a.ms"),
      Usage({"--apply-ramp", "-"}, "多余的参数：-"),
      Usage({"--apply-ramp", ""}, "文件名为空：--apply-ramp"),
      Usage({"--adjust"}, "缺少调整值：--adjust"),
      Usage({"--adjust", ""}, "调整值为空：--adjust"),
      Usage({"--adjust="}, "调整值为空：--adjust="),
      NotThreeIntegers("--reset"),
      NotThreeIntegers("1,2"),
      NotThreeIntegers("1,2,3,4"),
      NotThreeIntegers("1,2,3,"),
      NotThreeIntegers(",1,2"),
      NotThreeIntegers("1,,2"),
      NotThreeIntegers("1, 2,3"),
      NotThreeIntegers("1,2,3 "),
      NotThreeIntegers("1.5,2,3"),
      NotThreeIntegers("1;2;3"),
      NotThreeIntegers("1，2，3"),
      NotThreeIntegers("--1,2,3"),
      NotThreeIntegers("+,2,3"),
      NotThreeIntegers("0x10,0,0"),
      NotThreeIntegers("99,x,0"),
      Usage({"--adjust", "51,0,0"},
            "调整值超出 -50 到 50 的范围："
            "51,0,0"),
      Usage({"--adjust", "0,-51,0"},
            "调整值超出 -50 到 50 的范围："
            "0,-51,0"),
      Usage({"--adjust", "1,2,3", "a.ms", "b.ms"}, "多余的参数：b.ms"),
      Usage({"--adjust", "1,2,3", "-x.ms"}, "未知的选项：-x.ms"),
      Usage({"--help", "--bogus"}, "未知的选项：--bogus"),
      Usage({"stray"}, "多余的参数：stray"),
      Usage({"-"}, "多余的参数：-"),
      Usage({"--apply-ramp", "-x.ms"}, "未知的选项：-x.ms"),
      Usage({"--apply-ramp", "a.ms", "b.ms"}, "多余的参数：b.ms"),
      Usage({"--save-ramp"}, "缺少文件名：--save-ramp"),
      Usage({"--save-ramp", ""}, "文件名为空：--save-ramp"),
      Usage({"--save-ramp="}, "文件名为空：--save-ramp="),
      Usage({"--apply-ramp="}, "文件名为空：--apply-ramp="),
      Usage({"--reset=1"}, "此选项不带参数：--reset=1"),
      Usage({"--list-outputs=1"}, "此选项不带参数：--list-outputs=1"),
      Usage({"--reset", "--output"}, "缺少显示输出的名称：--output"),
      Usage({"--reset", "--output="}, "显示输出的名称为空：--output="),
      Usage({"--reset", "--output", ""}, "显示输出的名称为空：--output"),
      Usage({"--output", "A"},
            "--output 只能与 --save-ramp、--apply-ramp、--adjust、--reset 或 --keep-at-login "
            "一起使用"),
      Usage({"--output", "A", "--list-outputs"},
            "--output 只能与 --save-ramp、--apply-ramp、--adjust、--reset 或 --keep-at-login "
            "一起使用"),
      Usage({"--version", "--output", "A"},
            "--output 只能与 --save-ramp、--apply-ramp、--adjust、--reset 或 --keep-at-login "
            "一起使用"),
      Usage({"--output", "A", "--", "a.ms"}, "多余的参数：a.ms"),
      // As the program tests had them: what a script gets wrong.
      Usage({"--reset", "extra"}, "多余的参数：extra"),
      Usage({"--reset", "多余 的"}, "多余的参数：多余 的"),
      Usage({"--reset=yes"}, "此选项不带参数：--reset=yes"),
      Usage({"--apply-ramp", "a.ms", "--bogus"}, "未知的选项：--bogus"),
      Usage({"--adjust", "51,0,0", "{dir}a.ms"}, "调整值超出 -50 到 50 的范围：51,0,0"),
      Usage({"--adjust", "0,0,-51"}, "调整值超出 -50 到 50 的范围：0,0,-51"),
      NotThreeIntegers("1, 2, 3"),
      NotThreeIntegers("a,b,c"),
      Usage({"--adjust=", "{dir}a.ms"}, "调整值为空：--adjust="),
      // What the program keeps takes no value, and only --keep-at-login an output.
      Usage({"--keep-at-login=1"}, "此选项不带参数：--keep-at-login=1"),
      Usage({"--apply-kept", "x"}, "多余的参数：x"),
      Usage({"--forget=all"}, "此选项不带参数：--forget=all"),
      Usage({"--keep-at-login", "--forget"}, "一次只能使用一个命令：--keep-at-login 和 --forget"),
      Usage({"--apply-kept", "--output", "A"},
            "--output 只能与 --save-ramp、--apply-ramp、--adjust、--reset 或 --keep-at-login "
            "一起使用"),
      Usage({"--forget", "--output=A"},
            "--output 只能与 --save-ramp、--apply-ramp、--adjust、--reset 或 --keep-at-login "
            "一起使用"),
  };
  return cases;
}

// A bad ramp file given to --apply-ramp: status 1, the window's problem text with its place.
Case BadFile(std::string_view name, std::string_view bytes, std::string_view problem) {
  // Each bad file gets the same name, with a space and non-ASCII characters in it. The callers
  // spell that name out in `problem`, so renaming the file here means changing their texts as
  // well. `bytes` is kept as a view, `problem` is copied.
  return Case{.name = name,
              .files = {{"坏 文件.ms", Content::Bytes, bytes}},
              .arguments = {"--apply-ramp", "{dir}坏 文件.ms"},
              .status = 1,
              .err = {std::string(problem)}};
}

// The text of a good file cut before its last line: 255 levels.
const std::string& TooShort() {
  // Static because the case keeps a view of this text; a local string would be gone before the
  // test reads it.
  static const std::string text = [] {
    const std::string good = test::RampFileText(FileRamp());
    return good.substr(0, good.rfind("\r\n", good.size() - 3) + 2);
  }();
  return text;
}

// A complete good ramp behind the three bytes of the UTF-8 mark, so the mark is the one thing
// wrong with it. Static for the same reason as in TooShort.
const std::string& WithByteOrderMark() {
  static const std::string text = "\xEF\xBB\xBF" + test::RampFileText(FileRamp());
  return text;
}

// A row states what differs from the defaults: without `status` the run must end with 0, without
// `err` it has no error lines, and without `display` the outputs keep their start ramps. A file
// given by name alone holds the text of FileRamp(). Apply and reset set a whole ramp whatever was
// there before, so running them twice must end in the same state.
std::vector<Case> FileCases() {
  return {
      {.name = "HelpAndItsShortForm", .arguments = {"--help"}, .out = "{help}"},
      {.name = "ShortHelp", .arguments = {"-h"}, .out = "{help}"},
      {.name = "NoCommandIsHelp", .arguments = {"--"}, .out = "{help}"},
      {.name = "HelpWinsOverACommand", .arguments = {"--reset", "--help"}, .out = "{help}"},
      {.name = "Version", .arguments = {"--version"}, .out = "{version}"},
      {.name = "ShortVersion", .arguments = {"-V"}, .out = "{version}"},
      {.name = "ListOutputs", .arguments = {"--list-outputs"}, .out = "{list}"},
      // Saves: the primary output's ramp, bit for bit, replacing the file whole.
      {.name = "SaveThePrimaryOutputsRamp",
       .arguments = {"--save-ramp", "{dir}当前 曲线.ms"},
       .saved = {"当前 曲线.ms", "{start0}"}},
      {.name = "SaveWithEquals",
       .arguments = {"--save-ramp={dir}当前 曲线.ms"},
       .saved = {"当前 曲线.ms", "{start0}"}},
      {.name = "SaveReplacesAnOldFile",
       .files = {{"旧 文件.ms", Content::Bytes, "old contents"}},
       .arguments = {"--save-ramp", "{dir}旧 文件.ms"},
       .saved = {"旧 文件.ms", "{start0}"}},
      {.name = "SaveToStandardOutput", .arguments = {"--save-ramp", "-"}, .out = "{start0}"},
      {.name = "SaveIntoAFolderExitsOne",
       .files = {{"子 文件夹", Content::Folder, {}}},
       .arguments = {"--save-ramp", "{dir}子 文件夹"},
       .status = 1,
       .err = {"无法保存文件“{dir}子 文件夹”：这是一个文件夹{cause}。原有文件未作更改。"}},
      {.name = "SaveWhereNoFolderIsExitsOne",
       .arguments = {"--save-ramp", "{dir}无{sep}x.ms"},
       .status = 1,
       .err = {"无法保存文件“{dir}无{sep}x.ms”：文件夹不存在{cause}。原有文件未作更改。"}},
      // Applies: the whole ramp to every output, from the file or mc.ms beside the program.
      {.name = "ApplyTheFilesRamp",
       .files = {{"曲线 文件.ms"}},
       .arguments = {"--apply-ramp", "{dir}曲线 文件.ms"},
       .display = {Holds::FileRamp},
       .runs = 2},
      {.name = "ApplyWithEquals",
       .files = {{"曲线 文件.ms"}},
       .arguments = {"--apply-ramp={dir}曲线 文件.ms"},
       .display = {Holds::FileRamp}},
      {.name = "ApplyAFileNamedAfterTheEndOfOptions",
       .files = {{"-曲线.ms"}},
       .arguments = {"--apply-ramp", "--", "-曲线.ms"},
       .display = {Holds::FileRamp}},
      {.name = "ApplyWithoutAFileReadsMcMsBesideTheProgram",
       .files = {{"mc.ms"}},
       .arguments = {"--apply-ramp"},
       .display = {Holds::FileRamp}},
      {.name = "ApplyWithoutMcMs",
       .arguments = {"--apply-ramp"},
       .status = 1,
       .err = {"未找到配置文件“{dir}mc.ms”。显示器未作更改。"}},
      {.name = "ApplyWithAFolderNamedMcMs",
       .files = {{"mc.ms", Content::Folder, {}}},
       .arguments = {"--apply-ramp"},
       .status = 1,
       .err = {"未找到配置文件“{dir}mc.ms”。显示器未作更改。"}},
      {.name = "Reset", .arguments = {"--reset"}, .display = {Holds::Identity}, .runs = 2},
      // Files that do not open are told apart.
      {.name = "ApplyAMissingFile",
       .arguments = {"--apply-ramp", "{dir}无.ms"},
       .status = 1,
       .err = {"配置文件无法读取“{dir}无.ms”：文件不存在。显示器未作更改。"}},
      {.name = "ApplyInAMissingFolder",
       .arguments = {"--apply-ramp", "{dir}无{sep}x.ms"},
       .status = 1,
       .err = {"配置文件无法读取“{dir}无{sep}x.ms”：文件不存在。显示器未作更改。"}},
      {.name = "ApplyAFolder",
       .files = {{"子 文件夹", Content::Folder, {}}},
       .arguments = {"--apply-ramp", "{dir}子 文件夹"},
       .status = 1,
       .err = {"配置文件无法读取“{dir}子 文件夹”：这是一个文件夹。显示器未作更改。"}},
      {.name = "AdjustAMissingFile",
       .arguments = {"--adjust=0,0,0", "{dir}无.ms"},
       .status = 1,
       .err = {"配置文件无法读取“{dir}无.ms”：文件不存在。显示器未作更改。"}},
      {.name = "AdjustAFolder",
       .files = {{"子 文件夹", Content::Folder, {}}},
       .arguments = {"--adjust=0,0,0", "{dir}子 文件夹"},
       .status = 1,
       .err = {"配置文件无法读取“{dir}子 文件夹”：这是一个文件夹。显示器未作更改。"}},
      // Bad files get the window's problem text and its place.
      BadFile("BadFileNotANumber", "1,x,3\r\n",
              "配置文件无法读取“{dir}坏 文件.ms”：含有不是整数的内容（第 1 行第 3 列，第 2 "
              "个数）。显示器未作更改。"),
      BadFile("BadFileEmptyLine", "1,2,3\r\n\r\n4",
              "配置文件无法读取“{dir}坏 文件.ms”：有空白的数据项或空行（第 2 行第 1 列，第 4 "
              "个数）。显示器未作更改。"),
      BadFile("BadFileLoneLineFeed", "1,2\n3",
              "配置文件无法读取“{dir}坏 文件.ms”：换行符不是回车加换行（第 1 行第 4 列，第 2 "
              "个数）。显示器未作更改。"),
      BadFile("BadFileSpaces", "1 2",
              "配置文件无法读取“{dir}坏 文件.ms”：两个数之间只有空格，缺少逗号或换行（第 1 行第 "
              "3 列，第 1 个数）。显示器未作更改。"),
      BadFile("BadFileOutOfRange", "7,32768",
              "配置文件无法读取“{dir}坏 文件.ms”：数值超出 -32768 到 32767 的范围（第 1 行第 3 "
              "列，第 2 个数）。显示器未作更改。"),
      BadFile("BadFileByteOrderMark", WithByteOrderMark(),
              "配置文件无法读取“{dir}坏 文件.ms”：文件以字节顺序标记（BOM）开头（第 1 行第 1 "
              "列，第 1 个数）。显示器未作更改。"),
      BadFile("BadFileTooShort", TooShort(),
              "配置文件无法读取“{dir}坏 文件.ms”：数据不足 768 个（第 256 行第 1 列，第 766 "
              "个数）。显示器未作更改。"),
      BadFile("BadFileEmpty", "",
              "配置文件无法读取“{dir}坏 文件.ms”：数据不足 768 个（第 1 行第 1 列，第 1 "
              "个数）。显示器未作更改。"),
      // Only the first 768 numbers are read; whatever follows them is not.
      {.name = "TextAfterThe768thNumberIsNotRead",
       .files = {{"长 文件.ms", Content::FileRampAndMore, {}}},
       .arguments = {"--apply-ramp", "{dir}长 文件.ms"},
       .display = {Holds::FileRamp}},
  };
}

// The adjustment starts from the file's ramp or the identity, not from what the display holds. The
// rows with two runs pin this down: -10 applied twice must still give -10, not add up.
std::vector<Case> AdjustCases() {
  // The percentages are given twice, once as argument text and once as numbers, because the text
  // is what is under test. "+7,-0,007" must be read as 7, 0 and 7. Keep both in step when editing
  // a row.
  const auto adjust = [](std::string_view name, std::vector<std::string_view> arguments,
                         test::Percents percents, int runs) {
    return Case{.name = name,
                .files = {{"基础 曲线.ms"}},
                .arguments = std::move(arguments),
                .display = {Holds::Adjusted, On::Every, percents},
                .runs = runs};
  };
  // An absent mc.ms, or a folder of that name, is no error here: the identity takes its place.
  // This differs from --apply-ramp, which fails in both situations, and from a file named on the
  // command line, which must exist. An mc.ms that is there but malformed still fails and leaves
  // the display alone.
  return {
      adjust("AdjustTheFilesRamp", {"--adjust", "-10,0,5", "{dir}基础 曲线.ms"}, {-10, 0, 5}, 2),
      adjust("AdjustWithEquals", {"--adjust=-10,0,5", "{dir}基础 曲线.ms"}, {-10, 0, 5}, 1),
      adjust("AdjustAtTheLimits", {"--adjust", "-50,50,1", "{dir}基础 曲线.ms"}, {-50, 50, 1}, 2),
      adjust("AdjustMixed", {"--adjust", "37,-23,-50", "{dir}基础 曲线.ms"}, {37, -23, -50}, 1),
      adjust("AdjustDown", {"--adjust", "-50,-1,0", "{dir}基础 曲线.ms"}, {-50, -1, 0}, 1),
      adjust("AdjustSigns", {"--adjust", "+7,-0,007", "{dir}基础 曲线.ms"}, {7, 0, 7}, 1),
      {.name = "AdjustAFileAfterTheEndOfOptions",
       .files = {{"-曲线.ms"}},
       .arguments = {"--adjust", "-10,0,5", "--", "-曲线.ms"},
       .display = {Holds::Adjusted, On::Every, {-10, 0, 5}}},
      {.name = "AdjustMcMs",
       .files = {{"mc.ms"}},
       .arguments = {"--adjust", "-20,10,-5"},
       .display = {Holds::Adjusted, On::Every, {-20, 10, -5}},
       .runs = 2},
      {.name = "AdjustWithoutMcMsStartsFromTheIdentity",
       .arguments = {"--adjust", "-20,-5,0"},
       .display = {Holds::AdjustedIdentity, On::Every, {-20, -5, 0}},
       .runs = 2},
      {.name = "AdjustWithAFolderNamedMcMs",
       .files = {{"mc.ms", Content::Folder, {}}},
       .arguments = {"--adjust", "-20,-5,0"},
       .display = {Holds::AdjustedIdentity, On::Every, {-20, -5, 0}}},
      {.name = "AdjustABadMcMs",
       .files = {{"mc.ms", Content::Bytes, "1,x,3\r\n"}},
       .arguments = {"--adjust", "-20,10,-5"},
       .status = 1,
       .err = {"配置文件无法读取“{dir}mc.ms”：含有不是整数的内容（第 1 行第 3 列，第 2 "
               "个数）。显示器未作更改。"}},
  };
}

// --output: the command works on that output alone; an unknown name lists those in use.
std::vector<Case> OutputCases() {
  // An owned string that each row copies into its `err`, so it may end with this function. A view
  // field such as `out` could not refer to it.
  const std::string kUnknown =
      "没有名为“DUMMY99”的显示输出（正在使用的显示输出：{names}）。用 --help 查看用法。";
  // Rows that change the display pair the name with the matching `on`: {outL} with On::Last,
  // {out0} with On::First. A mismatch would expect the change on the wrong output. An unknown name
  // exits with 2, like a usage error, and not with 1, like a file that cannot be read. {out0}x
  // adds one character to a real name, which catches a match on the beginning alone.
  return {
      {.name = "SaveTheNamedOutput",
       .arguments = {"--save-ramp", "-", "--output", "{outL}"},
       .out = "{startL}"},
      {.name = "SaveTheNamedOutputWithEquals",
       .arguments = {"--output={outL}", "--save-ramp", "{dir}一.ms"},
       .saved = {"一.ms", "{startL}"}},
      {.name = "ApplyToTheNamedOutput",
       .files = {{"曲线 文件.ms"}},
       .arguments = {"--output={outL}", "--apply-ramp", "{dir}曲线 文件.ms"},
       .display = {Holds::FileRamp, On::Last}},
      {.name = "ApplyToTheNamedOutputTheFileAfterIt",
       .files = {{"曲线 文件.ms"}},
       .arguments = {"--apply-ramp", "--output", "{outL}", "{dir}曲线 文件.ms"},
       .display = {Holds::FileRamp, On::Last}},
      {.name = "AdjustTheNamedOutput",
       .files = {{"基础 曲线.ms"}},
       .arguments = {"--adjust", "-15,0,-7", "--output", "{outL}", "{dir}基础 曲线.ms"},
       .display = {Holds::Adjusted, On::Last, {-15, 0, -7}}},
      {.name = "ResetTheNamedOutput",
       .arguments = {"--reset", "--output", "{out0}"},
       .display = {Holds::Identity, On::First}},
      {.name = "ResetAnUnknownOutput",
       .arguments = {"--output", "DUMMY99", "--reset"},
       .status = 2,
       .err = {kUnknown}},
      {.name = "ApplyToAnUnknownOutput",
       .files = {{"曲线 文件.ms"}},
       .arguments = {"--output", "DUMMY99", "--apply-ramp", "{dir}曲线 文件.ms"},
       .status = 2,
       .err = {kUnknown}},
      {.name = "AdjustAnUnknownOutput",
       .arguments = {"--output", "DUMMY99", "--adjust", "1,2,3"},
       .status = 2,
       .err = {kUnknown}},
      {.name = "SaveAnUnknownOutput",
       .arguments = {"--output", "DUMMY99", "--save-ramp", "{dir}b.ms"},
       .status = 2,
       .err = {kUnknown}},
      {.name = "AnOutputIsNamedExactly",
       .arguments = {"--output", "{out0}x", "--reset"},
       .status = 2,
       .err = {"没有名为“{out0}x”的显示输出（正在使用的显示输出：{names}）。用 --help 查看用法。"}},
      {.name = "KeepAnUnknownOutput",
       .arguments = {"--keep-at-login", "--output", "DUMMY99"},
       .status = 2,
       .err = {kUnknown}},
  };
}

}  // namespace

GammaRamp FileRamp() {
  // A different percentage for red, green and blue, so that mixed-up channels would show. The file
  // texts and the Adjusted expectations are derived from this ramp, so changing the numbers
  // changes them together.
  return test::ExpectedRamp(test::LinearRamp(), {-13, -5, -9});
}

const std::vector<Case>& Cases() {
  // Filled on the first call, so a call made while another file's statics are being set up also
  // gets the full table. Later calls return the same object, and references to its cases stay
  // valid until the program ends.
  static const std::vector<Case> cases = [] {
    std::vector<Case> all;
    // The order of the lists is the order of the table, so a new row shifts the index of the rows
    // after it. The list elements are const and get copied; the views inside the copies still
    // point at the same literals and statics.
    for (std::vector<Case> part : {FileCases(), AdjustCases(), OutputCases(), UsageCases()}) {
      all.insert(all.end(), part.begin(), part.end());
    }
    return all;
  }();
  return cases;
}

// Has to stay in the namespace of Case, where GoogleTest finds it by argument-dependent lookup.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
  // The brackets make empty arguments and stray spaces visible: `--adjust` with an empty value
  // prints as Usage [--adjust] []. Placeholders such as {dir} appear as written in the table.
  for (const std::string_view argument : c.arguments) {
    *out << " [" << argument << ']';
  }
}

}  // namespace dca::commandline
