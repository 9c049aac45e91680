#include "tests/support/commandline/Cases.hpp"

#include <string>

namespace dca::commandline {
namespace {

// Arguments that make no command: status 2, the reason and the hint to --help, nothing read,
// written or sent.
Case Usage(std::vector<std::string_view> arguments, std::string_view message) {
  return Case{"Usage", {}, std::move(arguments), 2, {}, {std::string(message) + "。用 --help 查看用法。"},
              {}, {}, 1};
}

std::vector<Case> UsageCases() {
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
      Usage({"--adjust", "--reset"}, "调整值应为用逗号分开的三个整数（红,绿,蓝，如 -10,0,5）：" "--reset"),
      Usage({"--adjust", "1,2"}, "调整值应为用逗号分开的三个整数（红,绿,蓝，如 -10,0,5）：" "1,2"),
      Usage({"--adjust", "1,2,3,4"}, "调整值应为用逗号分开的三个整数（红,绿,蓝，如 -10,0,5）：" "1,2,3,4"),
      Usage({"--adjust", "1,2,3,"}, "调整值应为用逗号分开的三个整数（红,绿,蓝，如 -10,0,5）：" "1,2,3,"),
      Usage({"--adjust", ",1,2"}, "调整值应为用逗号分开的三个整数（红,绿,蓝，如 -10,0,5）：" ",1,2"),
      Usage({"--adjust", "1,,2"}, "调整值应为用逗号分开的三个整数（红,绿,蓝，如 -10,0,5）：" "1,,2"),
      Usage({"--adjust", "1, 2,3"}, "调整值应为用逗号分开的三个整数（红,绿,蓝，如 -10,0,5）：" "1, 2,3"),
      Usage({"--adjust", "1,2,3 "}, "调整值应为用逗号分开的三个整数（红,绿,蓝，如 -10,0,5）：" "1,2,3 "),
      Usage({"--adjust", "1.5,2,3"}, "调整值应为用逗号分开的三个整数（红,绿,蓝，如 -10,0,5）：" "1.5,2,3"),
      Usage({"--adjust", "1;2;3"}, "调整值应为用逗号分开的三个整数（红,绿,蓝，如 -10,0,5）：" "1;2;3"),
      Usage({"--adjust", "1，2，3"}, "调整值应为用逗号分开的三个整数（红,绿,蓝，如 -10,0,5）：" "1，2，3"),
      Usage({"--adjust", "--1,2,3"}, "调整值应为用逗号分开的三个整数（红,绿,蓝，如 -10,0,5）：" "--1,2,3"),
      Usage({"--adjust", "+,2,3"}, "调整值应为用逗号分开的三个整数（红,绿,蓝，如 -10,0,5）：" "+,2,3"),
      Usage({"--adjust", "0x10,0,0"}, "调整值应为用逗号分开的三个整数（红,绿,蓝，如 -10,0,5）：" "0x10,0,0"),
      Usage({"--adjust", "99,x,0"}, "调整值应为用逗号分开的三个整数（红,绿,蓝，如 -10,0,5）：" "99,x,0"),
      Usage({"--adjust", "51,0,0"}, "调整值超出 -50 到 50 的范围：" "51,0,0"),
      Usage({"--adjust", "0,-51,0"}, "调整值超出 -50 到 50 的范围：" "0,-51,0"),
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
      Usage({"--output", "A"}, "--output 只能与 --save-ramp、--apply-ramp、--adjust、--reset 或 --keep-at-login 一起使用"),
      Usage({"--output", "A", "--list-outputs"}, "--output 只能与 --save-ramp、--apply-ramp、--adjust、--reset 或 --keep-at-login 一起使用"),
      Usage({"--version", "--output", "A"}, "--output 只能与 --save-ramp、--apply-ramp、--adjust、--reset 或 --keep-at-login 一起使用"),
      Usage({"--output", "A", "--", "a.ms"}, "多余的参数：a.ms"),
      // As the program tests had them: what a script gets wrong.
      Usage({"--reset", "extra"}, "多余的参数：extra"),
      Usage({"--reset", "多余 的"}, "多余的参数：多余 的"),
      Usage({"--reset=yes"}, "此选项不带参数：--reset=yes"),
      Usage({"--apply-ramp", "a.ms", "--bogus"}, "未知的选项：--bogus"),
      Usage({"--adjust", "51,0,0", "{dir}a.ms"}, "调整值超出 -50 到 50 的范围：51,0,0"),
      Usage({"--adjust", "0,0,-51"}, "调整值超出 -50 到 50 的范围：0,0,-51"),
      Usage({"--adjust", "1, 2, 3"},
            "调整值应为用逗号分开的三个整数（红,绿,蓝，如 -10,0,5）：1, 2, 3"),
      Usage({"--adjust", "a,b,c"}, "调整值应为用逗号分开的三个整数（红,绿,蓝，如 -10,0,5）：a,b,c"),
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
  return Case{name,  {{"坏 文件.ms", Content::Bytes, bytes}}, {"--apply-ramp", "{dir}坏 文件.ms"}, 1,
              {},    {std::string(problem)},
              {},    {},
              1};
}

// The text of a good file cut before its last line: 255 levels.
const std::string& TooShort() {
  static const std::string text = [] {
    const std::string good = test::RampFileText(FileRamp());
    return good.substr(0, good.rfind("\r\n", good.size() - 3) + 2);
  }();
  return text;
}

const std::string& WithByteOrderMark() {
  static const std::string text = "\xEF\xBB\xBF" + test::RampFileText(FileRamp());
  return text;
}

std::vector<Case> FileCases() {
  return {
      {"HelpAndItsShortForm", {}, {"--help"}, 0, "{help}", {}, {}, {}, 1},
      {"ShortHelp", {}, {"-h"}, 0, "{help}", {}, {}, {}, 1},
      {"NoCommandIsHelp", {}, {"--"}, 0, "{help}", {}, {}, {}, 1},
      {"HelpWinsOverACommand", {}, {"--reset", "--help"}, 0, "{help}", {}, {}, {}, 1},
      {"Version", {}, {"--version"}, 0, "{version}", {}, {}, {}, 1},
      {"ShortVersion", {}, {"-V"}, 0, "{version}", {}, {}, {}, 1},
      {"ListOutputs", {}, {"--list-outputs"}, 0, "{list}", {}, {}, {}, 1},
      // Saves: the primary output's ramp, bit for bit, replacing the file whole.
      {"SaveThePrimaryOutputsRamp", {}, {"--save-ramp", "{dir}当前 曲线.ms"}, 0, {}, {}, {},
       {"当前 曲线.ms", "{start0}"}, 1},
      {"SaveWithEquals", {}, {"--save-ramp={dir}当前 曲线.ms"}, 0, {}, {}, {},
       {"当前 曲线.ms", "{start0}"}, 1},
      {"SaveReplacesAnOldFile", {{"旧 文件.ms", Content::Bytes, "old contents"}},
       {"--save-ramp", "{dir}旧 文件.ms"}, 0, {}, {}, {}, {"旧 文件.ms", "{start0}"}, 1},
      {"SaveToStandardOutput", {}, {"--save-ramp", "-"}, 0, "{start0}", {}, {}, {}, 1},
      {"SaveIntoAFolderExitsOne", {{"子 文件夹", Content::Folder, {}}},
       {"--save-ramp", "{dir}子 文件夹"}, 1, {},
       {"无法保存文件“{dir}子 文件夹”：这是一个文件夹{cause}。原有文件未作更改。"}, {}, {}, 1},
      {"SaveWhereNoFolderIsExitsOne", {}, {"--save-ramp", "{dir}无{sep}x.ms"}, 1, {},
       {"无法保存文件“{dir}无{sep}x.ms”：文件夹不存在{cause}。原有文件未作更改。"}, {}, {}, 1},
      // Applies: the whole ramp to every output, from the file or mc.ms beside the program.
      {"ApplyTheFilesRamp", {{"曲线 文件.ms"}}, {"--apply-ramp", "{dir}曲线 文件.ms"}, 0, {}, {},
       {Holds::FileRamp}, {}, 2},
      {"ApplyWithEquals", {{"曲线 文件.ms"}}, {"--apply-ramp={dir}曲线 文件.ms"}, 0, {}, {},
       {Holds::FileRamp}, {}, 1},
      {"ApplyAFileNamedAfterTheEndOfOptions", {{"-曲线.ms"}}, {"--apply-ramp", "--", "-曲线.ms"},
       0, {}, {}, {Holds::FileRamp}, {}, 1},
      {"ApplyWithoutAFileReadsMcMsBesideTheProgram", {{"mc.ms"}}, {"--apply-ramp"}, 0, {}, {},
       {Holds::FileRamp}, {}, 1},
      {"ApplyWithoutMcMs", {}, {"--apply-ramp"}, 1, {},
       {"未找到配置文件“{dir}mc.ms”。显示器未作更改。"}, {}, {}, 1},
      {"ApplyWithAFolderNamedMcMs", {{"mc.ms", Content::Folder, {}}}, {"--apply-ramp"}, 1, {},
       {"未找到配置文件“{dir}mc.ms”。显示器未作更改。"}, {}, {}, 1},
      {"Reset", {}, {"--reset"}, 0, {}, {}, {Holds::Identity}, {}, 2},
      // Files that do not open are told apart.
      {"ApplyAMissingFile", {}, {"--apply-ramp", "{dir}无.ms"}, 1, {},
       {"配置文件无法读取“{dir}无.ms”：文件不存在。显示器未作更改。"}, {}, {}, 1},
      {"ApplyInAMissingFolder", {}, {"--apply-ramp", "{dir}无{sep}x.ms"}, 1, {},
       {"配置文件无法读取“{dir}无{sep}x.ms”：文件不存在。显示器未作更改。"}, {}, {}, 1},
      {"ApplyAFolder", {{"子 文件夹", Content::Folder, {}}}, {"--apply-ramp", "{dir}子 文件夹"}, 1,
       {}, {"配置文件无法读取“{dir}子 文件夹”：这是一个文件夹。显示器未作更改。"}, {}, {}, 1},
      {"AdjustAMissingFile", {}, {"--adjust=0,0,0", "{dir}无.ms"}, 1, {},
       {"配置文件无法读取“{dir}无.ms”：文件不存在。显示器未作更改。"}, {}, {}, 1},
      {"AdjustAFolder", {{"子 文件夹", Content::Folder, {}}}, {"--adjust=0,0,0", "{dir}子 文件夹"},
       1, {}, {"配置文件无法读取“{dir}子 文件夹”：这是一个文件夹。显示器未作更改。"}, {}, {}, 1},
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
      {"TextAfterThe768thNumberIsNotRead",
       {{"长 文件.ms", Content::FileRampAndMore, {}}},
       {"--apply-ramp", "{dir}长 文件.ms"}, 0, {}, {}, {Holds::FileRamp}, {}, 1},
  };
}

std::vector<Case> AdjustCases() {
  const auto adjust = [](std::string_view name, std::vector<std::string_view> arguments,
                         test::Percents percents, int runs) {
    return Case{name, {{"基础 曲线.ms"}}, std::move(arguments), 0, {}, {},
                {Holds::Adjusted, On::Every, percents}, {}, runs};
  };
  return {
      adjust("AdjustTheFilesRamp", {"--adjust", "-10,0,5", "{dir}基础 曲线.ms"}, {-10, 0, 5}, 2),
      adjust("AdjustWithEquals", {"--adjust=-10,0,5", "{dir}基础 曲线.ms"}, {-10, 0, 5}, 1),
      adjust("AdjustAtTheLimits", {"--adjust", "-50,50,1", "{dir}基础 曲线.ms"}, {-50, 50, 1}, 2),
      adjust("AdjustMixed", {"--adjust", "37,-23,-50", "{dir}基础 曲线.ms"}, {37, -23, -50}, 1),
      adjust("AdjustDown", {"--adjust", "-50,-1,0", "{dir}基础 曲线.ms"}, {-50, -1, 0}, 1),
      adjust("AdjustSigns", {"--adjust", "+7,-0,007", "{dir}基础 曲线.ms"}, {7, 0, 7}, 1),
      {"AdjustAFileAfterTheEndOfOptions", {{"-曲线.ms"}}, {"--adjust", "-10,0,5", "--", "-曲线.ms"},
       0, {}, {}, {Holds::Adjusted, On::Every, {-10, 0, 5}}, {}, 1},
      {"AdjustMcMs", {{"mc.ms"}}, {"--adjust", "-20,10,-5"}, 0, {}, {},
       {Holds::Adjusted, On::Every, {-20, 10, -5}}, {}, 2},
      {"AdjustWithoutMcMsStartsFromTheIdentity", {}, {"--adjust", "-20,-5,0"}, 0, {}, {},
       {Holds::AdjustedIdentity, On::Every, {-20, -5, 0}}, {}, 2},
      {"AdjustWithAFolderNamedMcMs", {{"mc.ms", Content::Folder, {}}}, {"--adjust", "-20,-5,0"},
       0, {}, {}, {Holds::AdjustedIdentity, On::Every, {-20, -5, 0}}, {}, 1},
      {"AdjustABadMcMs", {{"mc.ms", Content::Bytes, "1,x,3\r\n"}}, {"--adjust", "-20,10,-5"}, 1,
       {},
       {"配置文件无法读取“{dir}mc.ms”：含有不是整数的内容（第 1 行第 3 列，第 2 "
        "个数）。显示器未作更改。"},
       {}, {}, 1},
  };
}

// --output: the command works on that output alone; an unknown name lists those in use.
std::vector<Case> OutputCases() {
  const std::string kUnknown =
      "没有名为“DUMMY99”的显示输出（正在使用的显示输出：{names}）。用 --help 查看用法。";
  return {
      {"SaveTheNamedOutput", {}, {"--save-ramp", "-", "--output", "{outL}"}, 0, "{startL}", {}, {},
       {}, 1},
      {"SaveTheNamedOutputWithEquals", {}, {"--output={outL}", "--save-ramp", "{dir}一.ms"}, 0, {},
       {}, {}, {"一.ms", "{startL}"}, 1},
      {"ApplyToTheNamedOutput", {{"曲线 文件.ms"}},
       {"--output={outL}", "--apply-ramp", "{dir}曲线 文件.ms"}, 0, {}, {},
       {Holds::FileRamp, On::Last}, {}, 1},
      {"ApplyToTheNamedOutputTheFileAfterIt", {{"曲线 文件.ms"}},
       {"--apply-ramp", "--output", "{outL}", "{dir}曲线 文件.ms"}, 0, {}, {},
       {Holds::FileRamp, On::Last}, {}, 1},
      {"AdjustTheNamedOutput", {{"基础 曲线.ms"}},
       {"--adjust", "-15,0,-7", "--output", "{outL}", "{dir}基础 曲线.ms"}, 0, {}, {},
       {Holds::Adjusted, On::Last, {-15, 0, -7}}, {}, 1},
      {"ResetTheNamedOutput", {}, {"--reset", "--output", "{out0}"}, 0, {}, {},
       {Holds::Identity, On::First}, {}, 1},
      {"ResetAnUnknownOutput", {}, {"--output", "DUMMY99", "--reset"}, 2, {}, {kUnknown}, {}, {},
       1},
      {"ApplyToAnUnknownOutput", {{"曲线 文件.ms"}},
       {"--output", "DUMMY99", "--apply-ramp", "{dir}曲线 文件.ms"}, 2, {}, {kUnknown}, {}, {}, 1},
      {"AdjustAnUnknownOutput", {}, {"--output", "DUMMY99", "--adjust", "1,2,3"}, 2, {},
       {kUnknown}, {}, {}, 1},
      {"SaveAnUnknownOutput", {}, {"--output", "DUMMY99", "--save-ramp", "{dir}b.ms"}, 2, {},
       {kUnknown}, {}, {}, 1},
      {"AnOutputIsNamedExactly", {}, {"--output", "{out0}x", "--reset"}, 2, {},
       {"没有名为“{out0}x”的显示输出（正在使用的显示输出：{names}）。用 --help 查看用法。"}, {}, {},
       1},
      {"KeepAnUnknownOutput", {}, {"--keep-at-login", "--output", "DUMMY99"}, 2, {}, {kUnknown},
       {}, {}, 1},
  };
}

}  // namespace

GammaRamp FileRamp() {
  return test::ExpectedRamp(test::LinearRamp(), {-13, -5, -9});
}

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = [] {
    std::vector<Case> all;
    for (std::vector<Case> part : {FileCases(), AdjustCases(), OutputCases(), UsageCases()}) {
      all.insert(all.end(), part.begin(), part.end());
    }
    return all;
  }();
  return cases;
}

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
  for (const std::string_view argument : c.arguments) {
    *out << " [" << argument << ']';
  }
}

}  // namespace dca::commandline
