#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/ChannelAdjust.hpp"
#include "core/GammaRamp.hpp"

namespace dca {

/// What the arguments ask for.
enum class CommandKind {
  Help,
  Version,
  ListOutputs,
  SaveRamp,
  ApplyRamp,
  Adjust,
  Reset,
  KeepAtLogin,
  ApplyKept,
  Forget,
};

/// The percents of Adjust, red, green and blue, as the sliders would hold them.
using ChannelPercents = std::array<ChannelPercent, kChannels>;

/// One command and what it works on. `file` is UTF-8, empty for the default ramp file of
/// ApplyRamp and Adjust; "-" for SaveRamp means standard output. `percents` only for Adjust.
/// `output` names the one output that a command that works on outputs works on; empty for the
/// primary output (SaveRamp) or every output (the others).
struct Command {
  CommandKind kind = CommandKind::Help;
  std::string file;
  ChannelPercents percents{};
  std::string output;

  friend bool operator==(const Command&, const Command&) = default;
};

/// How an option takes its value.
enum class Takes {
  Nothing,
  File,                     ///< required, taken as it stands
  OptionalFile,             ///< only when it cannot be an option, or after "--"
  PercentsAndOptionalFile,  ///< required percents taken as they stand, then an optional file
  OutputName,               ///< required, taken as it stands; names the output of the command
};

/// One option of the command line.
struct OptionRule {
  std::string_view name;
  std::string_view shortName;          ///< empty when there is none
  std::optional<CommandKind> command;  ///< none for --output, which goes with a command
  Takes takes = Takes::Nothing;
  bool takesOutput = false;  ///< works on outputs, so --output may name one
};

inline constexpr std::string_view kOutputOption = "--output";
inline constexpr std::string_view kEndOfOptions = "--";
/// As a file name: standard output for --save-ramp; never an option.
inline constexpr std::string_view kStandardOutput = "-";
/// What the log-in entry runs.
inline constexpr std::string_view kApplyKeptOption = "--apply-kept";

/// Every option the command line takes; the parser reads nothing else.
inline constexpr std::array<OptionRule, 11> kOptions{{
    {"--save-ramp", {}, CommandKind::SaveRamp, Takes::File, true},
    {"--apply-ramp", {}, CommandKind::ApplyRamp, Takes::OptionalFile, true},
    {"--adjust", {}, CommandKind::Adjust, Takes::PercentsAndOptionalFile, true},
    {"--reset", {}, CommandKind::Reset, Takes::Nothing, true},
    {"--keep-at-login", {}, CommandKind::KeepAtLogin, Takes::Nothing, true},
    {kApplyKeptOption, {}, CommandKind::ApplyKept, Takes::Nothing, false},
    {"--forget", {}, CommandKind::Forget, Takes::Nothing, false},
    {"--list-outputs", {}, CommandKind::ListOutputs, Takes::Nothing, false},
    {kOutputOption, {}, std::nullopt, Takes::OutputName, false},
    {"--help", "-h", CommandKind::Help, Takes::Nothing, false},
    {"--version", "-V", CommandKind::Version, Takes::Nothing, false},
}};

/// The rule of the option called `name` (long or short); null for none.
[[nodiscard]] constexpr const OptionRule* FindOption(std::string_view name) {
  for (const OptionRule& rule : kOptions) {
    if (rule.name == name || (!rule.shortName.empty() && rule.shortName == name)) {
      return &rule;
    }
  }
  return nullptr;
}

}  // namespace dca
