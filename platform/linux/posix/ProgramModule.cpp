/*
 * Finds and loads a module that is installed with the program. ProgramModuleCandidates builds the
 * full paths from the executable's folder, Load tries them in order, and Symbol looks names up in
 * the one that loaded.
 */
#include "platform/linux/posix/ProgramModule.hpp"

namespace dca::posix {

std::vector<std::string> ProgramModuleCandidates(ProgramFiles& files, std::string_view file) {
  const std::optional<FilePath> folder = files.ExecutableDirectory();
  if (!folder) {
    return {};
  }
  const std::string beside = folder->Native() + "/";
  return {beside + DCA_PROGRAM_MODULE_FOLDER + "/" + std::string(file), beside + std::string(file)};
}

std::optional<ProgramModule> ProgramModule::Load(ProgramFiles& files, std::string_view file,
                                                 std::string& why) {
  const std::vector<std::string> candidates = ProgramModuleCandidates(files, file);
  if (candidates.empty()) {
    why = std::string(file);
  }
  for (const std::string& candidate : candidates) {
    // RTLD_NOW makes a module with unresolved functions fail here, where the next candidate can
    // still be tried, and not at a later call.
    if (void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) {
      return ProgramModule(handle);
    }
    // Reading the message also clears it, so it is fetched once per failure.
    const char* error = dlerror();
    why += why.empty() ? "" : "; ";
    why += error != nullptr ? error : candidate;
  }
  return std::nullopt;
}

void* ProgramModule::Symbol(const char* name) const {
  return handle_ != nullptr ? dlsym(handle_.get(), name) : nullptr;
}

}  // namespace dca::posix
