#pragma once

#include <string>
#include <string_view>

namespace dca::win {

/// UTF-8 to UTF-16 for the wide Windows calls; invalid sequences become U+FFFD.
[[nodiscard]] std::wstring Utf8ToWide(std::string_view text);

/// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
[[nodiscard]] std::string WideToUtf8(std::wstring_view text);

}  // namespace dca::win
