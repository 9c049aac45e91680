#include "app/PathText.hpp"

#include <gtest/gtest.h>

#include <string>

namespace dca {
namespace {

// The conversion itself is the Windows converter's, tested with it; here only the native form.
TEST(PathText, PathsRoundTripInTheNativeForm) {
  const std::string typed = "/tmp/\xE6\x9B\xB2\xE7\xBA\xBF 1.ms";
  EXPECT_EQ(PathToUtf8(PathFromUtf8(typed)), typed);
  // Bytes unchanged on POSIX; on Windows one UTF-16 unit for each of these characters.
  const std::size_t units = std::u16string(u"/tmp/\u66F2\u7EBF 1.ms").size();
  EXPECT_EQ(PathFromUtf8(typed).Native().size(), sizeof(PathChar) == 1 ? typed.size() : units);
}

}  // namespace
}  // namespace dca
