#pragma once

#include <string>
#include <string_view>

namespace dca::win {

/// UTF-8 to UTF-16 for the wide Windows calls, through MultiByteToWideChar. Ill-formed input is
/// replaced, not refused: what is ill-formed becomes U+FFFD as Windows replaces it. Throws
/// std::length_error for a text longer than the call takes (INT_MAX bytes).
[[nodiscard]] std::wstring Utf8ToWide(std::string_view text);

/// UTF-16 to UTF-8 through WideCharToMultiByte; each unpaired surrogate becomes U+FFFD.
[[nodiscard]] std::string WideToUtf8(std::wstring_view text);

}  // namespace dca::win
