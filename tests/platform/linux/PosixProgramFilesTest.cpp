/*
 * Tests against the real file system how the program finds its own directory and which paths count
 * as a ramp file. Expected values come from /proc/self/exe and from entries made in the scratch
 * directory, and one test moves the process's working directory to show that it plays no part.
 */
#include "platform/linux/PosixProgramFiles.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>

#include "core/RampFile.hpp"

namespace dca::posix {
namespace {

namespace fs = std::filesystem;

// A fresh directory under the system's temporary directory, removed afterwards.
class ScratchDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the six X's in place, so it needs a writable buffer. The copy leaves the
    // last byte zero as terminator; a pattern over 63 characters would lose its final X's and make
    // mkdtemp fail.
    std::array<char, 64> name{};
    const fs::path pattern = fs::temp_directory_path() / "dca-files-XXXXXX";
    pattern.string().copy(name.data(), name.size() - 1);
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    dir_ = name.data();
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
  PosixProgramFiles files_;
};

TEST_F(ScratchDirectory, ExecutableDirectoryIsTheDirectoryOfProcSelfExe) {
  std::array<char, 4096> target{};
  const ssize_t length = readlink("/proc/self/exe", target.data(), target.size() - 1);
  ASSERT_GT(length, 0);
  // readlink adds no terminator, so the string takes its length from the result.
  const fs::path executable(std::string(target.data(), static_cast<std::size_t>(length)));

  const std::optional<fs::path> directory = files_.ExecutableDirectory();
  ASSERT_TRUE(directory.has_value());
  EXPECT_EQ(*directory, executable.parent_path());
  EXPECT_TRUE(fs::is_regular_file(*directory / executable.filename()));
}

TEST_F(ScratchDirectory, OnlyARegularFileCountsAsPresent) {
  std::ofstream(dir_ / "file") << "0,0,0\r\n";
  // The unnamed stream closes at the end of the statement, so the file exists, empty, before the
  // checks run.
  std::ofstream(dir_ / "empty");
  fs::create_directory(dir_ / "directory");
  fs::create_symlink(dir_ / "file", dir_ / "link-to-file");
  fs::create_symlink(dir_ / "directory", dir_ / "link-to-directory");
  fs::create_symlink(dir_ / "nowhere", dir_ / "dangling-link");

  const struct {
    const char* name;
    bool present;
  } cases[] = {
      {"file", true},
      {"empty", true},
      {"link-to-file", true},
      {"directory", false},
      {"link-to-directory", false},
      {"dangling-link", false},
      {"absent", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(files_.RampFileExists(dir_ / c.name), c.present) << c.name;
  }
}

TEST_F(ScratchDirectory, ARampFileInTheWorkingDirectoryIsNotTheProgramsOne) {
  std::ofstream(dir_ / std::string(kRampFileName)) << "0,0,0\r\n";
  const fs::path previous = fs::current_path();
  fs::current_path(dir_);
  const std::optional<fs::path> directory = files_.ExecutableDirectory();
  // The working directory belongs to the whole process, so it is restored before the assertions,
  // which may leave the test early.
  fs::current_path(previous);
  ASSERT_TRUE(directory.has_value());
  ASSERT_NE(*directory, dir_);
  // If a ramp file lay beside the test binary, the check below would fail for the wrong reason.
  ASSERT_FALSE(fs::exists(*directory / std::string(kRampFileName)));

  EXPECT_FALSE(files_.RampFileExists(RampFilePath(*directory)));
  EXPECT_EQ(RampFilePath(*directory), *directory / std::string(kRampFileName));
}

}  // namespace
}  // namespace dca::posix
