/*
 * Checks, against real files in a scratch directory, how the program finds its own directory,
 * tests for a ramp file and reads one up to a byte limit. The lower tests look at ReadFile's
 * answer itself: a status, the first bytes, and whether they were the whole file. The upper ones
 * go through LoadRampFile, which turns that answer into a ramp or into an error with a position.
 * Links, pipes, /proc files and a child process with fewer rights bring about the failures that
 * plain files cannot.
 */
#include "platform/linux/posix/PosixProgramFiles.hpp"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "app/RampFileLoad.hpp"
#include "core/RampFile.hpp"
#include "platform/linux/posix/FileDescriptor.hpp"

namespace dca::posix {
namespace {

namespace fs = std::filesystem;

// On Linux the native form is the path's own bytes, so names that are not ASCII go through
// unchanged.
FilePath PathOf(const fs::path& path) {
  return FilePath(path.native());
}

std::string Repeat(const std::string& piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) {
    text += piece;
  }
  return text;
}

// A fresh directory under the system's temporary directory, removed afterwards.
class ScratchDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, so it needs an array it can write to. Copying at most
    // 63 characters into the zeroed array keeps the terminating zero. A longer path would lose its
    // XXXXXX, and mkdtemp would then refuse it.
    std::array<char, 64> name{};
    const fs::path pattern = fs::temp_directory_path() / "dca-files-XXXXXX";
    pattern.string().copy(name.data(), name.size() - 1);
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    dir_ = name.data();
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Replaces a file of the same name. The name may lead into a subfolder, which has to exist
  // already.
  fs::path Write(const std::string& name, const std::string& bytes) const {
    const fs::path file = dir_ / name;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
    // Closed before the check, since an error may show up only when the buffered bytes are written
    // out.
    out.close();
    EXPECT_TRUE(out) << "cannot write " << file;
    return file;
  }

  fs::path dir_;
  PosixProgramFiles files_;
};

TEST_F(ScratchDirectory, ExecutableDirectoryIsTheDirectoryOfProcSelfExe) {
  std::array<char, 4096> target{};
  // readlink adds no terminating zero, so the text is built from the length it returns.
  const ssize_t length = readlink("/proc/self/exe", target.data(), target.size() - 1);
  ASSERT_GT(length, 0);
  const fs::path executable(std::string(target.data(), static_cast<std::size_t>(length)));

  const std::optional<FilePath> directory = files_.ExecutableDirectory();
  ASSERT_TRUE(directory.has_value());
  EXPECT_EQ(directory->Native(), executable.parent_path().native());
  EXPECT_TRUE(fs::is_regular_file(fs::path(directory->Native()) / executable.filename()));
}

TEST_F(ScratchDirectory, OnlyARegularFileCountsAsPresent) {
  std::ofstream(dir_ / "file") << "0,0,0\r\n";
  // Opening the stream is enough to create the file, which stays empty.
  std::ofstream(dir_ / "empty");
  fs::create_directory(dir_ / "directory");
  // Links are judged by what they lead to: one to a file counts, while one to a directory or to
  // nothing does not.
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
    EXPECT_EQ(files_.RampFileExists(PathOf(dir_ / c.name)), c.present) << c.name;
  }
}

TEST_F(ScratchDirectory, ARampFileInTheWorkingDirectoryIsNotTheProgramsOne) {
  std::ofstream(dir_ / std::string(kRampFileName)) << "0,0,0\r\n";
  const fs::path previous = fs::current_path();
  fs::current_path(dir_);
  const std::optional<FilePath> directory = files_.ExecutableDirectory();
  // The working directory belongs to the whole process, so it is put back before the first
  // assertion that could leave the test.
  fs::current_path(previous);
  ASSERT_TRUE(directory.has_value());
  const fs::path programDirectory(directory->Native());
  // The next two checks make sure the test can tell the directories apart: with a ramp file beside
  // the program, its presence would prove nothing.
  ASSERT_NE(programDirectory, dir_);
  ASSERT_FALSE(fs::exists(programDirectory / std::string(kRampFileName)));

  EXPECT_FALSE(files_.RampFileExists(RampFilePath(*directory)));
  EXPECT_EQ(RampFilePath(*directory).Native(),
            (programDirectory / std::string(kRampFileName)).native());
}

