/*
 * Converts paths between UTF-8 and the native form, choosing by the size of PathChar at compile
 * time: one-byte characters are copied unchanged, wider ones go through UTF-16. The UTF-16 route
 * does not report errors: each ill-formed piece becomes U+FFFD and the loop goes on, so such a
 * path does not survive the round trip.
 */
#include "app/PathText.hpp"

namespace dca {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Does not check `c`: Utf16ToUtf8 replaces unpaired surrogates before calling, since a surrogate
// written here would come out as three bytes that are not valid UTF-8.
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

// The code point starting at `text[i]`; advances `i` past it, or past one byte when the sequence
// is invalid (overlong, a surrogate, beyond U+10FFFF, or cut short).
char32_t DecodeUtf8(std::string_view text, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  int length = 0;
  char32_t c = 0;
  // The lowest code point that needs this many bytes; anything below it is overlong, as C0 80,
  // which decodes to 0 although two bytes start at 0x80.
  char32_t smallest = 0;
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    c = lead & 0x1F;
    smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    c = lead & 0x0F;
    smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    c = lead & 0x07;
    smallest = 0x10000;
  } else {
    ++i;
    return kReplacement;
  }
  // Must come before the loop, which would otherwise read past the end. A text ending in E4 BD
  // gives two U+FFFD, one for each byte.
  if (i + static_cast<std::size_t>(length) > text.size()) {
    ++i;
    return kReplacement;
  }
  for (int k = 1; k < length; ++k) {
    const unsigned char next = byte(i + static_cast<std::size_t>(k));
    if ((next & 0xC0) != 0x80) {
      // Skips the lead byte alone, so that a valid character after it is kept: C3 41 gives U+FFFD
      // and then "A".
      ++i;
      return kReplacement;
    }
    c = (c << 6) | (next & 0x3F);
  }
  if (c < smallest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++i;
    return kReplacement;
  }
  i += static_cast<std::size_t>(length);
  return c;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = DecodeUtf8(text, i);
    // U+1F600 less 0x10000 is 0xF600: its upper ten bits, 0x3D, give D83D and its lower ten,
    // 0x200, give DE00.
    if (c >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (char32_t{text[i + 1]} - 0xDC00));
      // The low surrogate is used up; without this step it would be met again as an unpaired one
      // and add a U+FFFD.
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      AppendUtf8(out, kReplacement);
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}

// Both branches compile on every platform (ranges convert element by element); only the one for
// the platform's character type runs.
FilePath PathFromUtf8(std::string_view text) {
  if constexpr (sizeof(PathChar) == 1) {
    return FilePath(PathString(text.begin(), text.end()));
  } else {
    const std::u16string wide = Utf8ToUtf16(text);
    return FilePath(PathString(wide.begin(), wide.end()));
  }
}

std::string PathToUtf8(const FilePath& path) {
  const PathString& native = path.Native();
  if constexpr (sizeof(PathChar) == 1) {
    return std::string(native.begin(), native.end());
  } else {
    return Utf16ToUtf8(std::u16string(native.begin(), native.end()));
  }
}

}  // namespace dca
