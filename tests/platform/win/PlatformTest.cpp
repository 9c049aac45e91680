// The Windows services against Wine's real files, shell, message boxes and process.
#include <windows.h>
// After windows.h, which it needs.
#include <objbase.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/RampFileLoad.hpp"
#include "core/RampFile.hpp"
#include "platform/win/WideText.hpp"
#include "platform/win/WinHandles.hpp"
#include "platform/win/WinLog.hpp"
#include "platform/win/WinMessageBox.hpp"
#include "platform/win/WinProgramFiles.hpp"
#include "platform/win/WinShell.hpp"
#include "tests/platform/win/WinTestSupport.hpp"
#include "tests/support/ExpectedRamp.hpp"

namespace dca::wintest {
namespace {

namespace fs = std::filesystem;

// Drives the services with real files, windows, COM threads, pipes and child processes, and
// compares what they report with what the test itself set up or read back. Where the view has to
// come from outside, a test starts the probe program and judges it by its exit code and by the
// file it writes or leaves unwritten. The file tests work inside a ScratchDirectory declared
// before any handle or deeper directory, so that it is destroyed last, once nothing in it is held
// open. The ramp tests write kFileRamp as text, have LoadRampFile read it, in this process or in
// the probe, and compare the words. The tables of cases feed the parameterised suites, one test
// for each row.
const fs::path kProbeName = L"dca_platform_probe.exe";

// Both conversions hand over the native wide text, so Chinese file names never pass through a
// narrow code page.
FilePath PathOf(const fs::path& path) {
  return FilePath(path.native());
}

fs::path StdPath(const FilePath& path) {
  return fs::path(path.Native());
}

// A directory of its own under the temporary directory, removed afterwards.
class ScratchDirectory {
 public:
  // The name is fixed, not unique: two live objects with the same name would share a directory,
  // and the later one would empty it under the earlier.
  explicit ScratchDirectory(const std::wstring& name)
      : path_(fs::temp_directory_path() / (L"dca-" + name)) {
    std::error_code ignored;
    // A run that was cut off leaves its directory behind. An old probe there would make copy_file
    // fail, and an old marker file would let the shell test pass without anything having started.
    fs::remove_all(path_, ignored);
    fs::create_directories(path_);
  }
  // A copy would remove the directory while the other object still used it.
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  ~ScratchDirectory() {
    std::error_code ignored;
    // Windows does not delete a file marked read-only, and the presence test leaves such files, so
    // the attributes are cleared before the removal.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(path_, ignored)) {
      SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    fs::remove_all(path_, ignored);
  }
  [[nodiscard]] const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

TEST(WinMessageBox, ShowsAModalWarningWithOneButtonAndWaitsForIt) {
  const WindowHandle ownerWindow(
      CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                      nullptr, nullptr, GetModuleHandleW(nullptr), nullptr));
  const HWND owner = ownerWindow.get();
  ASSERT_NE(owner, nullptr);
  win::WinMessageBox boxes;
  {
    // ShowWarning comes back only when its box is closed, and this thread is stuck inside it until
    // then, so the closer has to be in place before the call.
    const MessageBoxCloser closer;
    boxes.ShowWarning(reinterpret_cast<NativeWindow>(owner), "提示",
                      "未找到配置文件，本次仅恢复到默认的状态！");
    ASSERT_EQ(closer.Seen().size(), 1u);
    const SeenMessageBox& seen = closer.Seen().front();
    EXPECT_EQ(seen.owner, owner);
    // A modal box disables its owner while it is up. This is the sign that the owner was really
    // passed on: a box without an owner would leave the window enabled.
    EXPECT_FALSE(seen.ownerWasEnabled);
    EXPECT_EQ(seen.title, L"提示");
    EXPECT_EQ(seen.text, L"未找到配置文件，本次仅恢复到默认的状态！");
    // With a null module LoadIconW returns the shared system icon, so the handles themselves can
    // be compared.
    EXPECT_EQ(seen.icon, LoadIconW(nullptr, IDI_EXCLAMATION));
    EXPECT_EQ(seen.buttons, 1);
  }
  EXPECT_NE(IsWindowEnabled(owner), FALSE) << "the owner is usable again once the box is closed";
}

TEST(WinShell, OpensWhatItIsGivenAndReportsSuccess) {
  const ScratchDirectory scratch(L"shell");
  const fs::path target = scratch.Path() / kProbeName;
  ASSERT_TRUE(fs::copy_file(ThisProgramDirectory() / kProbeName, target));

  win::WinShell shell;
  // The target is a program instead of a web page because a program can leave proof that it ran:
  // started without arguments, the probe writes shell-opened.txt into its own folder.
  EXPECT_TRUE(shell.OpenWebAddress(0, target.string()));
  const fs::path marker = scratch.Path() / L"shell-opened.txt";
  // The shell reports success before the program has done its work, so the marker is polled for,
  // 200 times 50 ms or about 10 seconds at most. If it never comes, the read below yields an empty
  // string and the test fails instead of hanging.
  for (int i = 0; i < 200 && !fs::exists(marker); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(ReadBinaryFile(marker).value_or(""), "opened");
}

TEST(WinShell, ReportsWhatCannotBeOpened) {
  const ScratchDirectory scratch(L"shell-missing");
  win::WinShell shell;
  // The folder exists and is empty, so the missing file is the only reason for the refusal.
  EXPECT_FALSE(shell.OpenWebAddress(0, (scratch.Path() / L"nothing-here.exe").string()));
}

// Each case on a thread of its own, whose COM state nothing else touches.
TEST(ComApartment, MakesTheThreadASingleThreadedApartmentUntilItsScopeEnds) {
  std::thread([] {
    {
      const win::ComApartment apartment;
      EXPECT_TRUE(apartment.Ready());
      // COM refuses a second model on a thread that already has one, which shows that the
      // apartment is single-threaded. A refused call adds nothing to the count and so needs no
      // CoUninitialize.
      EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    }
    // Uninitialised again, so the thread may now take the other model.
    const HRESULT after = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // S_OK means that this was the thread's first initialisation. Had the apartment left its own
    // behind, the answer would be RPC_E_CHANGED_MODE again.
    EXPECT_EQ(after, S_OK);
    if (SUCCEEDED(after)) {
      CoUninitialize();
    }
  }).join();
}

TEST(ComApartment, ReportsAThreadInAnotherApartmentAndLeavesItThere) {
  std::thread([] {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    {
      const win::ComApartment apartment;
      EXPECT_FALSE(apartment.Ready());
    }
    // Still initialised once: the failed apartment uninitialised nothing.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
    // S_FALSE also counts as an initialisation, so two calls are needed to balance the two that
    // succeeded.
    CoUninitialize();
    CoUninitialize();
  }).join();
}

// One answer of the probe, taken apart. The third part is kept as raw text beside the parsed ramp,
// so that a failing test can show what the probe said instead.
struct Where {
  fs::path directory;
  bool rampFilePresent = false;
  std::string read;               // what the probe reported of LoadRampFile
  std::optional<GammaRamp> ramp;  // the ramp it read, when it read one
};

// The 768 words of the probe's report, or nullopt for an error.
std::optional<GammaRamp> RampOfReport(const std::string& read) {
  std::istringstream words(read);
  GammaRamp ramp;
  for (std::int16_t& word : ramp.words) {
    int value = 0;
    // A report such as "error 2" stops here at the first word, since "error" is no number. A list
    // with fewer than 768 words stops here too, so a partly filled ramp is never returned.
    if (!(words >> value)) {
      return std::nullopt;
    }
    word = static_cast<std::int16_t>(value);
  }
  return ramp;
}

// Copies the probe into `directory` and asks it where it is.
std::optional<Where> AskProbeIn(const fs::path& directory) {
  const fs::path probe = directory / kProbeName;
  std::error_code error;
  // The same folder is asked twice in one test, so the second copy has to replace the first.
  fs::copy_file(ThisProgramDirectory() / kProbeName, probe, fs::copy_options::overwrite_existing,
                error);
  EXPECT_FALSE(error) << error.message();
  const fs::path answer = fs::temp_directory_path() / L"dca-probe-answer.txt";
  // Without this, an answer left by an earlier run could be taken for this one if the probe wrote
  // nothing.
  fs::remove(answer, error);
  const std::optional<DWORD> exitCode = RunProgram(probe, {L"where", answer.wstring()});
  // The probe ends with 0 only after writing its answer; it returns 3 when it finds no directory
  // of its own and 1 when the write fails.
  EXPECT_EQ(exitCode, std::optional<DWORD>(0));
  const std::optional<std::string> text = ReadBinaryFile(answer);
  fs::remove(answer, error);
  if (!text) {
    return std::nullopt;
  }
  const std::size_t first = text->find('\n');
  // With no first line break the search starts at npos and finds nothing, so the one check of
  // `second` covers both. For "C:\a", "1" and "error 2" on three lines, first is 4 and second is
  // 6: the directory is the first 4 bytes, the flag is the one byte at 5, and the report starts at
  // 7.
  const std::size_t second = text->find('\n', first == std::string::npos ? first : first + 1);
  if (second == std::string::npos) {
    return std::nullopt;
  }
  const std::string read = text->substr(second + 1);
  return Where{fs::path(win::Utf8ToWide(text->substr(0, first))),
               text->substr(first + 1, second - first - 1) == "1", read, RampOfReport(read)};
}

// A ramp unlike the identity, with words of both signs.
const GammaRamp kFileRamp = CurveRamp(0.9, 0.8, 0.85, 0.7);

class ProgramDirectoryTest : public ::testing::TestWithParam<const wchar_t*> {};

TEST_P(ProgramDirectoryTest, IsTheExecutablesFolderAndReadsTheRampFileThere) {
  const ScratchDirectory scratch(GetParam());
  const fs::path folder = scratch.Path() / L"程序 所在";
  fs::create_directories(folder);

  // Asked first without a ramp file and then with one in the same folder, so the second answer can
  // only come from the file written in between.
  std::optional<Where> where = AskProbeIn(folder);
  ASSERT_TRUE(where.has_value());
  EXPECT_EQ(where->directory, folder);
  EXPECT_FALSE(where->rampFilePresent);
  EXPECT_EQ(where->read, "error " + std::to_string(static_cast<int>(RampFileProblem::CannotOpen)));

  ASSERT_TRUE(WriteBinaryFile(folder / L"mc.ms", test::RampFileText(kFileRamp)));
  where = AskProbeIn(folder);
  ASSERT_TRUE(where.has_value());
  EXPECT_TRUE(where->rampFilePresent);
  ASSERT_TRUE(where->ramp.has_value()) << where->read;
  EXPECT_EQ(RampDifferences(*where->ramp, kFileRamp), "");
}

INSTANTIATE_TEST_SUITE_P(Folders, ProgramDirectoryTest,
                         ::testing::Values(L"plain", L"显示器 颜色", L"with spaces"),
                         [](const auto& testInfo) {
                           // Test names may hold only ASCII letters, digits and underscores, which
                           // rules out the folder names themselves.
                           return "Folder" + std::to_string(testInfo.index);
                         });

// Directories one inside the other under `top` until the deepest is longer than `length`, made
// and removed (with a ramp file in the deepest) in the \\?\ form, which takes any length.
class DeepDirectory {
 public:
  // The length is counted without the prefix. Each level adds 44 characters, 43 and a separator,
  // so a top of 30 characters and a length of 280 need six levels: five reach 250, the sixth 294.
  // When a level cannot be made, Deepest() names a directory that does not exist, so check Error()
  // first.
  DeepDirectory(const fs::path& top, std::size_t length) : deepest_(top) {
    while (deepest_.native().size() <= length) {
      deepest_ /= L"很长的 目录 0123456789abcdefghijklmnopqrstuvwxyz";
      // Without the prefix CreateDirectoryW refuses long paths. It also makes only the last part
      // of a path, hence one call for each level.
      const std::wstring longForm = L"\\\\?\\" + deepest_.native();
      if (CreateDirectoryW(longForm.c_str(), nullptr) == FALSE) {
        error_ = GetLastError();
        return;
      }
      levels_.push_back(longForm);
    }
  }
  DeepDirectory(const DeepDirectory&) = delete;
  DeepDirectory& operator=(const DeepDirectory&) = delete;
  ~DeepDirectory() {
    // RemoveDirectoryW takes only an empty directory, so the levels go from the deepest up.
    // Deleting mc.ms simply fails on the levels that have none.
    for (auto level = levels_.rbegin(); level != levels_.rend(); ++level) {
      DeleteFileW((*level + L"\\mc.ms").c_str());
      RemoveDirectoryW(level->c_str());
    }
  }
  [[nodiscard]] DWORD Error() const { return error_; }
  [[nodiscard]] const fs::path& Deepest() const { return deepest_; }

 private:
  fs::path deepest_;
  std::vector<std::wstring> levels_;
  DWORD error_ = ERROR_SUCCESS;
};

// Wine starts no program from a path this long, so no probe can report its own directory there:
// the directory goes the way that ExecutableDirectory passes it on, through LongPathForm to the
// ramp file's path.
TEST(ProgramDirectory, BeyondMaxPathTheLongFormFindsAndReadsTheRampFile) {
  const ScratchDirectory scratch(L"long");
  // Declared after the scratch directory and so destroyed before it: the long levels are gone by
  // the time the plain-path removal runs.
  const DeepDirectory deep(scratch.Path(), MAX_PATH + 20);
  ASSERT_EQ(deep.Error(), static_cast<DWORD>(ERROR_SUCCESS));
  const FilePath directory = win::LongPathForm(PathOf(deep.Deepest()));
  EXPECT_EQ(directory.Native(), L"\\\\?\\" + deep.Deepest().native());
  const FilePath rampFile = RampFilePath(directory);
  ASSERT_TRUE(WriteBinaryFile(StdPath(rampFile), test::RampFileText(kFileRamp)));

  win::WinProgramFiles files;
  EXPECT_TRUE(files.RampFileExists(rampFile));
  const std::expected<GammaRamp, RampFileError> ramp = LoadRampFile(files, rampFile);
  ASSERT_TRUE(ramp.has_value()) << "problem " << static_cast<int>(ramp.error().problem);
  EXPECT_EQ(RampDifferences(*ramp, kFileRamp), "");
}

struct LongFormCase {
  const char* name;
  std::wstring directory;
  std::wstring longForm;
};

// The length puts the cases on both sides of the limit: "C:\y" and the tail make 254 characters,
// and with \mc.ms 260, one more than fits. It must stay above the table, which is initialised from
// it in order of definition.
const std::wstring kLongTail(250, L'x');

// A share loses its two leading backslashes to the UNC form, and slashes are turned because
// Windows does not translate them after the prefix. Relative and drive-relative paths stay as they
// are, since a prefixed path is not resolved against a current directory.
const LongFormCase kLongFormCases[] = {
    {"ShortDrivePath", L"C:\\程序", L"C:\\程序"},
    // 253 characters and \mc.ms make 259, the longest path that MAX_PATH holds.
    {"LongestShortPath", L"C:\\" + kLongTail, L"C:\\" + kLongTail},
    {"DrivePathAtMaxPath", L"C:\\y" + kLongTail, L"\\\\?\\C:\\y" + kLongTail},
    {"SharePath", L"\\\\server\\share\\" + kLongTail, L"\\\\?\\UNC\\server\\share\\" + kLongTail},
    {"AlreadyLongForm", L"\\\\?\\C:\\" + kLongTail, L"\\\\?\\C:\\" + kLongTail},
    {"ForwardSlashes", L"C:/y/" + kLongTail, L"\\\\?\\C:\\y\\" + kLongTail},
    {"RelativePath", L"dir\\" + kLongTail, L"dir\\" + kLongTail},
    {"DriveRelativePath", L"C:y" + kLongTail, L"C:y" + kLongTail},
};

class LongPathFormTest : public ::testing::TestWithParam<LongFormCase> {};

TEST_P(LongPathFormTest, PrefixesOnlyAbsolutePathsThatReachMaxPath) {
  EXPECT_EQ(win::LongPathForm(FilePath(GetParam().directory)).Native(), GetParam().longForm);
}

INSTANTIATE_TEST_SUITE_P(Paths, LongPathFormTest, ::testing::ValuesIn(kLongFormCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// What is put at the ramp file's path, and whether RampFileExists should then find it.
struct PresenceCase {
  const char* name;
  DWORD attributes;  // 0: no file at all
  bool directory;
  bool present;
};

// Either the hidden or the system attribute is enough to make a file count as absent; read-only
// and archive make no difference.
const PresenceCase kPresenceCases[] = {
    {"OrdinaryFile", FILE_ATTRIBUTE_NORMAL, false, true},
    {"ReadOnlyFile", FILE_ATTRIBUTE_READONLY, false, true},
    {"ArchivedFile", FILE_ATTRIBUTE_ARCHIVE, false, true},
    {"HiddenFile", FILE_ATTRIBUTE_HIDDEN, false, false},
    {"SystemFile", FILE_ATTRIBUTE_SYSTEM, false, false},
    {"HiddenSystemFile", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, false, false},
    {"Directory", FILE_ATTRIBUTE_DIRECTORY, true, false},
    {"NoFile", 0, false, false},
};

class RampFilePresenceTest : public ::testing::TestWithParam<PresenceCase> {};

TEST_P(RampFilePresenceTest, MatchesOrdinaryFilesOnly) {
  const PresenceCase& presence = GetParam();
  const ScratchDirectory scratch(L"presence");
  const FilePath path = RampFilePath(PathOf(scratch.Path()));
  // Tested first, because the directory row has attributes other than 0 as well and would
  // otherwise be written as a file.
  if (presence.directory) {
    ASSERT_TRUE(fs::create_directory(StdPath(path)));
  } else if (presence.attributes != 0) {
    ASSERT_TRUE(WriteBinaryFile(StdPath(path), "0"));
    // Set only after the content is written, since a read-only file could no longer be opened for
    // writing.
    ASSERT_NE(SetFileAttributesW(path.CStr(), presence.attributes), FALSE);
  }
  win::WinProgramFiles files;
  EXPECT_EQ(files.RampFileExists(path), presence.present);
  // Reading does not judge the kind of file: only a directory, or no file, does not open.
  const FileContents contents = files.ReadFile(path, 16);
  if (presence.directory) {
    EXPECT_EQ(contents, (FileContents{FileReadStatus::IsFolder, "", false}));
  } else if (presence.attributes == 0) {
    EXPECT_EQ(contents, (FileContents{FileReadStatus::NotFound, "", false}));
  } else {
    // Hidden and system files end up here too: RampFileExists denies them, yet ReadFile returns
    // their one byte, and true because it is below the limit of 16.
    EXPECT_EQ(contents, (FileContents{FileReadStatus::Read, "0", true}));
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, RampFilePresenceTest, ::testing::ValuesIn(kPresenceCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// What the reader hands over, judged by the test's own reading of the same file.
TEST(WinProgramFiles, ReadFileGivesTheFirstBytesAndSaysWhetherThatWasAll) {
  constexpr std::size_t kLimit = 100;
  const ScratchDirectory scratch(L"读取 文件");
  const struct {
    const wchar_t* name;
    std::string bytes;
  } cases[] = {
      {L"empty", ""},
      {L"短 文件.ms", "0,1,2\r\n"},
      {L"with NUL bytes", std::string("a\0b\0", 4)},
      {L"at the limit", std::string(kLimit, 'y')},
      {L"one past the limit", std::string(kLimit + 1, 'z')},
      {L"far past the limit", std::string(3 << 20, 'w')},
  };
  win::WinProgramFiles files;
  for (const auto& c : cases) {
    const fs::path path = scratch.Path() / c.name;
    ASSERT_TRUE(WriteBinaryFile(path, c.bytes));
    const std::optional<std::string> written = ReadBinaryFile(path);
    ASSERT_TRUE(written.has_value());
    // A file of exactly 100 bytes is whole; one of 101 gives its first 100 bytes and false.
    const bool whole = written->size() <= kLimit;
    EXPECT_EQ(files.ReadFile(PathOf(path), kLimit),
              (FileContents{FileReadStatus::Read, written->substr(0, kLimit), whole}))
        << win::WideToUtf8(c.name);
  }
  // A file held open by a writer, as an editor may, is still read.
  const fs::path held = scratch.Path() / L"held";
  ASSERT_TRUE(WriteBinaryFile(held, "1,2,3"));
  // The writer lets others read, but the open succeeds only if the reader in turn accepts a file
  // that is open for writing.
  const win::KernelHandle writer(CreateFileW(held.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_NE(writer.get(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(files.ReadFile(PathOf(held), kLimit),
            (FileContents{FileReadStatus::Read, "1,2,3", true}));
}

// Wine shows the Unix file system as Z:, and /proc/sys/vm/drop_caches may be written but not read
// even by root, whom Wine runs as here: the one file that reports ERROR_ACCESS_DENIED.
const wchar_t* const kUnreadableFile = L"Z:\\proc\\sys\\vm\\drop_caches";

TEST(WinProgramFiles, AFileThatDoesNotOpenSaysWhy) {
  const ScratchDirectory scratch(L"不能 打开");
  const fs::path file = scratch.Path() / L"文件.ms";
  ASSERT_TRUE(WriteBinaryFile(file, "1,2,3"));
  ASSERT_TRUE(fs::create_directory(scratch.Path() / L"文件夹"));
  const fs::path held = scratch.Path() / L"held";
  ASSERT_TRUE(WriteBinaryFile(held, "1,2,3"));
  // A writer that shares the file with no one.
  const win::KernelHandle writer(CreateFileW(held.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                             FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_NE(writer.get(), INVALID_HANDLE_VALUE);
  // Confirms that the special file is there, so that a refusal below cannot be mistaken for a
  // missing drive.
  ASSERT_NE(GetFileAttributesW(kUnreadableFile), INVALID_FILE_ATTRIBUTES)
      << "not under Wine on Linux";
  // A missing file, a missing folder and a file used as a folder all count as NotFound. The
  // sharing violation on the held file is CannotOpen, kept apart from a denied permission.
  const struct {
    fs::path path;
    FileReadStatus status;
  } cases[] = {
      {scratch.Path() / L"无.ms", FileReadStatus::NotFound},
      {scratch.Path() / L"无" / L"x.ms", FileReadStatus::NotFound},
      {file / L"x.ms", FileReadStatus::NotFound},
      {scratch.Path() / L"文件夹", FileReadStatus::IsFolder},
      {kUnreadableFile, FileReadStatus::NotAllowed},
      {held, FileReadStatus::CannotOpen},
  };
  win::WinProgramFiles files;
  for (const auto& c : cases) {
    EXPECT_EQ(files.ReadFile(PathOf(c.path), 16), (FileContents{c.status, "", false}))
        << win::WideToUtf8(c.path.wstring());
  }
}

// The window's log on a standard error that whoever started the program redirected: each line
// whole, after the program's name, as UTF-8.
TEST(WinLog, WritesEachLineToTheStandardErrorItWasGiven) {
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  // The test writes everything before it reads, on one thread, so the pipe asks for room for 65536
  // bytes; a write into a full pipe would wait for a reader that never comes.
  ASSERT_NE(CreatePipe(&readEnd, &writeEnd, nullptr, 1 << 16), FALSE);
  const win::KernelHandle reader(readEnd);
  win::KernelHandle writer(writeEnd);
  const HANDLE before = GetStdHandle(STD_ERROR_HANDLE);
  // Redirected before the log is made, so the log finds the pipe whether it looks up the handle at
  // construction or at each write.
  ASSERT_NE(SetStdHandle(STD_ERROR_HANDLE, writer.get()), FALSE);
  {
    win::WinLog log("显示器：");
    log.Write("SetDeviceGammaRamp \\\\.\\DISPLAY1: 拒绝");
    log.Write("second");
  }
  // Put back before the pipe is closed, so that standard error never names a closed handle.
  SetStdHandle(STD_ERROR_HANDLE, before);
  // ReadFile reports the end of a pipe only when its last write end is closed; with this one open
  // the loop below would wait for ever.
  writer.reset();
  std::string text;
  std::array<char, 256> buffer{};
  DWORD got = 0;
  while (ReadFile(reader.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) !=
             FALSE &&
         got > 0) {
    text.append(buffer.data(), got);
  }
  EXPECT_EQ(text, "显示器：SetDeviceGammaRamp \\\\.\\DISPLAY1: 拒绝\n显示器：second\n");
}

TEST(WinProcess, EndsTheProgramAtOnceWithNothingRunAfterIt) {
  const ScratchDirectory scratch(L"end");
  const fs::path after = scratch.Path() / L"after-end.txt";
  // Had EndProcess returned, the probe would have written the file and exited with 4, so code 0
  // and the missing file together show that nothing ran after it.
  const std::optional<DWORD> exitCode =
      RunProgram(ThisProgramDirectory() / kProbeName, {L"end", after.wstring()});
  EXPECT_EQ(exitCode, std::optional<DWORD>(0));
  EXPECT_FALSE(fs::exists(after));
}

}  // namespace
}  // namespace dca::wintest
