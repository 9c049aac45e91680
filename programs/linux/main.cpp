#include <dlfcn.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/CommandLine.hpp"
#include "app/Texts.hpp"
#include "platform/linux/LinuxDisplayGamma.hpp"
#include "platform/linux/posix/PosixFileWriter.hpp"
#include "platform/linux/posix/PosixProgramFiles.hpp"
#include "platform/linux/posix/PosixStandardStreams.hpp"
#include "platform/linux/posix/ProgramModule.hpp"
#include "platform/linux/posix/XdgKeptAdjustment.hpp"
#include "platform/linux/wayland/holder/HolderProcess.hpp"
#include "ui/qt/WindowModule.hpp"

namespace {

// The window and Qt live in a module loaded only here: linked into the program, Qt's libraries
// alone would take longer to load than a whole command-line run.
int RunWindow(int argc, char** argv, dca::ProgramFiles& files, dca::StandardStreams& streams) {
  // By full path: the loader's own search would not look beside the program.
  void* module = nullptr;
  std::string why;  // each failed attempt's reason
  for (const std::string& candidate :
       dca::posix::ProgramModuleCandidates(files, dca::qt::kWindowModuleFile)) {
    module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module != nullptr) {
      break;
    }
    const char* error = dlerror();
    why += why.empty() ? "" : "; ";
    why += error != nullptr ? error : candidate;
  }
  void* entry = module != nullptr ? dlsym(module, dca::qt::kWindowEntryName) : nullptr;
  if (entry == nullptr) {
    if (module != nullptr) {
      why = dca::qt::kWindowEntryName;
    }
    static_cast<void>(streams.WriteError(
        dca::ProgramMessageLine(std::string(dca::texts::kWindowModuleMissing) + why)));
    return 1;
  }
  // The module stays loaded until the process ends, as Qt expects.
  return reinterpret_cast<dca::qt::WindowEntry>(entry)(argc, argv);
}

}  // namespace

int main(int argc, char** argv) {
  // The hidden mode that keeps a Wayland session's gamma controls; it never starts Qt.
  if (const std::optional<int> status = dca::holder::RunHolderMode(argc, argv)) {
    return *status;
  }
  dca::posix::PosixStandardStreams streams;
  dca::posix::PosixProgramFiles files;
  if (argc <= 1) {
    return RunWindow(argc, argv, files, streams);
  }
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  // A command ends before any monitor could come or go. Nothing connects to a display before a
  // command asks for it.
  const std::unique_ptr<dca::DisplayGammaService> display =
      dca::linux_gamma::MakeDisplayGamma(dca::ChangeWatch::Unwatched);
  dca::posix::PosixFileWriter writer;
  dca::posix::XdgKeptAdjustment kept(files, writer);
  return static_cast<int>(dca::RunCommandLine(
      arguments, dca::CommandLineServices{*display, files, writer, streams, kept}));
}
