#include "platform/linux/posix/PosixFileWriter.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include "platform/linux/posix/FileDescriptor.hpp"

namespace dca::posix {
namespace {

SaveProblem KindOf(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return SaveProblem::NoFolder;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
      return SaveProblem::NotWritable;
    case EISDIR:
      return SaveProblem::TargetIsFolder;
    case ENOSPC:
    case EDQUOT:
      return SaveProblem::DiskFull;
    default:
      return SaveProblem::WriteFailed;
  }
}

// Why `call` on `path` failed with `error`, in the kind the user is told and the system's words.
std::unexpected<SaveError> Failed(std::string_view call, const std::string& path, int error) {
  return std::unexpected(
      SaveError{KindOf(error), Error{std::string(call) + " " + path, std::strerror(error)}});
}

// The temporary file: removed when the save does not get as far as the rename.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string pathTemplate)
      : path_(std::move(pathTemplate)),
        descriptor_(::mkostemp(path_.data(), O_CLOEXEC)),
        created_(static_cast<bool>(descriptor_)) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    descriptor_.reset();
    if (!renamed_ && created_) {
      ::unlink(path_.c_str());
    }
  }

  [[nodiscard]] bool Created() const { return created_; }
  [[nodiscard]] int Descriptor() const { return descriptor_.get(); }
  [[nodiscard]] const std::string& Path() const { return path_; }
  /// Closes the file; false when the close reports a failed write.
  [[nodiscard]] bool Close() {
    // Closed here rather than by the handle type, which drops the result: close may report a
    // write that failed late, and then the save has failed.
    return ::close(descriptor_.release()) == 0;
  }
  void Renamed() { renamed_ = true; }

 private:
  std::string path_;
  FileDescriptor descriptor_;
  bool created_ = false;
  bool renamed_ = false;
};

// A link is followed so that the file it names is replaced, not the link.
std::string Target(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
    const std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path.c_str(), nullptr),
                                                            &::free);
    if (resolved != nullptr) {
      return resolved.get();
    }
  }
  return path;
}

mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

std::expected<void, SaveError> PosixFileWriter::SaveFile(const FilePath& path,
                                                         std::string_view bytes) {
  const std::string target = Target(path.Native());
  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  const std::size_t slash = target.rfind('/');
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  if ((exists && S_ISDIR(existing.st_mode)) || name.empty()) {
    return Failed("save", target, EISDIR);
  }
  // Same folder, so that the rename stays within one file system.
  const std::string folder =
      slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  TemporaryFile temporary(folder + "." + name + ".XXXXXX");
  if (!temporary.Created()) {
    return Failed("mkostemp in", folder.empty() ? std::string(".") : folder, errno);
  }
  const mode_t mode = exists ? (existing.st_mode & 07777) : NewFileMode();
  if (::fchmod(temporary.Descriptor(), mode) != 0 || !WriteAll(temporary.Descriptor(), bytes) ||
      ::fsync(temporary.Descriptor()) != 0) {
    return Failed("write", temporary.Path(), errno);
  }
  if (!temporary.Close()) {
    return Failed("close", temporary.Path(), errno);
  }
  if (::rename(temporary.Path().c_str(), target.c_str()) != 0) {
    return Failed("rename", target, errno);
  }
  temporary.Renamed();
  return {};
}

}  // namespace dca::posix
