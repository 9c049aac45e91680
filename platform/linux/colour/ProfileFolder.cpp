/*
 * Names, builds, finds and stores the program's own ICC profiles in the user's ICC folder. Make
 * turns a baseline and a ramp into bytes, takes their MD5 and derives the file path from it;
 * WriteHidden puts bytes beside such a path under a temporary name. On the way back, the IsOurs
 * checks know a file by its name alone, and BaselineOf recovers from the metadata what the output
 * had before. The methods that compose file names and those that test them must keep to one
 * pattern, as MetadataOf and ReplacedIn must to one set of entry names.
 */
#include "platform/linux/colour/ProfileFolder.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/UniqueHandle.hpp"

namespace dca::colour {
namespace {

constexpr std::string_view kNamePrefix = "display-colour-adjuster-";
constexpr std::string_view kSuffix = ".icc";
constexpr std::string_view kHiddenSuffix = ".part";
constexpr std::size_t kMd5Digits = 32;

// The names under which our profiles record what they replaced, in their metadata.
constexpr std::string_view kReplacedId = "display-colour-adjuster.replaced-id";
constexpr std::string_view kReplacedFile = "display-colour-adjuster.replaced-file";
constexpr std::string_view kReplacedSource = "display-colour-adjuster.replaced-source";

using DirectoryPtr = UniqueHandle<DIR*, &closedir>;

Error SystemError(std::string_view what, const std::string& path) {
  return Error{std::string(what) + " " + path, std::strerror(errno)};
}

// mkdir -p, the folders made private to the user as a desktop makes them.
bool MakeFolders(const std::string& path) {
  // The search starts at 1 to pass over the leading slash: "/home/u/icc" is made as "/home",
  // "/home/u", "/home/u/icc". In the last round slash is npos and substr takes the whole path.
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      return false;
    }
    if (slash == std::string::npos) {
      return true;
    }
  }
}

bool IsHexDigits(std::string_view text) {
  return text.size() == kMd5Digits &&
         text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::string_view FileName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// "<prefix><connector>-<md5>.icc" for some connector.
bool IsOurName(std::string_view name) {
  if (!name.starts_with(kNamePrefix) || !name.ends_with(kSuffix)) {
    return false;
  }
  name.remove_suffix(kSuffix.size());
  // The prefix has 24 characters, so without its suffix a name needs at least 24 + 1 + 1 + 32 =
  // 58, which leaves one or more for the connector. Tested first, because the index and substr
  // after it would wrap round on a shorter name.
  return name.size() > kNamePrefix.size() + kMd5Digits + 1 &&
         name[name.size() - kMd5Digits - 1] == '-' &&
         IsHexDigits(name.substr(name.size() - kMd5Digits));
}

const std::string* ValueOf(const ProfileMetadata& metadata, std::string_view name) {
  const auto found =
      std::ranges::find_if(metadata, [name](const auto& entry) { return entry.first == name; });
  return found != metadata.end() ? &found->second : nullptr;
}

}  // namespace

ProfileMetadata MetadataOf(const Replaced& replaced) {
  // The id and file are written even when empty: an empty file entry says there was no file,
  // whereas a missing one makes ReplacedIn return nullopt, for not known.
  ProfileMetadata metadata{{std::string(kReplacedId), replaced.id},
                           {std::string(kReplacedFile), replaced.file}};
  if (!replaced.source.empty()) {
    metadata.emplace_back(kReplacedSource, replaced.source);
  }
  return metadata;
}

std::optional<Replaced> ReplacedIn(const ProfileMetadata& metadata) {
  const std::string* file = ValueOf(metadata, kReplacedFile);
  if (file == nullptr) {
    return std::nullopt;
  }
  const std::string* id = ValueOf(metadata, kReplacedId);
  const std::string* source = ValueOf(metadata, kReplacedSource);
  return Replaced{id != nullptr ? *id : std::string(), *file,
                  source != nullptr ? *source : std::string()};
}