TEST_F(ScratchDirectory, RampFileProblemsLeaveTheRamp) {
  using P = RampFileProblem;
  const int limit = static_cast<int>(kMaxRampFileBytes);

  // 700 numbers, then spaces well past the limit.
  const std::string spaces = Repeat("0,", 700) + std::string(kMaxRampFileBytes, ' ');
  // 767 numbers, then a 768th whose digits run across the limit.
  const std::string prefix = Repeat("0,", 767);
  // The spaces fill up to 3 bytes before the limit, so 123 lies within it and 45 past it. A reader
  // that took what it had would accept 123 as the 768th number.
  const std::string cut =
      prefix + std::string(kMaxRampFileBytes - 3 - prefix.size(), ' ') + "12345\r\n";

  struct Case {
    const char* name;
    fs::path path;
    RampFileError error;
  };
  const Case cases[] = {
      {"missing file", dir_ / "absent.ms", {P::CannotOpen, 0, 0, 0}},
      {"directory", dir_, {P::CannotOpen, 0, 0, 0}},
      {"spaces beyond 1 MiB", Write("spaces.ms", spaces), {P::TooLarge, 1, limit + 1, 701}},
      {"last number cut at 1 MiB", Write("cut.ms", cut), {P::TooLarge, 1, limit + 1, 768}},
  };
  for (const auto& c : cases) {
    const std::expected<GammaRamp, RampFileError> ramp = LoadRampFile(files_, PathOf(c.path));
    ASSERT_FALSE(ramp.has_value()) << c.name;
    EXPECT_EQ(ramp.error(), c.error) << c.name;
  }
}

TEST_F(ScratchDirectory, ReadsARampFileThatEndsWithinTheLimit) {
  const std::string prefix = Repeat("0,", 767);
  // The other 767 words are left as a new GammaRamp has them, and must equal the zeros in the
  // text.
  GammaRamp expected;
  expected.words[767] = 12345;

  // The last number's final digit is the limit's last byte, and the file ends there.
  const std::string exact =
      prefix + std::string(kMaxRampFileBytes - 5 - prefix.size(), ' ') + "12345";
  ASSERT_EQ(exact.size(), kMaxRampFileBytes);
  // The last number ends a byte before the limit; a megabyte of other text follows.
  const std::string longer = prefix + std::string(kMaxRampFileBytes - 6 - prefix.size(), ' ') +
                             "12345\r\n" + std::string(kMaxRampFileBytes, 'z');

  for (const std::string* text : {&exact, &longer}) {
    EXPECT_EQ(LoadRampFile(files_, PathOf(Write("mc.ms", *text))), expected) << text->size();
  }
}

// What the reader hands over, judged by the standard library's own reading of the same file.
TEST_F(ScratchDirectory, ReadFileGivesTheFirstBytesAndSaysWhetherThatWasAll) {
  constexpr std::size_t kLimit = 100;
  fs::create_directory(dir_ / "directory");
  fs::create_symlink(dir_ / "directory", dir_ / "link-to-directory");
  fs::create_symlink(dir_ / "nowhere", dir_ / "dangling-link");
  const struct {
    const char* name;
    std::string bytes;  // written as file `name`
  } files[] = {
      {"empty", ""},
      {"short", "0,1,2\r\n"},
      {"with NUL bytes", std::string("a\0b\0", 4)},
      {"one below the limit", std::string(kLimit - 1, 'x')},
      {"at the limit", std::string(kLimit, 'y')},
      {"one past the limit", std::string(kLimit + 1, 'z')},
      {"far past the limit", Repeat("0123456789", 100000)},
  };
  for (const auto& f : files) {
    const fs::path path = Write(f.name, f.bytes);
    const FileContents contents = files_.ReadFile(PathOf(path), kLimit);
    // At exactly 100 bytes the file is whole; at 101 the same number of bytes comes back, but
    // marked as not all. The reader therefore has to find out whether anything follows the limit.
    const bool whole = f.bytes.size() <= kLimit;
    EXPECT_EQ(contents, (FileContents{FileReadStatus::Read, f.bytes.substr(0, kLimit), whole}))
        << f.name;
  }
}

