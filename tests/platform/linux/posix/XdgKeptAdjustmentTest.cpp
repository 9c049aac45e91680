// What the program keeps for the user on Linux, in a configuration folder of the test's own.
#include "platform/linux/posix/XdgKeptAdjustment.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/RampFile.hpp"
#include "platform/linux/posix/PosixFileWriter.hpp"
#include "platform/linux/posix/PosixProgramFiles.hpp"

namespace dca::posix {
namespace {

namespace fs = std::filesystem;

// Drives keeping, reading back and forgetting ramps with real files under a throwaway home folder,
// and judges each step by what is then on disk. The tests point XDG_CONFIG_HOME, and in one case
// HOME, into that folder before they call `kept_`. The fixture builds `kept_` before a test body
// runs, so the checks hold only if the environment is consulted at the call and not at
// construction.
std::string ReadAll(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Sorted, because directory iteration has no fixed order. Subfolders are listed by name but not
// entered.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A variable set for the test's while, put back as it was.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
    // The old value is copied before Set runs, because setenv may invalidate the pointer that
    // getenv returned.
    if (const char* old = std::getenv(name)) {
      old_ = old;
    }
    Set(value);
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;
  ~ScopedVariable() { Set(old_); }

 private:
  void Set(const std::optional<std::string>& value) const {
    // No value removes the variable, while an empty string leaves it set but empty; the tests
    // below need both.
    if (value) {
      setenv(name_, value->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  const char* name_;
  std::optional<std::string> old_;
};

class XdgKeptAdjustmentTest : public ::testing::Test {
 protected:
  XdgKeptAdjustmentTest() {
    std::random_device seed;
    // The random number keeps parallel runs apart, and every path below it contains a space and a
    // non-ASCII character.
    home_ = fs::temp_directory_path() / ("dca 家 " + std::to_string(seed()));
    fs::create_directory(home_);
  }
  ~XdgKeptAdjustmentTest() override {
    std::error_code ignored;
    // This overload reports an error instead of throwing; an exception leaving a destructor would
    // end the whole test program.
    fs::remove_all(home_, ignored);
  }

  std::vector<RampToKeep> Ramps(const std::vector<std::string>& names) const {
    std::vector<RampToKeep> ramps;
    for (const std::string& name : names) {
      ramps.push_back({name, "ramp of " + name});
    }
    return ramps;
  }

  fs::path home_;
  PosixProgramFiles files_;
  PosixFileWriter writer_;
  // Declared after `files_` and `writer_`, because members are built in declaration order and this
  // one is given both.
  XdgKeptAdjustment kept_{files_, writer_};
};

TEST_F(XdgKeptAdjustmentTest, KeepingReplacesTheSetAndForgettingLeavesTheUsersOwnFiles) {
  const ScopedVariable config("XDG_CONFIG_HOME", (home_ / "配置").string());
  const fs::path folder = home_ / "配置" / "display-colour-adjuster";
  ASSERT_TRUE(kept_.Keep(Ramps({"HDMI-1", "DP-1", "\\\\.\\DISPLAY1"})).has_value());
  // A backslash is hex 5C and a dot 2E, so \\.\DISPLAY1 becomes %5C%5C%2E%5CDISPLAY1, while
  // hyphens stay as they are. '%' sorts before the letters.
  EXPECT_EQ(Names(folder),
            (std::vector<std::string>{"%5C%5C%2E%5CDISPLAY1.ms", "DP-1.ms", "HDMI-1.ms"}));
  EXPECT_EQ(ReadAll(folder / "DP-1.ms"), "ramp of DP-1");

  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // next Keep.
  std::ofstream(folder / "notes.txt") << "the user's own";
  fs::create_directory(folder / "HDMI-2.ms");  // a folder of the user's, though named like ours
  ASSERT_TRUE(kept_.Keep(Ramps({"DP-1"})).has_value());
  EXPECT_EQ(Names(folder), (std::vector<std::string>{"DP-1.ms", "HDMI-2.ms", "notes.txt"}));
  const auto read = kept_.Kept(100);
  ASSERT_TRUE(read.has_value());
  // The folder HDMI-2.ms has the right ending but is no file, so DP-1 is the one entry read back.
  EXPECT_EQ(*read, (std::vector<KeptRampFile>{
                       {"DP-1", FileContents{FileReadStatus::Read, "ramp of DP-1", true}}}));

  ASSERT_TRUE(kept_.RegisterAtLogin(std::vector<std::string>{"--apply-kept"}).has_value());
  EXPECT_TRUE(fs::exists(home_ / "配置" / "autostart" / "display-colour-adjuster.desktop"));
  // The login entry lies beside the ramp folder, not in it, so forgetting has two places to clear.
  ASSERT_TRUE(kept_.Forget().has_value());
  EXPECT_EQ(Names(folder), (std::vector<std::string>{"HDMI-2.ms", "notes.txt"}));
  EXPECT_FALSE(fs::exists(home_ / "配置" / "autostart" / "display-colour-adjuster.desktop"));
  EXPECT_TRUE(kept_.Forget().has_value()) << "nothing left to forget is no failure";
}

// As the XDG base directory rules say: a relative XDG_CONFIG_HOME is ignored.
TEST_F(XdgKeptAdjustmentTest, WithoutAnAbsoluteConfigHomeTheHomesConfigFolder) {
  const ScopedVariable home("HOME", home_.string());
  for (const std::optional<std::string>& config :
       {std::optional<std::string>{}, std::optional<std::string>{"relative/config"},
        std::optional<std::string>{""}}) {
    const ScopedVariable variable("XDG_CONFIG_HOME", config);
    ASSERT_TRUE(kept_.Keep(Ramps({"HDMI-1"})).has_value());
    EXPECT_TRUE(fs::exists(home_ / ".config" / "display-colour-adjuster" / "HDMI-1.ms"));
    const auto read = kept_.Kept(100);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->size(), 1U);
    ASSERT_TRUE(kept_.Forget().has_value());
    // With nothing of the user's inside, the folder itself goes too, so the next round's Keep has
    // to make it again.
    EXPECT_FALSE(fs::exists(home_ / ".config" / "display-colour-adjuster"));
  }
}

TEST_F(XdgKeptAdjustmentTest, NothingKeptIsNoFailure) {
  const ScopedVariable config("XDG_CONFIG_HOME", (home_ / "无").string());
  const auto read = kept_.Kept(100);
  ASSERT_TRUE(read.has_value());
  EXPECT_TRUE(read->empty());
  // Reading must not create the folder it looks for.
  EXPECT_FALSE(fs::exists(home_ / "无"));
}

TEST_F(XdgKeptAdjustmentTest, AFolderThatCannotBeMadeSaysWhich) {
  std::ofstream(home_ / "文件") << "a file where the folder should be";
  const ScopedVariable config("XDG_CONFIG_HOME", (home_ / "文件").string());
  const auto kept = kept_.Keep(Ramps({"HDMI-1"}));
  ASSERT_FALSE(kept.has_value());
  // The path's parent is a regular file, so mkdir fails with ENOTDIR; the error gives the call,
  // the full path and the system's text.
  EXPECT_EQ(kept.error().Text(),
            "mkdir " + (home_ / "文件" / "display-colour-adjuster").string() + ": Not a directory");
}

}  // namespace
}  // namespace dca::posix
