/*
 * Copies path bytes unchanged in both directions, without checking that they are valid UTF-8.
 */
#include "app/PathText.hpp"

namespace dca {

static_assert(sizeof(PathChar) == 1, "POSIX paths are bytes");

FilePath PathFromUtf8(std::string_view text) {
  return FilePath(PathString(text));
}

std::string PathToUtf8(const FilePath& path) {
  return path.Native();
}

}  // namespace dca
