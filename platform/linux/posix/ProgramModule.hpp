#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "platform/Error.hpp"
#include "platform/ProgramFiles.hpp"

namespace dca::posix {

/// A module installed with the program, loaded by full path (the loader's own search would not
/// look beside the program). It stays loaded until the process ends: a module that brings Qt
/// leaves threads and exit handlers behind that unloading it would pull from under them.
class ProgramModule {
 public:
  /// Loads `file` from the program's installed module folder (relative to the program's), else
  /// from beside the program (the build tree); otherwise an error naming `file`, with each
  /// attempt's reason.
  [[nodiscard]] static std::expected<ProgramModule, Error> Load(ProgramFiles& files,
                                                                std::string_view file);

  /// The address of the module's symbol `name`.
  [[nodiscard]] std::expected<void*, Error> Symbol(const char* name) const;

 private:
  explicit ProgramModule(void* handle) : handle_(handle) {}

  void* handle_;
};

}  // namespace dca::posix
