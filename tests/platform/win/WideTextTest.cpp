// The program's one UTF-8/UTF-16 converter against known byte sequences, a reference decoder
// written from the standard's table of well-formed sequences, and Windows' own converter. The
// program converts with Windows' calls, so well-formed text must come through exactly as the
// reference has it, while ill-formed text is replaced as Windows replaces it: that practice need
// not be the standard's (Wine takes an ill-formed sequence's second byte into its replacement,
// and a sequence cut short by the end of the text takes what follows it), so there the program
// is held to Windows' converter and to what every replacement practice keeps, never inventing a
// character.
#include "platform/win/WideText.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace dca::win {
namespace {

constexpr wchar_t kR = 0xFFFD;
const std::string kReplacementUtf8 = "\xEF\xBF\xBD";

// UTF-8 of a scalar value, filled from its last byte back.
std::string ReferenceUtf8(char32_t c) {
  const std::size_t length = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
  constexpr std::array<unsigned char, 5> kLeadMarks{0, 0x00, 0xC0, 0xE0, 0xF0};
  std::string bytes(length, '\0');
  for (std::size_t k = length - 1; k > 0; --k) {
    bytes[k] = static_cast<char>(0x80 + c % 64);
    c /= 64;
  }
  bytes[0] = static_cast<char>(kLeadMarks[length] + c);
  return bytes;
}

// UTF-16 of a scalar value: one unit, or the pair that splits it into 10 and 10 bits.
std::wstring ReferenceUtf16(char32_t c) {
  if (c < 0x10000) {
    return std::wstring(1, static_cast<wchar_t>(c));
  }
  const char32_t offset = c - 0x10000;
  return {static_cast<wchar_t>(0xD800 + offset / 1024),
          static_cast<wchar_t>(0xDC00 + offset % 1024)};
}

// The well-formed byte sequences as the Unicode standard tabulates them (Table 3-7): by lead
// byte, the range of the second byte; every further byte is 80..BF.
struct SequenceRow {
  unsigned char leadFirst, leadLast;
  int length;
  unsigned char secondFirst, secondLast;
};
constexpr std::array<SequenceRow, 9> kWellFormed{{
    {0x00, 0x7F, 1, 0, 0},
    {0xC2, 0xDF, 2, 0x80, 0xBF},
    {0xE0, 0xE0, 3, 0xA0, 0xBF},
    {0xE1, 0xEC, 3, 0x80, 0xBF},
    {0xED, 0xED, 3, 0x80, 0x9F},
    {0xEE, 0xEF, 3, 0x80, 0xBF},
    {0xF0, 0xF0, 4, 0x90, 0xBF},
    {0xF1, 0xF3, 4, 0x80, 0xBF},
    {0xF4, 0xF4, 4, 0x80, 0x8F},
}};

// Decodes by the table; each maximal part of an ill-formed sequence (the longest start of a
// well-formed one, or else one byte) becomes one U+FFFD, and `wellFormed` says whether there was
// none.
std::wstring ReferenceDecode(const std::string& text, bool* wellFormed = nullptr) {
  if (wellFormed != nullptr) {
    *wellFormed = true;
  }
  const auto replace = [&](std::wstring& out) {
    out += kR;
    if (wellFormed != nullptr) {
      *wellFormed = false;
    }
  };
  std::wstring out;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const SequenceRow* row = nullptr;
    for (const SequenceRow& r : kWellFormed) {
      if (lead >= r.leadFirst && lead <= r.leadLast) {
        row = &r;
      }
    }
    if (row == nullptr) {
      replace(out);
      ++i;
      continue;
    }
    int taken = 1;
    while (taken < row->length && i + static_cast<std::size_t>(taken) < text.size()) {
      const auto b = static_cast<unsigned char>(text[i + static_cast<std::size_t>(taken)]);
      const bool fits =
          taken == 1 ? b >= row->secondFirst && b <= row->secondLast : b >= 0x80 && b <= 0xBF;
      if (!fits) {
        break;
      }
      ++taken;
    }
    if (taken < row->length) {
      replace(out);
      i += static_cast<std::size_t>(taken);
      continue;
    }
    auto c = static_cast<char32_t>(row->length == 1 ? lead : lead & (0x7F >> row->length));
    for (int k = 1; k < row->length; ++k) {
      c = c * 64 + static_cast<char32_t>(
                       static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) - 0x80);
    }
    out += ReferenceUtf16(c);
    i += static_cast<std::size_t>(row->length);
  }
  return out;
}

// What Windows' own converter makes of `text`, replacing what is ill-formed.
std::wstring WindowsDecode(const std::string& text) {
  const auto bytes = static_cast<int>(text.size());
  std::wstring wide(text.size(), L'\0');
  wide.resize(static_cast<std::size_t>(
      MultiByteToWideChar(CP_UTF8, 0, text.data(), bytes, wide.data(), bytes)));
  return wide;
}

