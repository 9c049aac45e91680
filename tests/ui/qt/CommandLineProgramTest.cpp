// The program's command line as scripts and the session use it: a process of its own on the
// private X server, its ramps read back through the tests' own XRandR code. The shared table runs
// through the driver below; what only Linux has (another user's view of files, the loader's list)
// is tested after it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/RampFile.hpp"
#include "tests/support/ExpectedRamp.hpp"
#include "tests/support/commandline/ProgramDriver.hpp"
#include "tests/support/program/ProcessRun.hpp"
#include "tests/support/x11/ServerGamma.hpp"

namespace dca::commandline {
namespace {

namespace fs = std::filesystem;
using xtest::ServerWords;

// Messages are compared whole, so the full-width colon (not an ASCII ":") and the missing space
// after it are part of what the tests check.
const std::string kPrefix = "display-colour-adjuster：";

// Binary mode keeps the CR LF pairs of a ramp file as they are. A file that does not open reads as
// an empty string, so a missing file shows up as a failed comparison in the caller.
std::string ReadAll(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << bytes;
  EXPECT_TRUE(file.good()) << path;
}

GammaRamp FromServerWords(const ServerWords& words) {
  GammaRamp ramp;
  for (std::size_t i = 0; i < words.size(); ++i) {
    ramp.words[i] = static_cast<std::int16_t>(words[i]);
  }
  return ramp;
}

fs::path FreshFolder(const std::string& stem) {
  std::random_device seed;
  const fs::path folder = fs::temp_directory_path() / (stem + " " + std::to_string(seed()));
  EXPECT_TRUE(fs::create_directory(folder)) << folder;
  return folder;
}

// An XDG desktop entry's value as a string: "\s", "\n", "\t", "\r" and "\\" undone.
std::string UnescapedValue(std::string_view value) {
  std::string text;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      text += value[i];
      continue;
    }
    const char next = value[++i];
    text += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
  }
  return text;
}

// The Exec value split into arguments as freedesktop.org's desktop entry format says: double quotes
// around an argument with reserved characters, "\" before '"', '`', '$' and '\' in them, "%%" for
// a "%"; any other field code fails the test.
std::vector<std::string> SplitExec(std::string_view exec) {
  std::vector<std::string> arguments;
  std::string current;
  bool inArgument = false;
  bool quoted = false;
  for (std::size_t i = 0; i < exec.size(); ++i) {
    const char c = exec[i];
    if (quoted && c == '\\' && i + 1 < exec.size()) {
      current += exec[++i];
    } else if (c == '"') {
      quoted = !quoted;
      inArgument = true;
    } else if (c == '%') {
      EXPECT_TRUE(i + 1 < exec.size() && exec[i + 1] == '%') << "a field code in " << exec;
      current += '%';
      ++i;
      inArgument = true;
    } else if (!quoted && c == ' ') {
      if (inArgument) {
        arguments.push_back(current);
      }
      current.clear();
      inArgument = false;
    } else {
      current += c;
      inArgument = true;
    }
  }
  EXPECT_FALSE(quoted) << "an open quote in " << exec;
  if (inArgument) {
    arguments.push_back(current);
  }
  return arguments;
}

// The program on the tests' X server: a copy in a folder with spaces and Chinese characters, its
// configuration folder (XDG_CONFIG_HOME) one of the test's own.
class LinuxProgramDriver final : public ProgramDriver {
 public:
  LinuxProgramDriver()
      // The log-in entry names the program by a path with every character its quoting must
      // get right.
      : folder_(FreshFolder("dca 命令行 \"$HOME\" 100% `x` \\")),
        config_(FreshFolder("dca 配置 目录")) {
    program_ = folder_ / "display-colour-adjuster";
    fs::copy_file(DCA_PROGRAM, program_);
    // The program and the log-in entry it registers find the test's folder.
    setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
    for (const unsigned long crtc : server_.DrivingCrtcs()) {
      for (const std::string& name : server_.OutputNames()) {
        if (server_.CrtcOf(name) == crtc) {
          const bool primary = crtc == server_.PrimaryCrtc();
          const Listed listed{{name, primary, server_.GammaSize(crtc)}, crtc};
          listed_.insert(primary ? listed_.begin() : listed_.end(), listed);
        }
      }
    }
    for (const Listed& output : listed_) {
      // Bit for bit needs the server's table at the ramp's own size.
      EXPECT_EQ(output.info.gammaSize, 256) << output.info.name;
    }
  }
  ~LinuxProgramDriver() override {
    server_.ResetToIdentity();
    unsetenv("XDG_CONFIG_HOME");
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
    fs::remove_all(config_, ignored);
  }

