#include "platform/win/WideText.hpp"

#include <cstddef>

namespace dca::win {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// Whether the high bits of a code point of `length` (3 or 4) bytes, from its lead and second
// byte, allow any valid completion: not overlong, not a surrogate, not beyond U+10FFFF.
bool CanStartValidly(char32_t partial, int length) {
  if (length == 3) {
    // partial holds bits 15..6 of the code point.
    return partial >= (0x800 >> 6) && (partial < (0xD800 >> 6) || partial > (0xDFFF >> 6));
  }
  // length 4: bits 20..12.
  return partial >= (0x10000 >> 12) && partial <= (0x10FFFF >> 12);
}

// The code point starting at `text[i]`, advancing `i` past it; on an ill-formed sequence
// U+FFFD, advancing past its maximal part (at least one byte).
char32_t Decode(std::string_view text, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i++);
  if (lead < 0x80) {
    return static_cast<char32_t>(lead);
  }
  int length = 0;
  char32_t c = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    c = static_cast<char32_t>(lead & 0x1F);
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    c = static_cast<char32_t>(lead & 0x0F);
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    c = static_cast<char32_t>(lead & 0x07);
  } else {
    return kReplacement;  // a continuation byte, C0, C1 or F5..FF: nothing starts with these
  }
  for (int k = 1; k < length; ++k) {
    if (i == text.size() || !IsContinuation(byte(i))) {
      return kReplacement;
    }
    const char32_t next = (c << 6) | static_cast<char32_t>(byte(i) & 0x3F);
    if (k == 1 && length > 2 && !CanStartValidly(next, length)) {
      return kReplacement;
    }
    c = next;
    ++i;
  }
  return c;
}

void AppendUtf16(std::wstring& out, char32_t c) {
  if (c >= 0x10000) {
    out += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
    out += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
  } else {
    out += static_cast<wchar_t>(c);
  }
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool IsHighSurrogate(char32_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char32_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

std::wstring Utf8ToWide(std::string_view text) {
  std::wstring wide;
  wide.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    AppendUtf16(wide, Decode(text, i));
  }
  return wide;
}

std::string WideToUtf8(std::wstring_view text) {
  std::string narrow;
  narrow.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto unit = static_cast<char32_t>(static_cast<char16_t>(text[i]));
    if (IsHighSurrogate(unit) && i + 1 < text.size() &&
        IsLowSurrogate(static_cast<char16_t>(text[i + 1]))) {
      const auto low = static_cast<char32_t>(static_cast<char16_t>(text[++i]));
      AppendUtf8(narrow, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      AppendUtf8(narrow, kReplacement);
    } else {
      AppendUtf8(narrow, unit);
    }
  }
  return narrow;
}

}  // namespace dca::win
