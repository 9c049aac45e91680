#pragma once

#include <dlfcn.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ProgramFiles.hpp"
#include "platform/UniqueHandle.hpp"

namespace dca::posix {

/// Where a module installed with the program may be: in its installed folder relative to the
/// program's, then beside the program (the build tree). Empty when the program's folder is
/// unknown.
[[nodiscard]] std::vector<std::string> ProgramModuleCandidates(ProgramFiles& files,
                                                               std::string_view file);

/// A module installed with the program, loaded by full path (the loader's own search would not
/// look beside the program) and unloaded when destroyed.
class ProgramModule {
 public:
  /// Loads the first of ProgramModuleCandidates(files, file) that loads; nullopt with each
  /// attempt's reason in `why` otherwise.
  [[nodiscard]] static std::optional<ProgramModule> Load(ProgramFiles& files, std::string_view file,
                                                         std::string& why);

  /// The address of the module's symbol `name`; null when it has none.
  [[nodiscard]] void* Symbol(const char* name) const;

 private:
  explicit ProgramModule(void* handle) : handle_(handle) {}

  UniqueHandle<void*, &dlclose> handle_;
};

}  // namespace dca::posix
