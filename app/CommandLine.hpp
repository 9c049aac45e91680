#pragma once

#include <span>
#include <string>

#include "app/CommandLineMessages.hpp"
#include "app/CommandLineParser.hpp"
#include "app/CommandLineRunner.hpp"

namespace dca {

/// Runs the command that `arguments` (UTF-8, without the program's own name) ask for; a usage
/// error is said on standard error and touches nothing.
[[nodiscard]] ExitStatus RunCommandLine(std::span<const std::string> arguments,
                                        CommandLineServices services);

}  // namespace dca
