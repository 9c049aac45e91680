#pragma once

#include <systemd/sd-bus.h>

#include <chrono>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Error.hpp"

namespace dca::holder {

/// The argument that starts the program's hidden holder mode.
inline constexpr std::string_view kHolderArgument = "--gamma-holder";

/// How to start a holder: the file to run and its whole argument list, argv[0] first.
struct HolderLaunch {
  std::string executable;
  std::vector<std::string> arguments;
};

/// This program in its hidden holder mode, under its own path and name (`ps` and `top` show the
/// program, not /proc/self/exe).
[[nodiscard]] HolderLaunch ThisProgramAsHolder();

/// How long a start may take before the starter gives up on it.
inline constexpr std::chrono::milliseconds kStartTimeout{10000};

/// Starts a holder with `launch`, detached from this process (a session of its own, its
/// environment this one's, so that it reaches the same compositor and bus), and waits up to
/// kStartTimeout for `name` to get an owner on `bus`, or for the holder to end. The owner's unique
/// name (also when another start got there first), or what went wrong.
[[nodiscard]] std::expected<std::string, Error> StartHolder(sd_bus* bus, const std::string& name,
                                                            const HolderLaunch& launch);

}  // namespace dca::holder
