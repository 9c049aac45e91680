#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/CommandLine.hpp"
#include "app/StandardErrorLog.hpp"
#include "app/Texts.hpp"
#include "platform/Error.hpp"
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
  const std::expected<dca::posix::ProgramModule, dca::Error> module =
      dca::posix::ProgramModule::Load(files, dca::qt::kWindowModuleFile);
  const std::expected<void*, dca::Error> entry =
      module ? module->Symbol(dca::qt::kWindowEntryName) : std::unexpected(module.error());
  if (!entry) {
    static_cast<void>(streams.WriteError(dca::ProgramMessageLine(
        std::string(dca::texts::kWindowModuleMissing) + entry.error().Text())));
    return 1;
  }
  return reinterpret_cast<dca::qt::WindowEntry>(*entry)(argc, argv);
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
  dca::StandardErrorLog log(streams);
  const std::unique_ptr<dca::DisplayGammaService> display =
      dca::linux_gamma::MakeDisplayGamma(log, dca::ChangeWatch::Unwatched);
  dca::posix::PosixFileWriter writer;
  dca::posix::XdgKeptAdjustment kept(files, writer);
  return static_cast<int>(dca::RunCommandLine(
      arguments, dca::CommandLineServices{*display, files, writer, streams, kept}));
}
