#include "platform/linux/posix/PosixProgramFiles.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/linux/posix/FileDescriptor.hpp"

namespace dca::posix {
namespace {

// Paths may be longer than PATH_MAX; stop well before trouble.
constexpr std::size_t kLongestLinkTarget = std::size_t{1} << 16;

// Why open(2) failed, in the words the command line tells apart.
FileReadStatus OpenFailure(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return FileReadStatus::NotFound;
    case EISDIR:
      return FileReadStatus::IsFolder;
    case EACCES:
    case EPERM:
      return FileReadStatus::NotAllowed;
    default:
      return FileReadStatus::CannotOpen;
  }
}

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
  if (file.get() < 0) {
    return {OpenFailure(errno), {}, false};
  }
  struct stat status {};
  if (fstat(file.get(), &status) != 0) {
    return {FileReadStatus::CannotOpen, {}, false};
  }
  if (S_ISDIR(status.st_mode)) {
    return {FileReadStatus::IsFolder, {}, false};
  }
  // One byte past the limit tells whether the file goes on. The buffer starts at the file's size
  // (a ramp file is a few KiB) and grows only for a file that is still growing or reports none:
  // filling a whole limit's worth of memory up front costs more than the rest of a run.
  const std::size_t wanted = limit + 1;
  const std::size_t hint = status.st_size > 0 ? static_cast<std::size_t>(status.st_size) + 1 : 0;
  FileContents contents{FileReadStatus::Read,
                        std::string(std::min(wanted, std::max<std::size_t>(hint, 4096)), '\0'),
                        false};
  std::size_t got = 0;
  for (;;) {
    if (got == contents.bytes.size()) {
      if (got == wanted) {
        break;
      }
      contents.bytes.resize(std::min(wanted, got * 2));
    }
    const ssize_t count =
        read(file.get(), contents.bytes.data() + got, contents.bytes.size() - got);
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
