#pragma once

#include <string>
#include <string_view>

namespace dca::win {

/// UTF-8 to UTF-16 for the wide Windows calls. Ill-formed input is replaced, not refused: each
/// maximal part of an ill-formed sequence (a byte that can start nothing, or the start of a
/// sequence cut short, overlong, a surrogate or beyond U+10FFFF) becomes one U+FFFD, as the
/// Unicode standard recommends.
[[nodiscard]] std::wstring Utf8ToWide(std::string_view text);

/// UTF-16 to UTF-8; each unpaired surrogate becomes U+FFFD.
[[nodiscard]] std::string WideToUtf8(std::wstring_view text);

}  // namespace dca::win
