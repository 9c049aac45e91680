/*
 * Checks the text format of the ramp file in both directions, and the names under which ramp files
 * are stored. Helpers build 768 numbers in file order, the ramp they stand for and their text in
 * several layouts, so that parsing and formatting are each compared with a result worked out here.
 * Malformed texts must give the exact problem with its line, column and number, while a text known
 * to be cut short must be reported as too large. The last tests cover the path of the ramp file
 * and the reversible escaping of output names into file names.
 */
#include "core/RampFile.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <expected>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "tests/support/ExpectedRamp.hpp"

namespace dca {
// Stands in the error's own namespace, because GoogleTest finds it by argument-dependent lookup;
// inside the unnamed namespace below it would not belong to that type.
void PrintTo(const RampFileError& error, std::ostream* out) {
  *out << "{problem " << static_cast<int>(error.problem) << ", line " << error.line << ", column "
       << error.column << ", number " << error.number << "}";
}

namespace {

// Distinct numbers for the 768 positions, with the extremes of the format at the front.
std::vector<int> FileNumbers() {
  std::vector<int> numbers;
  for (int k = 0; k < kRampWords; ++k) {
    // The multiplier is odd and so shares no factor with 65536: different k give different
    // remainders. For k = 4 the product 162012 leaves 30940, which becomes -1828.
    numbers.push_back((k * 40503) % 65536 - 32768);
  }
  numbers[0] = -1;
  numbers[1] = -32768;
  numbers[2] = 32767;
  numbers[3] = 5;
  return numbers;
}

// Position k of the file is channel k mod 3 at level k div 3.
GammaRamp RampOf(const std::vector<int>& numbers) {
  GammaRamp ramp;
  for (int k = 0; k < kRampWords; ++k) {
    // For k = 4 the channel is 1 and the level 1, hence word 257; the last number, k = 767, lands
    // in word 767.
    ramp.words[static_cast<std::size_t>(256 * (k % 3) + k / 3)] =
        static_cast<std::int16_t>(numbers[static_cast<std::size_t>(k)]);
  }
  return ramp;
}

enum class Layout { OnePerLine, ThreePerLine, SingleLine };

// The numbers in the given layout, CR LF line ends; `around` goes before and after every number.
std::string Format(const std::vector<int>& numbers, Layout layout, bool finalLineEnd,
                   const std::string& around = "") {
  std::string text;
  for (int k = 0; k < kRampWords; ++k) {
    text += around + std::to_string(numbers[static_cast<std::size_t>(k)]) + around;
    // Leaves before a separator is added, so the final line end depends on `finalLineEnd` alone.
    if (k + 1 == kRampWords) {
      break;
    }
    const bool lineEnd =
        layout == Layout::OnePerLine || (layout == Layout::ThreePerLine && k % 3 == 2);
    text += lineEnd ? "\r\n" : ",";
  }
  return finalLineEnd ? text + "\r\n" : text;
}

TEST(ParseRampText, LayoutsSpacesAndTrailingTextGiveTheSameRamp) {
  const std::vector<int> numbers = FileNumbers();
  const GammaRamp expected = RampOf(numbers);
  struct Case {
    const char* name;
    std::string text;
  };
  // The two cases with trailing text show that reading stops at the end of the 768th number:
  // neither the stray marks and letters on later lines nor an x touching the last digit is an
  // error.
  const Case cases[] = {
      {"one per line", Format(numbers, Layout::OnePerLine, true)},
      {"three per line", Format(numbers, Layout::ThreePerLine, true)},
      {"single line", Format(numbers, Layout::SingleLine, false)},
      {"no final line end", Format(numbers, Layout::ThreePerLine, false)},
      {"spaces around numbers", Format(numbers, Layout::ThreePerLine, true, "  ")},
      {"spaces on one line", Format(numbers, Layout::SingleLine, true, " ")},
      {"text after the last number",
       Format(numbers, Layout::OnePerLine, true) + "1,2,3\r\nnot, a ramp\n\r,,\xEF\xBB\xBF"},
      {"text right after the last number", Format(numbers, Layout::SingleLine, false) + "x9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseRampText(c.text, true), expected) << c.name;
  }
}

// Checks single words by position, without RampOf, so a mistake in that helper's index formula
// could not hide the same mistake in the parser.
TEST(ParseRampText, NumbersAreSignedWordsInLevelOrder) {
  const std::vector<int> numbers = FileNumbers();
  const std::expected<GammaRamp, RampFileError> parsed =
      ParseRampText(Format(numbers, Layout::OnePerLine, true), true);
  ASSERT_TRUE(parsed.has_value());
  const GammaRamp& ramp = *parsed;
  EXPECT_EQ(static_cast<std::uint16_t>(ramp.words[0]), 65535);    // -1
  EXPECT_EQ(static_cast<std::uint16_t>(ramp.words[256]), 32768);  // -32768, the 2nd number
  EXPECT_EQ(ramp.words[512], 32767);
  EXPECT_EQ(ramp.words[1], 5);  // the 4th number: red at level 1
  EXPECT_EQ(ramp.At(255, 2), numbers[767]);
  EXPECT_EQ(ramp.At(255, 0), numbers[765]);
}

// The expected line, column and number all count from 1.
struct Malformed {
  const char* name;
  std::string text;
  RampFileProblem problem;
  int line;
  int column;
  int number;
};

// Enough well-formed numbers after each fault that the fault alone breaks the file.
std::string Tail() {
  // Starts with a line end to close the faulty line, then brings 768 zeros, so a parser that
  // skipped the fault would succeed instead of reporting too few numbers.
  std::string tail = "\r\n";
  for (int k = 0; k < kRampWords; ++k) {
    tail += "0\r\n";
  }
  return tail;
}

std::string Repeat(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) {
    text += piece;
  }
  return text;
}

TEST(ParseRampText, MalformedTextSaysWhatAndWhere) {
  using P = RampFileProblem;
  const std::string tail = Tail();
  const std::string levels255 = Repeat("0,0,0\r\n", 255);
  // A number out of range is reported at its first character, a bad character where it stands:
  // column 3 for "0,-32769", column 4 for the point in "0,1.5". Spaces between numbers are
  // reported where the second one starts. The NUL case passes its length, as the string would
  // otherwise end at the NUL, and the byte-order marks are separate literals because a hex escape
  // would swallow the 0 after it.
  const Malformed cases[] = {
      {"empty", "", P::TooFewNumbers, 1, 1, 1},
      {"767 numbers", levels255 + "0,0\r\n", P::TooFewNumbers, 257, 1, 768},
      {"767 numbers, no line end", levels255 + "0,0", P::TooFewNumbers, 256, 4, 767},
      {"ends in a minus sign", levels255 + "0,0,-", P::NotANumber, 256, 6, 768},
      {"above 32767", "32768" + tail, P::NumberOutOfRange, 1, 1, 1},
      {"below -32768", "0,-32769" + tail, P::NumberOutOfRange, 1, 3, 2},
      {"very long number", "0, 123456789012345678901234567890" + tail, P::NumberOutOfRange, 1, 4,
       2},
      {"letters", "0,abc" + tail, P::NotANumber, 1, 3, 2},
      {"fraction", "0,1.5" + tail, P::NotANumber, 1, 4, 2},
      {"exponent", "1e3" + tail, P::NotANumber, 1, 2, 1},
      {"plus sign", "+1" + tail, P::NotANumber, 1, 1, 1},
      {"minus sign alone", "0,-,1" + tail, P::NotANumber, 1, 4, 2},
      {"tab", "0,\t1" + tail, P::NotANumber, 1, 3, 2},
      {"NUL byte", std::string("0,1\0,2", 6) + tail, P::NotANumber, 1, 4, 2},
      {"spaces alone", "0 1" + tail, P::SpacesBetweenNumbers, 1, 3, 1},
      {"spaces before a minus", "0,1  -1" + tail, P::SpacesBetweenNumbers, 1, 6, 2},
      {"leading comma", ",0" + tail, P::EmptyField, 1, 1, 1},
      {"two commas", "0,,1" + tail, P::EmptyField, 1, 3, 2},
      {"spaces between commas", "0, ,1" + tail, P::EmptyField, 1, 4, 2},
      {"comma before a line end", "0,1,\r\n2" + tail, P::EmptyField, 1, 5, 3},
      {"blank line", "0\r\n\r\n1" + tail, P::EmptyField, 2, 1, 2},
      {"line of spaces", "0\r\n   \r\n1" + tail, P::EmptyField, 2, 4, 2},
      {"lone CR", "0\r1" + tail, P::LoneLineBreak, 1, 2, 1},
      {"lone LF", "0\n1" + tail, P::LoneLineBreak, 1, 2, 1},
      {"LF after a comma", "0,\n1" + tail, P::LoneLineBreak, 1, 3, 2},
      {"LF CR", "0\n\r1" + tail, P::LoneLineBreak, 1, 2, 1},
      {"CR as the last byte", levels255 + "0,0\r", P::LoneLineBreak, 256, 4, 767},
      {"UTF-8 byte-order mark",
       "\xEF\xBB\xBF"
       "0" +
           tail,
       P::ByteOrderMark, 1, 1, 1},
      {"UTF-16 byte-order mark",
       "\xFF\xFE"
       "0" +
           tail,
       P::ByteOrderMark, 1, 1, 1},
      {"fault on a later line", "0,0,0\r\n0,0,x" + tail, P::NotANumber, 2, 5, 6},
      {"fault at the last number", levels255 + "0,0,y", P::NotANumber, 256, 5, 768},
  };
  for (const auto& c : cases) {
    const std::expected<GammaRamp, RampFileError> parsed = ParseRampText(c.text, true);
    // Asserts rather than expects, since error() may not be called on a result that holds a ramp;
    // a failure here ends the test and the remaining cases do not run.
    ASSERT_FALSE(parsed.has_value()) << c.name;
    EXPECT_EQ(parsed.error(), (RampFileError{c.problem, c.line, c.column, c.number})) << c.name;
  }
}

// The first bytes of a longer file cannot be judged where they stop: the number, line end or
// byte-order mark there may go on.
TEST(ParseRampText, TextCutShortIsTooLargeNotShort) {
  // The last number is -31031. Without its last digit it reads -3103, still well formed and in
  // range, so only the false flag tells the parser that the 768th number may be incomplete.
  const std::string whole = Format(FileNumbers(), Layout::ThreePerLine, false);
  const std::string cuts[] = {
      "",
      whole.substr(0, 1),  // the minus sign of -1
      whole.substr(0, whole.size() / 2),
      whole.substr(0, whole.find('\r') + 1),  // a CR whose LF is cut off
      whole.substr(0, whole.size() - 1),      // the last number's last digit is cut off
      "\xEF",
      "\xEF\xBB",
      "\xFE",
  };
  for (const std::string& cut : cuts) {
    // False says that the text is only the beginning of a longer file. The same lone CR or empty
    // text would be a different error if it were the whole file.
    const std::expected<GammaRamp, RampFileError> parsed = ParseRampText(cut, false);
    ASSERT_FALSE(parsed.has_value()) << cut;
    EXPECT_EQ(parsed.error().problem, RampFileProblem::TooLarge) << cut;
  }
}

// Numbers in file order for a ramp: position k is word 256 * (k mod 3) + k div 3.
std::vector<int> NumbersOf(const GammaRamp& ramp) {
  std::vector<int> numbers;
  for (int k = 0; k < kRampWords; ++k) {
    numbers.push_back(ramp.words[static_cast<std::size_t>(256 * (k % 3) + k / 3)]);
  }
  return numbers;
}

TEST(FormatRampText, OneLevelALineInFileOrderAndReadsBackBitForBit) {
  // The fixed seed makes a failure repeatable with the same standard library.
  std::mt19937 random(20261218);
  std::uniform_int_distribution<int> word(-32768, 32767);
  GammaRamp randomRamp;
  for (std::int16_t& w : randomRamp.words) {
    w = static_cast<std::int16_t>(word(random));
  }
  GammaRamp extremes;
  for (std::size_t w = 0; w < extremes.words.size(); ++w) {
    constexpr std::int16_t kExtremes[] = {0, -1, -32768, 32767, 1, -2};
    // Walks through the six values and shifts by one more at each channel, so channels differ
    // within a level: level 0 gets 0 for red, -2 for green and 1 for blue.
    extremes.words[w] = kExtremes[(w * 7 + w / 256) % 6];
  }
  const GammaRamp fromNumbers = RampOf(FileNumbers());
  const GammaRamp* const ramps[] = {&randomRamp, &extremes, &fromNumbers};

  for (const GammaRamp* ramp : ramps) {
    const std::string text = FormatRampText(*ramp);
    // Compared with the exact text first, since reading back alone would also accept another
    // layout, such as one number per line.
    EXPECT_EQ(text, Format(NumbersOf(*ramp), Layout::ThreePerLine, true));
    EXPECT_EQ(ParseRampText(text, true), *ramp);
  }
}

// Intensities from 32768 up are written as the intensity minus 65536, one level a line.
TEST(FormatRampText, TheIdentityRampAsSignedWords) {
  // The expected text comes from the test support's own linear ramp and formatter, so the two
  // sides do not share the code under test.
  EXPECT_EQ(FormatRampText(IdentityRamp()), test::RampFileText(test::LinearRamp()));
}

TEST(RampFilePath, AppendsSeparatorAndNameToTheDirectory) {
  // The platform's separator ('/' here, '\\' on Windows) is added even after a trailing one.
  const PathString separator(1, kPathSeparator);
  const auto native = [](const char* ascii) {
    // Copies character by character into the platform's path character type, which is enough for
    // ASCII whether that type is narrow or wide.
    return PathString(ascii, ascii + std::strlen(ascii));
  };
  EXPECT_EQ(RampFilePath(FilePath(native("/opt/tool"))).Native(),
            native("/opt/tool") + separator + native("mc.ms"));
  // The trailing separator is kept and another added, giving "/opt/tool//mc.ms" here.
  EXPECT_EQ(RampFilePath(FilePath(native("/opt/tool/"))).Native(),
            native("/opt/tool/") + separator + native("mc.ms"));
}

}  // namespace
}  // namespace dca