  [[nodiscard]] std::vector<ListedOutput> Outputs() const override {
    std::vector<ListedOutput> outputs;
    for (const Listed& output : listed_) {
      outputs.push_back(output.info);
    }
    return outputs;
  }
  std::vector<GammaRamp> PutStartRamps() override {
    std::vector<GammaRamp> starts;
    for (std::size_t i = 0; i < listed_.size(); ++i) {
      PutOutputRamp(i, test::ScatteredRamp(static_cast<std::uint32_t>(30 + i)));
      starts.push_back(OutputRamp(i));
    }
    return starts;
  }
  void PutOutputRamp(std::size_t output, const GammaRamp& ramp) override {
    server_.Write(listed_.at(output).crtc, xtest::ToServerWords(ramp));
  }
  [[nodiscard]] GammaRamp OutputRamp(std::size_t output) const override {
    return FromServerWords(server_.Read(listed_.at(output).crtc));
  }
  [[nodiscard]] GammaRamp AsDisplayKeepsIt(const GammaRamp& ramp) const override { return ramp; }
  [[nodiscard]] bool DisplayTakes(const GammaRamp&) const override { return true; }
  [[nodiscard]] bool OutputsShareOneRamp() const override { return false; }

  [[nodiscard]] std::string Folder() const override { return folder_.string() + "/"; }
  void PutFile(std::string_view name, std::string_view bytes) override {
    WriteAll(folder_ / name, bytes);
  }
  void PutFolder(std::string_view name) override { fs::create_directory(folder_ / name); }
  [[nodiscard]] std::optional<std::string> FileBytes(std::string_view name) const override {
    if (!fs::is_regular_file(folder_ / name)) {
      return std::nullopt;
    }
    return ReadAll(folder_ / name);
  }
  [[nodiscard]] std::vector<std::string> FolderEntries() const override {
    return Entries(folder_, program_.filename().string());
  }
  Ran Run(const std::vector<std::string>& arguments) override {
    std::vector<std::string> argv{"env", "-C", folder_.string(), program_.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return Finished(drive::RunCaptured(argv));
  }

  [[nodiscard]] std::vector<std::string> KeptFiles() const override {
    return KeptFolderExists() ? Entries(KeptFolder(), {}) : std::vector<std::string>{};
  }
  [[nodiscard]] bool KeptFolderExists() const override { return fs::exists(KeptFolder()); }
  void PutKeptFile(std::string_view name, std::string_view bytes) override {
    fs::create_directories(KeptFolder());
    WriteAll(KeptFolder() / name, bytes);
  }
  [[nodiscard]] std::optional<std::vector<std::string>> LoginCommand() const override {
    const fs::path entry = config_ / "autostart" / "display-colour-adjuster.desktop";
    if (!fs::exists(entry)) {
      return std::nullopt;
    }
    std::istringstream lines(ReadAll(entry));
    std::string line;
    bool inEntryGroup = false;
    while (std::getline(lines, line)) {
      if (line.starts_with("[")) {
        inEntryGroup = line == "[Desktop Entry]";
      } else if (inEntryGroup && line.starts_with("Exec=")) {
        return SplitExec(UnescapedValue(std::string_view(line).substr(5)));
      }
    }
    ADD_FAILURE() << "no Exec line in " << entry;
    return std::nullopt;
  }
  Ran RunLoginEntry() override {
    const std::optional<std::vector<std::string>> command = LoginCommand();
    if (!command || command->empty()) {
      ADD_FAILURE() << "no log-in entry to run";
      return {};
    }
    return Finished(drive::RunCaptured(*command));
  }
  [[nodiscard]] std::string ProgramPath() const override { return program_.string(); }

 private:
  struct Listed {
    ListedOutput info;
    unsigned long crtc = 0;
  };

  static Ran Finished(const drive::Finished& finished) {
    Ran ran{std::nullopt, finished.out, finished.err};
    if (finished.status >= 0) {
      ran.status = finished.status;
    }
    return ran;
  }
  static std::vector<std::string> Entries(const fs::path& folder, const std::string& except) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.path().filename() != except) {
        names.push_back(entry.path().filename().string());
      }
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  [[nodiscard]] fs::path KeptFolder() const { return config_ / "display-colour-adjuster"; }

  xtest::ServerGamma server_;
  std::vector<Listed> listed_;
  fs::path folder_;
  fs::path config_;
  fs::path program_;
};

}  // namespace

std::unique_ptr<ProgramDriver> MakeProgramDriver() {
  return std::make_unique<LinuxProgramDriver>();
}