std::string FileNamePart(std::string_view connector) {
  std::string part;
  for (const char c : connector) {
    // ASCII ranges are tested byte by byte, whatever the locale: "DP-1" stays as it is, "a/b"
    // becomes "a_b", and a two-byte UTF-8 letter becomes "__".
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_';
    part += plain ? c : '_';
  }
  return part;
}

std::expected<ProfileFolder, Error> ProfileFolder::OfUser() {
  std::string data;
  // A relative or empty XDG_DATA_HOME is passed over for HOME, since a relative path would depend
  // on the working directory.
  if (const char* home = std::getenv("XDG_DATA_HOME"); home != nullptr && home[0] == '/') {
    data = home;
  } else if (const char* user = std::getenv("HOME"); user != nullptr && user[0] == '/') {
    data = std::string(user) + "/.local/share";
  } else {
    return std::unexpected(
        Error{"find the ICC folder", "neither XDG_DATA_HOME nor HOME names a folder"});
  }
  std::string path = data + "/icc";
  if (!MakeFolders(path)) {
    return std::unexpected(SystemError("make", path));
  }
  return ProfileFolder(std::move(path));
}

std::string ProfileFolder::Prefix(std::string_view connector) const {
  return path_ + "/" + std::string(kNamePrefix) + FileNamePart(connector) + "-";
}

std::string ProfileFolder::ProfilePath(std::string_view connector, std::string_view md5) const {
  return Prefix(connector) + std::string(md5) + std::string(kSuffix);
}

bool ProfileFolder::IsOurs(std::string_view path, std::string_view connector) const {
  const std::string prefix = Prefix(connector);
  // The exact length keeps one connector from claiming another's files: for "DP-1", a file of
  // "DP-1-2" starts with the same prefix but is two characters too long.
  if (path.size() != prefix.size() + kMd5Digits + kSuffix.size() || !path.starts_with(prefix) ||
      !path.ends_with(kSuffix)) {
    return false;
  }
  return IsHexDigits(path.substr(prefix.size(), kMd5Digits));
}

bool ProfileFolder::IsOurs(std::string_view path) const {
  // The file must lie directly in the folder: for "/d/icc", the path "/d/icc/x/y.icc" has a file
  // name of 5 characters where 7 follow the folder, and is refused.
  return path.size() > path_.size() && path.starts_with(path_) && path[path_.size()] == '/' &&
         FileName(path).size() == path.size() - path_.size() - 1 && IsOurName(FileName(path));
}

std::expected<OurProfile, Error> ProfileFolder::Make(std::string_view connector,
                                                     const Baseline& baseline,
                                                     const GammaRamp& ramp) {
  std::span<const std::uint8_t> base = baseline.bytes;
  if (base.empty()) {
    if (!srgb_) {
      auto made = ProfileWithCalibration({}, IdentityRamp(), "sRGB");
      // A failure is kept too, as empty bytes, so it is not tried again here; the empty base then
      // goes to ProfileWithCalibration, which takes sRGB itself or returns the error.
      srgb_ = made ? std::move(*made) : ProfileBytes();
    }
    base = *srgb_;
  }
  auto bytes = ProfileWithCalibration(
      base, ramp, "Display colour adjuster (" + std::string(connector) + ")",
      baseline.replaced ? MetadataOf(*baseline.replaced) : ProfileMetadata());
  if (!bytes) {
    return std::unexpected(bytes.error());
  }
  // The MD5 covers the finished bytes, metadata included, so a change in what was replaced gives
  // another file name just as a change of ramp does.
  std::string md5 = Md5Hex(*bytes);
  std::string path = ProfilePath(connector, md5);
  return OurProfile{std::move(*bytes), std::move(md5), std::move(path)};
}

