#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "core/GammaRamp.hpp"
#include "platform/DisplayGamma.hpp"
#include "platform/FileWriter.hpp"
#include "platform/ProgramFiles.hpp"
#include "platform/StandardStreams.hpp"

namespace dca {

/// The command line's exit status.
enum class ExitStatus : int {
  Success = 0,  ///< every output took the ramp, or the file was saved
  Failure = 1,  ///< a bad or missing file, a failed save, or a display that refused the ramp
  Usage = 2,    ///< the arguments make no command or name no output in use; nothing was done
};

/// What the arguments ask for.
enum class CommandKind { Help, Version, ListOutputs, SaveRamp, ApplyRamp, Adjust, Reset };

/// The percents of Adjust, red, green and blue, as the sliders would hold them.
using ChannelPercents = std::array<ChannelPercent, kChannels>;

/// One command and what it works on. `file` is UTF-8, empty for the default ramp file of
/// ApplyRamp and Adjust; "-" for SaveRamp means standard output. `percents` only for Adjust.
/// `output` names the one output that SaveRamp, ApplyRamp, Adjust and Reset work on; empty for
/// the primary output (SaveRamp) or every output (the others).
struct Command {
  CommandKind kind = CommandKind::Help;
  std::string file;
  ChannelPercents percents{};
  std::string output;

  friend bool operator==(const Command&, const Command&) = default;
};

/// Arguments that make no command: the message says why (without the hint to --help).
struct UsageError {
  std::string message;

  friend bool operator==(const UsageError&, const UsageError&) = default;
};

/// The command that `arguments` (UTF-8, without the program's own name) ask for. Options:
/// --save-ramp FILE, --apply-ramp [FILE], --adjust R,G,B [FILE], --reset, --list-outputs,
/// --help (-h), --version (-V), and --output NAME once with one of the first four; the value of a
/// long option may also follow it after "=". A required value is taken as it stands; an optional
/// FILE only when it does not start with "-", or as the argument after "--", which ends the
/// options. --help wins over any other command; otherwise exactly one command.
[[nodiscard]] std::variant<Command, UsageError> ParseCommandLine(
    std::span<const std::string> arguments);

/// The services the command line runs against; all outlive the run.
struct CommandLineServices {
  DisplayGammaService& display;
  ProgramFiles& files;
  FileWriter& writer;
  StandardStreams& streams;
};

/// `message` as a line for standard error, after the program's name:
/// "display-colour-adjuster：…\n".
[[nodiscard]] std::string ProgramMessageLine(std::string_view message);

/// Runs the command that `arguments` ask for; messages in Chinese go to standard error. A usage
/// error or a bad file leaves the display untouched.
[[nodiscard]] ExitStatus RunCommandLine(std::span<const std::string> arguments,
                                        CommandLineServices services);

}  // namespace dca
