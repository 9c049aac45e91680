#pragma once

#include <span>
#include <string>
#include <variant>

#include "platform/DisplayGamma.hpp"
#include "platform/FileWriter.hpp"
#include "platform/ProgramFiles.hpp"
#include "platform/StandardStreams.hpp"

namespace dca {

/// The command line's exit status.
enum class ExitStatus : int {
  Success = 0,  ///< every output took the ramp, or the file was saved
  Failure = 1,  ///< a bad or missing file, a failed save, or a display that refused the ramp
  Usage = 2,    ///< the arguments make no command; nothing was done
};

/// What the arguments ask for.
enum class CommandKind { Help, Version, SaveRamp, ApplyRamp, Reset };

/// One command and its file. `file` is UTF-8, empty for the default ramp file of ApplyRamp;
/// "-" for SaveRamp means standard output.
struct Command {
  CommandKind kind = CommandKind::Help;
  std::string file;

  friend bool operator==(const Command&, const Command&) = default;
};

/// Arguments that make no command: the message says why (without the hint to --help).
struct UsageError {
  std::string message;

  friend bool operator==(const UsageError&, const UsageError&) = default;
};

/// The command that `arguments` (UTF-8, without the program's own name) ask for. Options:
/// --save-ramp FILE, --apply-ramp [FILE], --reset, --help, --version; a value may also follow
/// an option after "=". --help wins over any other command; otherwise exactly one command.
[[nodiscard]] std::variant<Command, UsageError> ParseCommandLine(
    std::span<const std::string> arguments);

/// The services the command line runs against; all outlive the run.
struct CommandLineServices {
  DisplayGammaService& display;
  ProgramFiles& files;
  FileWriter& writer;
  StandardStreams& streams;
};

/// Runs the command that `arguments` ask for; messages in Chinese go to standard error. A usage
/// error or a bad file leaves the display untouched.
[[nodiscard]] ExitStatus RunCommandLine(std::span<const std::string> arguments,
                                        CommandLineServices services);

}  // namespace dca