// What every practice of replacing ill-formed `text` keeps, whichever bytes it takes into one
// U+FFFD: something is replaced, and every other unit is one that the reference decodes, in its
// order; nothing is invented.
::testing::AssertionResult ReplacesWithoutInventing(const std::string& text,
                                                    const std::wstring& converted) {
  if (converted.find(kR) == std::wstring::npos) {
    return ::testing::AssertionFailure() << "nothing was replaced";
  }
  const std::wstring reference = ReferenceDecode(text);
  std::size_t next = 0;
  for (const wchar_t unit : converted) {
    if (unit == kR) {
      continue;
    }
    next = reference.find(unit, next);
    if (next == std::wstring::npos) {
      return ::testing::AssertionFailure()
             << "unit " << std::hex << static_cast<int>(unit) << " is not in the input";
    }
    ++next;
  }
  return ::testing::AssertionSuccess();
}

std::string Bytes(std::initializer_list<int> bytes) {
  std::string text;
  for (const int b : bytes) {
    text += static_cast<char>(b);
  }
  return text;
}

std::wstring Units(std::initializer_list<int> units) {
  std::wstring text;
  for (const int u : units) {
    text += static_cast<wchar_t>(u);
  }
  return text;
}

std::string Hex(const std::string& bytes) {
  std::string shown;
  for (const char b : bytes) {
    constexpr const char* kDigits = "0123456789ABCDEF";
    shown += kDigits[static_cast<unsigned char>(b) >> 4];
    shown += kDigits[static_cast<unsigned char>(b) & 15];
    shown += ' ';
  }
  return shown;
}

struct BothWays {
  const char* name;
  std::string utf8;
  std::wstring utf16;
};

TEST(WideText, WellFormedTextBothWays) {
  const std::vector<BothWays> cases{
      {"Empty", "", L""},
      {"Ascii", "a b.ms", Units({'a', ' ', 'b', '.', 'm', 's'})},
      {"EmbeddedNul", std::string("a\0b", 3), Units({'a', 0, 'b'})},
      {"TwoBytes", Bytes({0xC3, 0xA9}), Units({0xE9})},
      {"Chinese", Bytes({0xE6, 0x9B, 0xB2, 0xE7, 0xBA, 0xBF}), Units({0x66F2, 0x7EBF})},
      {"WindowTitle", "显示器颜色调整器", L"显示器颜色调整器"},
      {"FullWidthPunctuation", "未找到配置文件，本次仅恢复到默认的状态！",
       L"未找到配置文件，本次仅恢复到默认的状态！"},
      {"LastOfTheBasicPlane", Bytes({0xEF, 0xBF, 0xBF}), Units({0xFFFF})},
      {"FirstSurrogatePair", Bytes({0xF0, 0x90, 0x80, 0x80}), Units({0xD800, 0xDC00})},
      {"Emoji", Bytes({0xF0, 0x9F, 0x98, 0x80}), Units({0xD83D, 0xDE00})},
      {"LastCodePoint", Bytes({0xF4, 0x8F, 0xBF, 0xBF}), Units({0xDBFF, 0xDFFF})},
  };
  for (const BothWays& c : cases) {
    EXPECT_EQ(Utf8ToWide(c.utf8), c.utf16) << c.name;
    EXPECT_EQ(WideToUtf8(c.utf16), c.utf8) << c.name;
  }
}

// The table holds the standard's practice, which the reference must follow; the program follows
// Windows'.
TEST(WideText, IllFormedSequencesAreReplacedAsWindowsReplacesThem) {
  const std::vector<BothWays> cases{
      {"CannotStartAnything", Bytes({0xFF}), Units({kR})},
      {"BetweenAscii", Bytes({'a', 0xFF, 'b'}), Units({'a', kR, 'b'})},
      {"LoneContinuation", Bytes({0x80, 'x'}), Units({kR, 'x'})},
      {"CutShortAtTheEnd", Bytes({'a', 0xE6, 0x9B}), Units({'a', kR})},
      {"CutShortBeforeAscii", Bytes({0xE6, 0x9B, 'x'}), Units({kR, 'x'})},
      {"FourBytesCutShort", Bytes({0xF0, 0x9F, 0x98}), Units({kR})},
      {"OverlongTwoBytes", Bytes({0xC0, 0xAF}), Units({kR, kR})},
      {"OverlongThreeBytes", Bytes({0xE0, 0x80, 0xAF}), Units({kR, kR, kR})},
      {"EncodedSurrogate", Bytes({0xED, 0xA0, 0x80}), Units({kR, kR, kR})},
      {"BeyondU10FFFF", Bytes({0xF4, 0x90, 0x80, 0x80}), Units({kR, kR, kR, kR})},
      {"LeadOfNoSequence", Bytes({0xF5, 0x80}), Units({kR, kR})},
      // The standard's own example of this practice (Table 3-8).
      {"StandardsExample",
       Bytes({0x61, 0xF1, 0x80, 0x80, 0xE1, 0x80, 0xC2, 0x62, 0x80, 0x63, 0x80, 0xBF, 0x64}),
       Units({0x61, kR, kR, kR, 0x62, kR, 0x63, kR, kR, 0x64})},
  };
  for (const BothWays& c : cases) {
    EXPECT_EQ(ReferenceDecode(c.utf8), c.utf16) << c.name << ": the reference disagrees";
    const std::wstring converted = Utf8ToWide(c.utf8);
    EXPECT_EQ(converted, WindowsDecode(c.utf8)) << c.name;
    EXPECT_TRUE(ReplacesWithoutInventing(c.utf8, converted)) << c.name;
  }
}

