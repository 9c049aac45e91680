#pragma once

#include <string>
#include <string_view>

#include "core/FilePath.hpp"

namespace dca {

/// A path typed by the user, in UTF-8, in the platform's native form: unchanged bytes on POSIX,
/// UTF-16 on Windows (invalid sequences become U+FFFD).
[[nodiscard]] FilePath PathFromUtf8(std::string_view text);

/// A native path as UTF-8, to show it in a message (unpaired surrogates become U+FFFD).
[[nodiscard]] std::string PathToUtf8(const FilePath& path);

/// UTF-8 to UTF-16; each invalid or truncated sequence becomes U+FFFD.
[[nodiscard]] std::u16string Utf8ToUtf16(std::string_view text);

/// UTF-16 to UTF-8; each unpaired surrogate becomes U+FFFD.
[[nodiscard]] std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace dca
