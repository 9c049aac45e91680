/*
 * Checks that FilePath splits off a parent directory and appends a name as std::filesystem does,
 * on Windows and on other platforms.
 */
#include "core/FilePath.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <vector>

namespace dca {
namespace {

// An empty parent stands for a bare file name, which has no directory part.
struct ParentCase {
  PathString path;
  std::optional<PathString> parent;
};

#if defined(_WIN32)
const std::vector<ParentCase> kParentCases = {
    {L"C:\\程序 所在\\program.exe", L"C:\\程序 所在"},
    {L"C:\\program.exe", L"C:\\"},
    {L"C:/dir/program.exe", L"C:/dir"},
    {L"\\\\server\\share\\program.exe", L"\\\\server\\share"},
    {L"\\\\?\\C:\\long\\program.exe", L"\\\\?\\C:\\long"},
    {L"program.exe", std::nullopt},
};
#else
// A root keeps its separator as the parent, and a trailing separator counts as an empty last name,
// so "/opt/dir/" gives "/opt/dir".
const std::vector<ParentCase> kParentCases = {
    {"/usr/bin/program", "/usr/bin"},
    {"/opt/显示器 颜色/program", "/opt/显示器 颜色"},
    {"/program", "/"},
    {"/opt/dir/", "/opt/dir"},
    {"program", std::nullopt},
};
#endif

TEST(FilePath, ParentIsWhatTheStandardLibraryCallsTheParent) {
  for (const ParentCase& c : kParentCases) {
    const std::optional<FilePath> parent = FilePath(c.path).Parent();
    // Has to stop the test on a mismatch, because the expected parent is dereferenced below.
    ASSERT_EQ(parent.has_value(), c.parent.has_value());
    if (parent) {
      EXPECT_EQ(parent->Native(), *c.parent);
      EXPECT_EQ(parent->Native(), std::filesystem::path(c.path).parent_path().native());
    }
  }
}

TEST(FilePath, JoinedAddsThePreferredSeparatorAndTheName) {
  // Parentheses select the count-and-character form, giving "ddd" whether PathChar is narrow or
  // wide.
  const FilePath directory(PathString(3, PathChar{'d'}));
  const FilePath joined = directory.Joined("mc.ms");
  EXPECT_EQ(joined.Native(), std::filesystem::path(directory.Native()).native() +
                                 std::filesystem::path::preferred_separator +
                                 std::filesystem::path("mc.ms").native());
  EXPECT_EQ(joined.Parent(), std::optional<FilePath>(directory));
  EXPECT_EQ(*joined.CStr(), PathChar{'d'});
  // Reads one place past the last character, where the terminator that C interfaces rely on must
  // stand.
  EXPECT_EQ(joined.CStr()[joined.Native().size()], PathChar{0});
}

}  // namespace
}  // namespace dca
