/*
 * Backs the program's directory with a real temporary one, so that presence tests and reads meet
 * the file system's own behaviour. The constructor creates the directory, WriteFile fills it and
 * the destructor removes it. Set-up failures are checked before the disk is touched, and queries
 * are logged whether they succeed or not.
 */
#include "tests/support/fakes/FakeProgramFiles.hpp"

#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace dca::fake {
namespace {

std::filesystem::path CreateFreshDirectory() {
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path candidate = base / ("dca-fake-" + std::to_string(random()));
    // create_directory returns false when the name is already taken, which leads to another random
    // number; other errors throw at once. Success proves that this object created the directory,
    // so the destructor may delete it.
    if (std::filesystem::create_directory(candidate)) {
      return candidate;
    }
  }
  throw std::filesystem::filesystem_error("no fresh temporary directory", base,
                                          std::make_error_code(std::errc::file_exists));
}

}  // namespace

FakeProgramFiles::FakeProgramFiles(EventLog& log) : log_(log), directory_(CreateFreshDirectory()) {}

FakeProgramFiles::~FakeProgramFiles() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(directory_, ignored);
}

std::filesystem::path FakeProgramFiles::WriteFile(std::string_view name,
                                                  std::string_view bytes) const {
  const std::filesystem::path path = directory_ / std::filesystem::path(name);
  std::ofstream file(path, std::ios::out | std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffered bytes, so the stream is tested only afterwards; an earlier test
  // could miss a failed write.
  file.close();
  if (!file) {
    throw std::runtime_error("cannot write " + path.string());
  }
  return path;
}

std::optional<FilePath> FakeProgramFiles::ExecutableDirectory() {
  ++directoryQueries_;
  if (directoryUnknown_) {
    log_.Record("ProgramFiles.ExecutableDirectory unknown");
    return std::nullopt;
  }
  log_.Record("ProgramFiles.ExecutableDirectory");
  return Directory();
}

bool FakeProgramFiles::RampFileExists(const FilePath& path) {
  presenceTests_.push_back(path);
  std::error_code error;
  const bool present = std::filesystem::is_regular_file(StdPath(path), error) && !error;
  log_.Record("ProgramFiles.RampFileExists " + StdPath(path).string() + (present ? " yes" : " no"));
  if (afterPresenceTest_) {
    afterPresenceTest_(path);
  }
  return present;
}

FileContents FakeProgramFiles::ReadFile(const FilePath& path, std::size_t limit) {
  log_.Record("ProgramFiles.ReadFile " + StdPath(path).string());
  if (openFailure_) {
    return {*openFailure_, {}, false};
  }
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(StdPath(path), error);
  // The type is tested rather than the error code. Other status errors fall through to the opening
  // below, which reports CannotOpen if it fails as well.
  if (status.type() == std::filesystem::file_type::not_found) {
    return {FileReadStatus::NotFound, {}, false};
  }
  // Folders are sorted out before opening, because on Linux opening one for reading can succeed.
  if (status.type() == std::filesystem::file_type::directory) {
    return {FileReadStatus::IsFolder, {}, false};
  }
  std::ifstream file(StdPath(path), std::ios::in | std::ios::binary);
  if (!file.is_open()) {
    return {FileReadStatus::CannotOpen, {}, false};
  }
  // One byte beyond the limit shows whether the file goes on. With a limit of 4, a 4-byte file
  // gives got = 4 and is complete; a longer one gives got = 5, is cut to 4 and is marked
  // incomplete.
  std::string bytes(limit + 1, '\0');
  file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A file shorter than the buffer sets eof and fail but not bad, so only a real read error ends
  // here.
  if (file.bad()) {
    return {FileReadStatus::CannotRead, {}, false};
  }
  const auto got = static_cast<std::size_t>(file.gcount());
  bytes.resize(got <= limit ? got : limit);
  return {FileReadStatus::Read, std::move(bytes), got <= limit};
}

}  // namespace dca::fake