TEST(WideText, UnpairedSurrogatesBecomeReplacements) {
  const struct {
    const char* name;
    std::wstring utf16;
    std::string utf8;
  } cases[] = {
      {"HighBeforeAscii", Units({0xD800, 'x'}), kReplacementUtf8 + "x"},
      {"LoneLow", Units({0xDC00}), kReplacementUtf8},
      {"Reversed", Units({0xDC00, 0xD800}), kReplacementUtf8 + kReplacementUtf8},
      {"HighAtTheEnd", Units({'a', 0xD83D}), "a" + kReplacementUtf8},
      {"TwoHighsThenALow", Units({0xD83D, 0xD83D, 0xDE00}), kReplacementUtf8 + "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WideToUtf8(c.utf16), c.utf8) << c.name;
  }
}

// Every scalar value alone, both ways, as the reference encodes it; then all of them in one
// text, which Windows' own converter, refusing anything ill-formed, must read alike.
TEST(WideText, EveryScalarValueAsTheReferenceAndWindowsHaveIt) {
  std::string allUtf8;
  std::wstring allUtf16;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) {
      continue;
    }
    const std::string utf8 = ReferenceUtf8(c);
    const std::wstring utf16 = ReferenceUtf16(c);
    ASSERT_EQ(Utf8ToWide(utf8), utf16) << std::hex << static_cast<unsigned long>(c);
    ASSERT_EQ(WideToUtf8(utf16), utf8) << std::hex << static_cast<unsigned long>(c);
    allUtf8 += utf8;
    allUtf16 += utf16;
  }
  const auto bytes = static_cast<int>(allUtf8.size());
  const auto units = static_cast<int>(allUtf16.size());
  std::wstring windowsWide(allUtf16.size(), L'\0');
  ASSERT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, allUtf8.data(), bytes,
                                windowsWide.data(), units),
            units);
  EXPECT_TRUE(windowsWide == allUtf16);
  std::string windowsNarrow(allUtf8.size(), '\0');
  ASSERT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, allUtf16.data(), units,
                                windowsNarrow.data(), bytes, nullptr, nullptr),
            bytes);
  EXPECT_TRUE(windowsNarrow == allUtf8);
}

// `text` as the program must convert it: exactly as the reference decodes it when well-formed,
// else as Windows replaces it, inventing nothing.
::testing::AssertionResult ConvertsAsItShould(const std::string& text) {
  const std::wstring converted = Utf8ToWide(text);
  bool wellFormed = true;
  const std::wstring reference = ReferenceDecode(text, &wellFormed);
  if (wellFormed) {
    return converted == reference ? ::testing::AssertionSuccess()
                                  : ::testing::AssertionFailure() << Hex(text) << "decoded wrong";
  }
  if (converted != WindowsDecode(text)) {
    return ::testing::AssertionFailure() << Hex(text) << "not replaced as Windows replaces it";
  }
  return ReplacesWithoutInventing(text, converted) << " in " << Hex(text);
}

// Every text of one or two bytes, and of three bytes after any lead that starts a longer
// sequence.
TEST(WideText, ShortByteStringsConvertAsTheyShould) {
  for (int a = 0; a < 256; ++a) {
    ASSERT_TRUE(ConvertsAsItShould(Bytes({a})));
    for (int b = 0; b < 256; ++b) {
      ASSERT_TRUE(ConvertsAsItShould(Bytes({a, b})));
      if (a < 0xE0 || a > 0xF4) {
        continue;
      }
      for (int c = 0; c < 256; ++c) {
        ASSERT_TRUE(ConvertsAsItShould(Bytes({a, b, c})));
      }
    }
  }
}

// Every unit alone, and every surrogate after every high surrogate: only a high then a low pair
// up into one scalar value.
TEST(WideText, EveryUnitAndSurrogatePair) {
  for (int unit = 0; unit <= 0xFFFF; ++unit) {
    const bool surrogate = unit >= 0xD800 && unit <= 0xDFFF;
    ASSERT_EQ(WideToUtf8(Units({unit})),
              surrogate ? kReplacementUtf8 : ReferenceUtf8(static_cast<char32_t>(unit)))
        << std::hex << unit;
  }
  for (int high = 0xD800; high <= 0xDBFF; ++high) {
    for (int second = 0xD800; second <= 0xDFFF; ++second) {
      const std::string expected =
          second >= 0xDC00 ? ReferenceUtf8(0x10000 + static_cast<char32_t>(high - 0xD800) * 1024 +
                                           static_cast<char32_t>(second - 0xDC00))
                           : kReplacementUtf8 + kReplacementUtf8;
      ASSERT_EQ(WideToUtf8(Units({high, second})), expected) << std::hex << high << " " << second;
    }
  }
}

}  // namespace
}  // namespace dca::win
