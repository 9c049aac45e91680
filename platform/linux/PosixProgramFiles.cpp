#include "platform/linux/PosixProgramFiles.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace dca::posix {
namespace {

// Paths may be longer than PATH_MAX; stop well before trouble.
constexpr std::size_t kLongestLinkTarget = std::size_t{1} << 16;

class FileDescriptor {
 public:
  explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (descriptor_ >= 0) {
      close(descriptor_);
    }
  }
  [[nodiscard]] int Get() const { return descriptor_; }

 private:
  int descriptor_;
};

}  // namespace

std::optional<FilePath> PosixProgramFiles::ExecutableDirectory() {
  std::string target(256, '\0');
  for (;;) {
    const ssize_t length = readlink("/proc/self/exe", target.data(), target.size());
    if (length <= 0) {
      return std::nullopt;
    }
    // A target that fills the buffer may have been cut short.
    if (static_cast<std::size_t>(length) < target.size()) {
      target.resize(static_cast<std::size_t>(length));
      break;
    }
    if (target.size() >= kLongestLinkTarget) {
      return std::nullopt;
    }
    target.resize(target.size() * 2);
  }
  return FilePath(std::move(target)).Parent();
}

bool PosixProgramFiles::RampFileExists(const FilePath& path) {
  // Follows symbolic links, like opening the file would; a directory of that name is no file.
  struct stat status {};
  return stat(path.CStr(), &status) == 0 && S_ISREG(status.st_mode);
}

FileContents PosixProgramFiles::ReadFile(const FilePath& path, std::size_t limit) {
  const FileDescriptor file(open(path.CStr(), O_RDONLY | O_CLOEXEC));
  if (file.Get() < 0) {
    return {};
  }
  struct stat status {};
  if (fstat(file.Get(), &status) != 0 || S_ISDIR(status.st_mode)) {
    return {};
  }
  // One byte past the limit tells whether the file goes on.
  FileContents contents{FileReadStatus::Read, std::string(limit + 1, '\0'), false};
  std::size_t got = 0;
  while (got < contents.bytes.size()) {
    const ssize_t count =
        read(file.Get(), contents.bytes.data() + got, contents.bytes.size() - got);
    if (count == 0) {
      break;
    }
    if (count < 0) {
      if (errno == EINTR) {
        continue;
      }
      return {FileReadStatus::CannotRead, {}, false};
    }
    got += static_cast<std::size_t>(count);
  }
  contents.complete = got <= limit;
  contents.bytes.resize(contents.complete ? got : limit);
  return contents;
}

}  // namespace dca::posix
