#pragma once

#include <string>
#include <string_view>

#include "core/FilePath.hpp"

namespace dca {

/// A path typed by the user, in UTF-8, in the platform's native form: unchanged bytes on POSIX,
/// UTF-16 on Windows (ill-formed sequences become U+FFFD, as platform/win/WideText.hpp says).
[[nodiscard]] FilePath PathFromUtf8(std::string_view text);

/// A native path as UTF-8, to show it in a message (unpaired surrogates become U+FFFD).
[[nodiscard]] std::string PathToUtf8(const FilePath& path);

}  // namespace dca
