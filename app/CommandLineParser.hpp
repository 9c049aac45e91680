#pragma once

#include <expected>
#include <span>
#include <string>

#include "app/CommandLineOptions.hpp"

namespace dca {

/// Arguments that make no command: the message says why (without the hint to --help).
struct UsageError {
  std::string message;

  friend bool operator==(const UsageError&, const UsageError&) = default;
};

/// The command that `arguments` (UTF-8, without the program's own name) ask for, read by the
/// rules of kOptions: the value of a long option may also follow it after "="; a required value
/// is taken as it stands; an optional FILE only when it does not start with "-", or as the
/// argument after "--", which ends the options. --output once, with a command that takes it.
/// --help wins over any other command; otherwise exactly one command.
[[nodiscard]] std::expected<Command, UsageError> ParseCommandLine(
    std::span<const std::string> arguments);

}  // namespace dca
