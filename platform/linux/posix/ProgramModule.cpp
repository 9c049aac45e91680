#include "platform/linux/posix/ProgramModule.hpp"

#include <dlfcn.h>

#include <optional>
#include <vector>

namespace dca::posix {
namespace {

// dlerror's text, which also clears it.
std::string LoaderError() {
  const char* error = dlerror();
  return error != nullptr ? error : "";
}

// Where a module installed with the program may be, in the order to try; none when the program's
// folder is unknown.
std::vector<std::string> ProgramModuleCandidates(ProgramFiles& files, std::string_view file) {
  const std::optional<FilePath> folder = files.ExecutableDirectory();
  if (!folder) {
    return {};
  }
  const std::string beside = folder->Native() + "/";
  return {beside + DCA_PROGRAM_MODULE_FOLDER + "/" + std::string(file), beside + std::string(file)};
}

}  // namespace

std::expected<ProgramModule, Error> ProgramModule::Load(ProgramFiles& files,
                                                        std::string_view file) {
  std::string why;  // each failed attempt's reason
  for (const std::string& candidate : ProgramModuleCandidates(files, file)) {
    if (void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) {
      return ProgramModule(handle);
    }
    const std::string error = LoaderError();
    why += why.empty() ? "" : "; ";
    why += error.empty() ? candidate : error;
  }
  return std::unexpected(Error{std::string(file), why});
}

std::expected<void*, Error> ProgramModule::Symbol(const char* name) const {
  static_cast<void>(dlerror());  // a null symbol is only an error when dlerror says so
  void* address = dlsym(handle_, name);
  const std::string error = LoaderError();
  if (!error.empty()) {
    return std::unexpected(Error{name, error});
  }
  return address;
}

}  // namespace dca::posix