Baseline ProfileFolder::BaselineOf(std::string_view connector, std::string_view file,
                                   ProfileBytes bytes, Replaced theirs) const {
  // For a profile of ours, theirs is dropped: it would name our own profile as the thing to
  // restore and lose what stood before it. Metadata that cannot be read leaves replaced at
  // nullopt.
  if (!IsOurs(file, connector)) {
    return Baseline{std::move(bytes), std::move(theirs)};
  }
  const auto metadata = ReadMetadata(bytes);
  std::optional<Replaced> replaced = metadata ? ReplacedIn(*metadata) : std::nullopt;
  return Baseline{std::move(bytes), std::move(replaced)};
}

std::vector<std::string> ProfileFolder::Entries() const {
  std::vector<std::string> entries;
  const DirectoryPtr folder(opendir(path_.c_str()));
  if (folder == nullptr) {
    return entries;
  }
  // This takes in "." and ".." too, which the callers' name checks drop. readdir gives null at the
  // end and on an error alike, so an error just ends the list early.
  while (const dirent* entry = readdir(folder.get())) {
    entries.push_back(path_ + "/" + entry->d_name);
  }
  return entries;
}

std::vector<std::string> ProfileFolder::OursFor(std::string_view connector) const {
  std::vector<std::string> ours = Entries();
  std::erase_if(ours, [&](const std::string& path) { return !IsOurs(path, connector); });
  return ours;
}

std::vector<std::string> ProfileFolder::AllOurs() const {
  std::vector<std::string> ours = Entries();
  std::erase_if(ours, [](const std::string& path) {
    std::string_view name = FileName(path);
    // A hidden one is left of a write that did not finish.
    if (name.starts_with('.') && name.ends_with(kHiddenSuffix)) {
      name.remove_prefix(1);
      name.remove_suffix(kHiddenSuffix.size());
    }
    return !IsOurName(name);
  });
  return ours;
}

std::expected<PendingProfile, Error> ProfileFolder::WriteHidden(
    const std::string& path, std::span<const std::uint8_t> bytes) const {
  const std::size_t slash = path.rfind('/');
  // "/d/icc/a.icc" becomes "/d/icc/.a.icc.part", in the same folder, so that a later rename stays
  // within one file system.
  std::string hidden =
      path.substr(0, slash + 1) + "." + path.substr(slash + 1) + std::string(kHiddenSuffix);
  // O_TRUNC starts a leftover of the same name afresh, O_NOFOLLOW refuses a symbolic link in its
  // place, and O_RDWR lets the same descriptor be read afterwards.
  posix::FileDescriptor file(
      open(hidden.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!file) {
    return std::unexpected(SystemError("write", hidden));
  }
  // A write to a file may take only part of the bytes; the rest goes in further writes.
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // The offset goes back to the start, or a reader of this descriptor would find the end at once.
  // Only when the bytes are complete does fchmod let other users read a newly made file,
  // regardless of the umask.
  if (!posix::WriteAll(file.get(), text) || lseek(file.get(), 0, SEEK_SET) != 0 ||
      fchmod(file.get(), 0644) != 0) {
    // The message is taken before unlink, which may overwrite errno.
    const Error why = SystemError("write", hidden);
    unlink(hidden.c_str());
    return std::unexpected(why);
  }
  return PendingProfile{std::move(hidden), std::move(file)};
}

std::expected<ProfileBytes, Error> ReadWholeFile(const std::string& path, std::size_t limit) {
  const posix::FileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) {
    return std::unexpected(SystemError("open", path));
  }
  ProfileBytes bytes;
  std::uint8_t block[16384];
  for (;;) {
    const ssize_t got = read(file.get(), block, sizeof(block));
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      return std::unexpected(SystemError("read", path));
    }
    if (got == 0) {
      return bytes;
    }
    bytes.insert(bytes.end(), block, block + got);
    // Checked after each block, so a file of exactly limit bytes passes and one that is larger is
    // given up within a block.
    if (bytes.size() > limit) {
      return std::unexpected(Error{"read " + path, "larger than a profile can be"});
    }
  }
}

std::expected<void, Error> RemoveFile(const std::string& path) {
  if (unlink(path.c_str()) != 0 && errno != ENOENT) {
    return std::unexpected(SystemError("remove", path));
  }
  return {};
}

}  // namespace dca::colour
