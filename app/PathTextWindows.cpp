/*
 * Passes paths through the win text conversions in both directions, so ill-formed input is dealt
 * with there.
 */
#include "app/PathText.hpp"
#include "platform/win/WideText.hpp"

namespace dca {

static_assert(sizeof(PathChar) == sizeof(char16_t), "Windows paths are UTF-16");

FilePath PathFromUtf8(std::string_view text) {
  return FilePath(win::Utf8ToWide(text));
}

std::string PathToUtf8(const FilePath& path) {
  return win::WideToUtf8(path.Native());
}

}  // namespace dca
