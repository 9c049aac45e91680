#include "app/CommandLine.hpp"

#include <expected>

namespace dca {

ExitStatus RunCommandLine(std::span<const std::string> arguments, CommandLineServices services) {
  const std::expected<Command, UsageError> command = ParseCommandLine(arguments);
  if (!command) {
    // Nothing is left to tell the user when standard error itself fails.
    static_cast<void>(
        services.streams.WriteError(ProgramMessageLine(UsageMessage(command.error().message))));
    return ExitStatus::Usage;
  }
  return RunCommand(*command, services);
}

}  // namespace dca
