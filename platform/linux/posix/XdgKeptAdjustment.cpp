#include "platform/linux/posix/XdgKeptAdjustment.hpp"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/RampFile.hpp"

namespace dca::posix {
namespace {

constexpr std::string_view kFolderName = "display-colour-adjuster";
constexpr std::string_view kEntryFileName = "display-colour-adjuster.desktop";
// Paths may be longer than PATH_MAX; stop well before trouble.
constexpr std::size_t kLongestLinkTarget = std::size_t{1} << 16;

Error SystemError(std::string what, int error) {
  return Error{std::move(what), std::strerror(error)};
}

// The user's home: $HOME, or else the password database's.
std::optional<std::string> HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    return std::string(home);
  }
  const passwd* entry = ::getpwuid(::getuid());
  if (entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/') {
    return std::string(entry->pw_dir);
  }
  return std::nullopt;
}

// $XDG_CONFIG_HOME when it is an absolute path, as the XDG base directory rules say, else
// ~/.config.
std::expected<std::string, Error> ConfigHome() {
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/') {
    return std::string(config);
  }
  if (const std::optional<std::string> home = HomeFolder()) {
    return *home + "/.config";
  }
  return std::unexpected(
      Error{"finding the configuration folder", "neither XDG_CONFIG_HOME nor HOME is set"});
}

// Where the kept ramps are: the program's folder in the configuration folder.
std::expected<std::string, Error> KeptFolder() {
  const std::expected<std::string, Error> config = ConfigHome();
  if (!config) {
    return std::unexpected(config.error());
  }
  return *config + "/" + std::string(kFolderName);
}

// Where the desktop looks for what to start at log-in.
std::expected<std::string, Error> AutostartFolder() {
  const std::expected<std::string, Error> config = ConfigHome();
  if (!config) {
    return std::unexpected(config.error());
  }
  return *config + "/autostart";
}

// `path` and every folder above it, made where missing.
std::expected<void, Error> MakeFolders(const std::string& path) {
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
      return std::unexpected(SystemError("mkdir " + folder, errno));
    }
    if (slash == std::string::npos) {
      return {};
    }
  }
}

struct DirectoryCloser {
  void operator()(DIR* directory) const { ::closedir(directory); }
};

// The file names in `folder` that keep an output's ramp, sorted by output name; none when the
// folder is not there.
std::expected<std::vector<std::pair<std::string, std::string>>, Error> KeptFiles(
    const std::string& folder) {
  const std::unique_ptr<DIR, DirectoryCloser> directory(::opendir(folder.c_str()));
  if (directory == nullptr) {
    // Nothing is kept where the folder is not, or where a file stands in its way.
    if (errno == ENOENT || errno == ENOTDIR) {
      return {};
    }
    return std::unexpected(SystemError("opendir " + folder, errno));
  }
  std::vector<std::pair<std::string, std::string>> files;  // output name, file name
  while (const dirent* entry = ::readdir(directory.get())) {
    const std::optional<std::string> output = OutputNameOfKeptRamp(entry->d_name);
    // Only files are ours: a folder of the user's that happens to have such a name is not.
    struct stat info {};
    if (output && ::fstatat(::dirfd(directory.get()), entry->d_name, &info, 0) == 0 &&
        S_ISREG(info.st_mode)) {
      files.emplace_back(*output, entry->d_name);
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::expected<void, Error> RemoveFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return std::unexpected(SystemError("unlink " + path, errno));
  }
  return {};
}

// The kept ramps' folder and the files in it that keep an output's ramp.
struct KeptPlace {
  std::string folder;
  std::vector<std::pair<std::string, std::string>> files;  // output name, file name
};

std::expected<KeptPlace, Error> FindKept() {
  std::expected<std::string, Error> folder = KeptFolder();
  if (!folder) {
    return std::unexpected(folder.error());
  }
  auto files = KeptFiles(*folder);
  if (!files) {
    return std::unexpected(files.error());
  }
  return KeptPlace{std::move(*folder), std::move(*files)};
}

// The kept files in `folder` whose names `keep` does not hold, removed.
std::expected<void, Error> RemoveKeptFiles(
    const std::string& folder, const std::vector<std::pair<std::string, std::string>>& files,
    const std::set<std::string>& keep = {}) {
  for (const auto& [output, file] : files) {
    if (!keep.contains(file)) {
      if (const std::expected<void, Error> removed = RemoveFile(folder + "/" + file); !removed) {
        return removed;
      }
    }
  }
  return {};
}

// The running executable, from /proc/self/exe.
std::expected<std::string, Error> ProgramPath() {
  std::string target(256, '\0');
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", target.data(), target.size());
    if (length <= 0) {
      return std::unexpected(SystemError("readlink /proc/self/exe", errno));
    }
    // A target that fills the buffer may have been cut short.
    if (static_cast<std::size_t>(length) < target.size()) {
      target.resize(static_cast<std::size_t>(length));
      return target;
    }
    if (target.size() >= kLongestLinkTarget) {
      return std::unexpected(Error{"readlink /proc/self/exe", "the path is too long"});
    }
    target.resize(target.size() * 2);
  }
}