namespace dca {
namespace {

// Every output name keeps a file of its own whose name is one plain component, and the file name
// gives the output's name back.
TEST(KeptRampFileName, IsOnePlainFileNameThatGivesTheOutputBack) {
  // Letters, digits, hyphen and underscore stay; the other bytes shown become % and two upper-case
  // hex digits. Escaping the dot keeps ".." from naming the parent directory, escaping % keeps the
  // way back unambiguous, and a character outside ASCII is escaped byte by byte, three escapes for
  // the one here.
  const struct {
    std::string output;
    std::string file;
  } cases[] = {
      {"HDMI-1", "HDMI-1.ms"},       {"DUMMY0", "DUMMY0.ms"},
      {"eDP_1", "eDP_1.ms"},         {"\\\\.\\DISPLAY1", "%5C%5C%2E%5CDISPLAY1.ms"},
      {"a/b", "a%2Fb.ms"},           {"..", "%2E%2E.ms"},
      {"wl 5.ms", "wl%205%2Ems.ms"}, {"显", "%E6%98%BE.ms"},
      {"100%", "100%25.ms"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KeptRampFileName(c.output), c.file) << c.output;
    EXPECT_EQ(OutputNameOfKeptRamp(c.file), c.output) << c.file;
  }
}

TEST(KeptRampFileName, OtherFileNamesNameNoOutput) {
  // Only the exact spelling that the escaping produces is accepted, so no two files can name one
  // output: "a%41.ms" would decode to "aA", which is written "aA.ms", and "a%2f.ms" differs from
  // the upper-case form. An empty name, a broken escape, a bare dot and a wrong or absent
  // extension are turned down too.
  for (const char* file :
       {"HDMI-1.txt", ".ms", "a%2.ms", "a%zz.ms", "a%41.ms", "a%2f.ms", "a.b.ms", "mc"}) {
    EXPECT_EQ(OutputNameOfKeptRamp(file), std::nullopt) << file;
  }
}

}  // namespace
}  // namespace dca