namespace {

// What only Linux has, against the program as it is built.
class LinuxCommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override { folder = FreshFolder("dca 命令行"); }
  void TearDown() override {
    server.ResetToIdentity();
    std::error_code ignored;
    fs::permissions(folder, fs::perms::owner_all, ignored);
    fs::remove_all(folder, ignored);
  }
  // Root reads and writes everything, so what another user may not do is tried as nobody.
  static std::vector<std::string> AsUser() {
    if (geteuid() == 0) {
      return {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    }
    return {};
  }

  xtest::ServerGamma server;
  fs::path folder;
  const std::string program = DCA_PROGRAM;
};

TEST_F(LinuxCommandLineTest, TheServerDrivesTheMonitorsOfThisPass) {
  const char* expected = std::getenv("DCA_EXPECTED_DRIVING_CRTCS");
  ASSERT_NE(expected, nullptr) << "the test's CMake rule sets DCA_EXPECTED_DRIVING_CRTCS";
  EXPECT_EQ(server.DrivingCrtcs().size(), static_cast<std::size_t>(std::atoi(expected)));
}

TEST_F(LinuxCommandLineTest, SaveTakesThePrimaryOutputWhereverTheServerListsIt) {
  const std::vector<unsigned long> crtcs = server.DrivingCrtcs();
  for (const unsigned long crtc : crtcs) {
    server.Write(crtc, xtest::ToServerWords(test::ScatteredRamp(2)));
  }
  server.SetPrimary(crtcs.back());
  server.Write(crtcs.back(), xtest::ToServerWords(test::ScatteredRamp(1)));
  const drive::Finished saved = drive::RunCaptured({program, "--save-ramp", "-"});
  EXPECT_EQ(saved.status, 0) << saved.err;
  EXPECT_EQ(saved.out, test::RampFileText(test::ScatteredRamp(1)));
  server.SetPrimary(crtcs.front());
}

TEST_F(LinuxCommandLineTest, AFileAnotherUserMayNotReadIsToldApart) {
  const fs::path unreadable = folder / "不可 读.ms";
  WriteAll(unreadable, test::RampFileText(test::ScatteredRamp(12)));
  fs::permissions(unreadable, fs::perms::owner_read | fs::perms::owner_write);
  fs::permissions(folder, fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
  for (const char* command : {"--apply-ramp", "--adjust=0,0,0"}) {
    std::vector<std::string> argv = AsUser();
    argv.insert(argv.end(), {program, command, unreadable.string()});
    const drive::Finished run = drive::RunCaptured(argv);
    EXPECT_EQ(run.status, 1) << command;
    EXPECT_EQ(run.err, kPrefix + "配置文件无法读取“" + unreadable.string() +
                           "”：没有读取权限。显示器未作更改。\n")
        << command;
  }
}

TEST_F(LinuxCommandLineTest, ASaveIntoAFolderTheUserMayNotWriteLeavesTheOldFile) {
  const fs::path file = folder / "旧 文件.ms";
  WriteAll(file, "old contents");
  fs::permissions(folder, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec |
                              fs::perms::group_read | fs::perms::group_exec);
  std::vector<std::string> save = AsUser();
  save.insert(save.end(), {program, "--save-ramp", file.string()});
  const drive::Finished readOnly = drive::RunCaptured(save);
  EXPECT_EQ(readOnly.status, 1);
  EXPECT_EQ(readOnly.err, kPrefix + "无法保存文件“" + file.string() +
                              "”：没有写入权限，或文件只读（原因：mkostemp in " + folder.string() +
                              "/: Permission denied）。原有文件未作更改。\n");
  EXPECT_EQ(ReadAll(file), "old contents");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST_F(LinuxCommandLineTest, TheCommandLineLoadsNoToolkit) {
  // The loader lists every library it maps; the window's module brings Qt and the fonts. RandR
  // goes over XCB alone, so no Xlib comes in either. The Wayland and session-bus libraries are
  // the program's own (they cost a run well under a millisecond).
  const drive::Finished reset = drive::RunCaptured({program, "--reset"}, {"LD_DEBUG=files"});
  EXPECT_EQ(reset.status, 0);
  EXPECT_NE(reset.err.find("libxcb-randr.so"), std::string::npos) << "the loader's list is missing";
  for (const char* library : {"libQt6", "libfontconfig", "libfreetype", "libGL", "window.so",
                              "libX11", "libXrandr", "libXext", "libXrender"}) {
    EXPECT_EQ(reset.err.find(library), std::string::npos) << library;
  }
}

}  // namespace
}  // namespace dca::commandline