TEST_F(ScratchDirectory, AFileThatDoesNotOpenSaysWhy) {
  Write("file", "0,0,0\r\n");
  fs::create_directory(dir_ / "directory");
  fs::create_symlink(dir_ / "directory", dir_ / "link-to-directory");
  fs::create_symlink(dir_ / "nowhere", dir_ / "dangling-link");
  // A link to itself can never be resolved. This is neither a missing file nor a folder, so it
  // gets the general status.
  fs::create_symlink(dir_ / "loop", dir_ / "loop");
  const struct {
    fs::path path;
    FileReadStatus status;
  } cases[] = {
      {dir_ / "missing", FileReadStatus::NotFound},
      {dir_ / "no folder" / "file", FileReadStatus::NotFound},
      {dir_ / "file" / "below a file", FileReadStatus::NotFound},
      {dir_ / "dangling-link", FileReadStatus::NotFound},
      {dir_ / "directory", FileReadStatus::IsFolder},
      {dir_ / "link-to-directory", FileReadStatus::IsFolder},
      {dir_ / "loop", FileReadStatus::CannotOpen},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(files_.ReadFile(PathOf(c.path), 100), (FileContents{c.status, "", false})) << c.path;
  }
}

// Root reads every file whatever its mode, so there the read is made by a child process that
// has become the unprivileged user nobody.
TEST_F(ScratchDirectory, AFileTheUserMayNotReadIsNotAllowed) {
  // mkdtemp makes a directory that only its owner may enter. Without this, nobody could not reach
  // even the readable file, and the two refusals would prove nothing.
  fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  const fs::path readable = Write("readable.ms", "1,2,3");
  fs::permissions(readable, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::others_read);
  const fs::path unreadable = Write("unreadable.ms", "1,2,3");
  fs::permissions(unreadable, fs::perms::none);
  fs::create_directory(dir_ / "closed");
  // Written before the folder is closed on the next line. Here it is the folder that bars the way,
  // not the file's own mode.
  const fs::path inClosed = Write("closed/inside.ms", "1,2,3");
  fs::permissions(dir_ / "closed", fs::perms::none);

  const auto statusOf = [this](const fs::path& path) {
    if (geteuid() != 0) {
      return files_.ReadFile(PathOf(path), 100).status;
    }
    const pid_t child = fork();
    if (child == 0) {
      constexpr uid_t kNobody = 65534;
      // The user is changed last: without root's rights the process could no longer change its
      // groups.
      if (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
          setresuid(kNobody, kNobody, kNobody) != 0) {
        _exit(100);
      }
      // The status travels back as the exit code, and 100 is kept for a child that could not
      // change its user. _exit skips the exit handlers and buffers copied from the parent, which
      // are the test program's to run.
      _exit(static_cast<int>(files_.ReadFile(PathOf(path), 100).status));
    }
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 100) << "could not become nobody";
    return static_cast<FileReadStatus>(WEXITSTATUS(status));
  };
  EXPECT_EQ(statusOf(readable), FileReadStatus::Read);
  EXPECT_EQ(statusOf(unreadable), FileReadStatus::NotAllowed);
  EXPECT_EQ(statusOf(inClosed), FileReadStatus::NotAllowed);
  // Opened again so that TearDown can empty and remove it when the tests do not run as root.
  fs::permissions(dir_ / "closed", fs::perms::owner_all);
  // Write-only for everyone, root included.
  EXPECT_EQ(files_.ReadFile(FilePath("/proc/sys/vm/drop_caches"), 100).status,
            FileReadStatus::NotAllowed);
}