// One argument of an Exec value, quoted where it holds a reserved character.
std::string ExecArgument(std::string_view argument) {
  constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  std::string quoted;
  const bool quote =
      argument.empty() || argument.find_first_of(kReserved) != std::string_view::npos;
  for (const char c : argument) {
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) {
      quoted += '\\';
    }
    // A lone "%" would start a field code.
    quoted += c == '%' ? std::string("%%") : std::string(1, c);
  }
  return quote ? "\"" + quoted + "\"" : quoted;
}

// A value as a desktop entry's string: backslashes and control characters escaped.
std::string EscapedValue(std::string_view value) {
  std::string escaped;
  for (const char c : value) {
    switch (c) {
      case '\\':
        escaped += "\\\\";
        break;
      case '\n':
        escaped += "\\n";
        break;
      case '\t':
        escaped += "\\t";
        break;
      case '\r':
        escaped += "\\r";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

// The Exec value that runs `command`, quoted and escaped as freedesktop.org's desktop entry format
// says: reserved characters in double quotes, "%" doubled, backslashes escaped again for the
// string value.
std::string DesktopExecValue(std::span<const std::string> command) {
  std::string value;
  for (const std::string& argument : command) {
    value += value.empty() ? "" : " ";
    value += ExecArgument(argument);
  }
  return EscapedValue(value);
}

}  // namespace

std::expected<void, Error> XdgKeptAdjustment::Keep(std::span<const RampToKeep> ramps) {
  const std::expected<KeptPlace, Error> before = FindKept();
  if (!before) {
    return std::unexpected(before.error());
  }
  const std::string& folder = before->folder;
  if (const std::expected<void, Error> made = MakeFolders(folder); !made) {
    return made;
  }
  // The new ramps are in place before the old ones go, so that a failure keeps at least those.
  std::set<std::string> kept;
  for (const RampToKeep& ramp : ramps) {
    const std::string name = KeptRampFileName(ramp.outputName);
    if (const std::expected<void, SaveError> saved =
            writer_.SaveFile(FilePath(folder + "/" + name), ramp.text);
        !saved) {
      return std::unexpected(saved.error().error);
    }
    kept.insert(name);
  }
  return RemoveKeptFiles(folder, before->files, kept);
}

std::expected<std::vector<KeptRampFile>, Error> XdgKeptAdjustment::Kept(std::size_t limit) {
  const std::expected<KeptPlace, Error> place = FindKept();
  if (!place) {
    return std::unexpected(place.error());
  }
  const std::string& folder = place->folder;
  std::vector<KeptRampFile> kept;
  for (const auto& [output, file] : place->files) {
    kept.push_back({output, files_.ReadFile(FilePath(folder + "/" + file), limit)});
  }
  return kept;
}

std::expected<void, Error> XdgKeptAdjustment::RegisterAtLogin(
    std::span<const std::string> arguments) {
  const std::expected<std::string, Error> autostart = AutostartFolder();
  const std::expected<std::string, Error> program = ProgramPath();
  if (!autostart || !program) {
    return std::unexpected(!autostart ? autostart.error() : program.error());
  }
  const std::string& folder = *autostart;
  if (const std::expected<void, Error> made = MakeFolders(folder); !made) {
    return made;
  }
  std::vector<std::string> command{*program};
  command.insert(command.end(), arguments.begin(), arguments.end());
  const std::string entry =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Display colour adjuster\n"
      "Name[zh_CN]=显示器颜色调整器\n"
      "Comment=Applies the kept display colour ramps again at log-in\n"
      "Exec=" +
      DesktopExecValue(command) +
      "\n"
      "Terminal=false\n"
      "NoDisplay=true\n";
  if (const std::expected<void, SaveError> saved =
          writer_.SaveFile(FilePath(folder + "/" + std::string(kEntryFileName)), entry);
      !saved) {
    return std::unexpected(saved.error().error);
  }
  return {};
}

std::expected<void, Error> XdgKeptAdjustment::Forget() {
  const std::expected<KeptPlace, Error> place = FindKept();
  if (!place) {
    return std::unexpected(place.error());
  }
  const std::string& folder = place->folder;
  if (const std::expected<void, Error> removed = RemoveKeptFiles(folder, place->files); !removed) {
    return removed;
  }
  // A folder that holds files of the user's own stays.
  if (::rmdir(folder.c_str()) != 0 && errno != ENOENT && errno != ENOTEMPTY && errno != EEXIST) {
    return std::unexpected(SystemError("rmdir " + folder, errno));
  }
  const std::expected<std::string, Error> autostart = AutostartFolder();
  if (!autostart) {
    return std::unexpected(autostart.error());
  }
  return RemoveFile(*autostart + "/" + std::string(kEntryFileName));
}

}  // namespace dca::posix
