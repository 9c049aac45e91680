#include "app/PathText.hpp"

#include <gtest/gtest.h>

#include <string>

namespace dca {
namespace {

TEST(PathText, KnownCharactersInBothEncodings) {
  const struct {
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"", u""},
      {"a b.ms", u"a b.ms"},
      {"\xE6\x9B\xB2\xE7\xBA\xBF", u"\u66F2\u7EBF"},                             // 曲线
      {"\xC3\xA9", u"\u00E9"},                                                   // é
      {"\xF0\x9F\x98\x80", std::u16string{char16_t{0xD83D}, char16_t{0xDE00}}},  // U+1F600
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8) << c.utf8;
  }
}

TEST(PathText, EveryCodePointSurvivesTheRoundTrip) {
  for (char32_t c = 1; c <= 0x10FFFF; c += (c < 0x800 ? 1 : 37)) {
    if (c >= 0xD800 && c <= 0xDFFF) {
      continue;
    }
    const std::u16string utf16 =
        c < 0x10000 ? std::u16string(1, static_cast<char16_t>(c))
                    : std::u16string{static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)),
                                     static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF))};
    const std::string utf8 = Utf16ToUtf8(utf16);
    const std::size_t length = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    ASSERT_EQ(utf8.size(), length) << static_cast<unsigned long>(c);
    ASSERT_EQ(Utf8ToUtf16(utf8), utf16) << static_cast<unsigned long>(c);
  }
}

TEST(PathText, InvalidSequencesBecomeReplacementCharacters) {
  const std::u16string r(1, char16_t{0xFFFD});
  const struct {
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"\xFF", r},
      {"a\xE6\x9B", u"a" + r + r},          // cut short: each byte on its own
      {"\xC0\xAF", r + r},                  // overlong '/'
      {"\xED\xA0\x80", r + r + r},          // an encoded surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // beyond U+10FFFF
      {"\x80x", r + u"x"},                  // a lone continuation byte
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
  }
  EXPECT_EQ(Utf16ToUtf8(std::u16string{char16_t{0xD800}, u'x'}), "\xEF\xBF\xBDx");
  EXPECT_EQ(Utf16ToUtf8(std::u16string{char16_t{0xDC00}}), "\xEF\xBF\xBD");
}

TEST(PathText, PathsRoundTripInTheNativeForm) {
  const std::string typed = "/tmp/\xE6\x9B\xB2\xE7\xBA\xBF 1.ms";
  EXPECT_EQ(PathToUtf8(PathFromUtf8(typed)), typed);
  // Bytes unchanged on POSIX; on Windows one UTF-16 unit for each of these characters.
  const std::size_t units = std::u16string(u"/tmp/\u66F2\u7EBF 1.ms").size();
  EXPECT_EQ(PathFromUtf8(typed).Native().size(), sizeof(PathChar) == 1 ? typed.size() : units);
}

}  // namespace
}  // namespace dca