TEST_F(ScratchDirectory, AFileThatReportsNoSizeIsStillReadToTheLimit) {
  // A pipe has no size to go by, so the reader's buffer has to grow while it reads.
  const fs::path fifo = dir_ / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // In turn: nothing at all, a whole file well below the limit, one cut off at the limit, and one
  // that ends exactly on it and so still counts as whole.
  const struct {
    std::size_t size;
    std::size_t limit;
  } cases[] = {{0, 100}, {10000, 1 << 20}, {70000, 50000}, {50000, 50000}};
  for (const auto& c : cases) {
    std::string bytes;
    for (std::size_t i = 0; i < c.size; ++i) {
      // Repeats the letters a to w. As 23 shares no factor with the usual buffer sizes, a block
      // lost or doubled while the buffer grows shifts the letters and is noticed.
      bytes += static_cast<char>('a' + i % 23);
    }
    // The reader stops after the limit; the writer then sees EPIPE, its SIGPIPE blocked.
    std::thread writer([&] {
      sigset_t pipeSignal;
      sigemptyset(&pipeSignal);
      sigaddset(&pipeSignal, SIGPIPE);
      // Blocks the signal in this thread only. Left unblocked, SIGPIPE would end the whole test
      // program when the reader closes early.
      pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
      const posix::FileDescriptor fd(open(fifo.c_str(), O_WRONLY | O_CLOEXEC));
      for (std::size_t done = 0; fd && done < bytes.size();) {
        // A write may take fewer bytes than it was given, so the loop goes on from what was taken.
        const ssize_t count = write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (count <= 0) {
          break;
        }
        done += static_cast<std::size_t>(count);
      }
    });
    const FileContents contents = files_.ReadFile(PathOf(fifo), c.limit);
    // Joined before `bytes` goes out of scope, as the thread reads it by reference, and before the
    // next case uses the same pipe.
    writer.join();
    EXPECT_EQ(contents,
              (FileContents{FileReadStatus::Read, bytes.substr(0, c.limit), c.size <= c.limit}))
        << c.size << " bytes, limit " << c.limit;
  }
}

TEST_F(ScratchDirectory, AFileThatOpensButCannotBeReadIsReportedSo) {
  // The process's own memory opens for reading, but nothing is mapped at its first page.
  const FileContents contents = files_.ReadFile(FilePath("/proc/self/mem"), 16);
  EXPECT_EQ(contents, (FileContents{FileReadStatus::CannotRead, "", false}));
  // The loader keeps the difference between a file that does not open and one that fails while
  // being read.
  const std::expected<GammaRamp, RampFileError> ramp =
      LoadRampFile(files_, FilePath("/proc/self/mem"));
  ASSERT_FALSE(ramp.has_value());
  EXPECT_EQ(ramp.error(), (RampFileError{RampFileProblem::CannotRead, 0, 0, 0}));
}

TEST_F(ScratchDirectory, AFileInAFolderWithChineseAndSpacesInItsNameIsRead) {
  const fs::path folder = dir_ / "显示器 颜色";
  fs::create_directory(folder);
  GammaRamp expected;
  for (std::size_t i = 0; i < expected.words.size(); ++i) {
    // Spreads the words over the signed range with no two alike: word 0 is -32768, word 385 is -43
    // and word 767 is 32427.
    expected.words[i] = static_cast<std::int16_t>(i * 85 - 32768);
  }
  std::string text;
  for (std::size_t level = 0; level < 256; ++level) {
    for (std::size_t c = 0; c < 3; ++c) {
      // The ramp keeps its channels one after the other, 256 words each, while a line of the file
      // has one level of all three. Level 0 takes words 0, 256 and 512, which gives
      // "-32768,-11008,10752".
      text += std::to_string(expected.words[256 * c + level]) + (c < 2 ? "," : "\r\n");
    }
  }
  // The temporary stream closes at the end of the statement, so the file is complete before it is
  // looked for and loaded.
  std::ofstream(folder / "mc.ms", std::ios::binary) << text;
  EXPECT_TRUE(files_.RampFileExists(RampFilePath(PathOf(folder))));
  EXPECT_EQ(LoadRampFile(files_, RampFilePath(PathOf(folder))), expected);
}

}  // namespace
}  // namespace dca::posix
