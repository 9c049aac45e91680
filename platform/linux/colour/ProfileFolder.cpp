#include "platform/linux/colour/ProfileFolder.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
constexpr std::size_t kMd5Digits = 32;

using DirectoryPtr = UniqueHandle<DIR*, &closedir>;

std::string SystemError(std::string_view what, const std::string& path) {
  return std::string(what) + " " + path + ": " + std::strerror(errno);
}

// mkdir -p, the folders made private to the user as a desktop makes them.
bool MakeFolders(const std::string& path) {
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

}  // namespace

std::string FileNamePart(std::string_view connector) {
  std::string part;
  for (const char c : connector) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_';
    part += plain ? c : '_';
  }
  return part;
}

std::expected<ProfileFolder, std::string> ProfileFolder::OfUser() {
  std::string data;
  if (const char* home = std::getenv("XDG_DATA_HOME"); home != nullptr && home[0] == '/') {
    data = home;
  } else if (const char* user = std::getenv("HOME"); user != nullptr && user[0] == '/') {
    data = std::string(user) + "/.local/share";
  } else {
    return std::unexpected("neither XDG_DATA_HOME nor HOME names a folder");
  }
  std::string path = data + "/icc";
  if (!MakeFolders(path)) {
    return std::unexpected(SystemError("cannot make", path));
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
  if (path.size() != prefix.size() + kMd5Digits + kSuffix.size() || !path.starts_with(prefix) ||
      !path.ends_with(kSuffix)) {
    return false;
  }
  return IsHexDigits(path.substr(prefix.size(), kMd5Digits));
}

std::vector<std::string> ProfileFolder::OursFor(std::string_view connector) const {
  std::vector<std::string> ours;
  const DirectoryPtr folder(opendir(path_.c_str()));
  if (folder == nullptr) {
    return ours;
  }
  while (const dirent* entry = readdir(folder.get())) {
    std::string path = path_ + "/" + entry->d_name;
    if (IsOurs(path, connector)) {
      ours.push_back(std::move(path));
    }
  }
  return ours;
}

std::expected<PendingProfile, std::string> ProfileFolder::WriteHidden(
    const std::string& path, std::span<const std::uint8_t> bytes) const {
  const std::size_t slash = path.rfind('/');
  std::string hidden = path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".part";
  posix::FileDescriptor file(
      open(hidden.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!file) {
    return std::unexpected(SystemError("cannot write", hidden));
  }
  // A write to a file may take only part of the bytes; the rest goes in further writes.
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!posix::WriteAll(file.get(), text) || lseek(file.get(), 0, SEEK_SET) != 0 ||
      fchmod(file.get(), 0644) != 0) {
    const std::string why = SystemError("cannot write", hidden);
    unlink(hidden.c_str());
    return std::unexpected(why);
  }
  return PendingProfile{std::move(hidden), std::move(file)};
}

std::expected<OurProfile, std::string> ProfileFolder::Make(std::string_view connector,
                                                           std::span<const std::uint8_t> base,
                                                           const GammaRamp& ramp) {
  if (base.empty()) {
    if (!srgb_) {
      auto made = ProfileWithCalibration({}, IdentityRamp(), "sRGB");
      srgb_ = made ? std::move(*made) : ProfileBytes();
    }
    base = *srgb_;
  }
  auto bytes = ProfileWithCalibration(base, ramp,
                                      "Display colour adjuster (" + std::string(connector) + ")");
  if (!bytes) {
    return std::unexpected(bytes.error());
  }
  std::string md5 = Md5Hex(*bytes);
  std::string path = ProfilePath(connector, md5);
  return OurProfile{std::move(*bytes), std::move(md5), std::move(path)};
}

std::expected<ProfileBytes, std::string> ReadWholeFile(const std::string& path, std::size_t limit) {
  const posix::FileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) {
    return std::unexpected(SystemError("cannot open", path));
  }
  ProfileBytes bytes;
  std::uint8_t block[16384];
  for (;;) {
    const ssize_t got = read(file.get(), block, sizeof(block));
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      return std::unexpected(SystemError("cannot read", path));
    }
    if (got == 0) {
      return bytes;
    }
    bytes.insert(bytes.end(), block, block + got);
    if (bytes.size() > limit) {
      return std::unexpected(path + " is larger than a profile can be");
    }
  }
}

}  // namespace dca::colour
