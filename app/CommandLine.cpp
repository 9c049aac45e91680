#include "app/CommandLine.hpp"

#include <algorithm>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/AdjusterController.hpp"
#include "app/Layout.hpp"
#include "app/NoScreenText.hpp"
#include "app/PathText.hpp"
#include "app/RampFileLoad.hpp"
#include "app/Texts.hpp"
#include "app/Version.hpp"
#include "core/ChannelAdjust.hpp"
#include "core/GammaRamp.hpp"
#include "core/RampFile.hpp"

namespace dca {
namespace {

constexpr std::string_view kSaveRamp = "--save-ramp";
constexpr std::string_view kApplyRamp = "--apply-ramp";
constexpr std::string_view kAdjust = "--adjust";
constexpr std::string_view kReset = "--reset";
constexpr std::string_view kListOutputs = "--list-outputs";
constexpr std::string_view kOutputOption = "--output";
constexpr std::string_view kHelp = "--help";
constexpr std::string_view kShortHelp = "-h";
constexpr std::string_view kVersionOption = "--version";
constexpr std::string_view kShortVersion = "-V";
constexpr std::string_view kEndOfOptions = "--";
constexpr std::string_view kStandardOutput = "-";

std::string Joined(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (const std::string_view part : parts) {
    text += part;
  }
  return text;
}

std::string Quoted(std::string_view path) {
  return Joined({texts::kPathOpen, path, texts::kPathClose});
}

std::string_view SaveProblemText(SaveProblem problem) {
  switch (problem) {
    case SaveProblem::NoFolder:
      return texts::kNoFolder;
    case SaveProblem::NotWritable:
      return texts::kNotWritable;
    case SaveProblem::TargetIsFolder:
      return texts::kIsFolder;
    case SaveProblem::DiskFull:
      return texts::kDiskFull;
    case SaveProblem::WriteFailed:
      return texts::kWriteFailed;
  }
  return texts::kWriteFailed;
}

// The command line's finer reason for a file that did not open; nullopt where the window's
// problem text says it (无法打开文件) or the file opened.
std::optional<std::string_view> OpenFailureText(FileReadStatus status) {
  switch (status) {
    case FileReadStatus::NotFound:
      return texts::kFileNotFound;
    case FileReadStatus::IsFolder:
      return texts::kIsFolder;
    case FileReadStatus::NotAllowed:
      return texts::kNotReadable;
    case FileReadStatus::Read:
    case FileReadStatus::CannotOpen:
    case FileReadStatus::CannotRead:
      break;
  }
  return std::nullopt;
}

struct Option {
  std::string_view name;
  std::optional<std::string_view> value;  // after "="
};

Option SplitOption(std::string_view argument) {
  const std::size_t equals = argument.find('=');
  if (equals == std::string_view::npos) {
    return {argument, std::nullopt};
  }
  return {argument.substr(0, equals), argument.substr(equals + 1)};
}

class Runner {
 public:
  explicit Runner(CommandLineServices services) : services_(services) {}

  ExitStatus Run(const Command& command) {
    switch (command.kind) {
      case CommandKind::Help:
        return Print(texts::kHelp);
      case CommandKind::Version:
        return Print(Joined({layout::kWindow.title, " ", kVersion, "\n"}));
      case CommandKind::ListOutputs:
        return ListOutputs();
      case CommandKind::SaveRamp:
        return SaveRamp(command.file, command.output);
      case CommandKind::ApplyRamp:
        return ApplyRamp(command.file, command.output);
      case CommandKind::Adjust:
        return Adjust(command.file, command.percents, command.output);
      case CommandKind::Reset:
        return ApplyToOutputs(IdentityRamp(), command.output);
    }
    return ExitStatus::Usage;
  }

  ExitStatus Fail(ExitStatus status, std::string_view message) {
    // Nothing is left to tell the user when standard error itself fails.
    static_cast<void>(services_.streams.WriteError(ProgramMessageLine(message)));
    return status;
  }

 private:
  // What a command does when it is given no file and there is no ramp file beside the program.
  enum class WithoutRampFile { Fail, Identity };

  ExitStatus Print(std::string_view text) {
    if (!services_.streams.WriteOutput(text)) {
      return Fail(ExitStatus::Failure, Joined({texts::kStandardOutputFailed, texts::kFullStop}));
    }
    return ExitStatus::Success;
  }

  // Why there is no screen, with what failed below us.
  static std::string NoScreenText(const NoScreen& why) {
    return Joined(
        {NoScreenReasonText(why.reason), texts::kCauseOpen, why.error.Text(), texts::kCauseClose});
  }

  // How a command ends before it could do its work.
  struct Stop {
    ExitStatus status;
    std::string message;
  };

  // The outputs in use that a command works on, primary first: the one named `name`, or every
  // one when the name is empty. `nothingDone` ends the message of a failure.
  static std::expected<std::vector<OutputInfo>, Stop> Targets(ScreenGamma& screen,
                                                              const std::string& name,
                                                              std::string_view nothingDone) {
    std::vector<OutputInfo> listing = screen.Listing();
    if (listing.empty()) {
      return std::unexpected(Stop{ExitStatus::Failure, Joined({texts::kNoDisplay, nothingDone})});
    }
    if (name.empty()) {
      return listing;
    }
    const auto named = std::find_if(listing.begin(), listing.end(),
                                    [&name](const OutputInfo& o) { return o.name == name; });
    if (named != listing.end()) {
      return std::vector<OutputInfo>{*named};
    }
    std::string names;
    for (const OutputInfo& output : listing) {
      names += names.empty() ? "" : texts::kNameSeparator;
      names += output.name;
    }
    return std::unexpected(
        Stop{ExitStatus::Usage, Joined({texts::kNoSuchOutput, Quoted(name), texts::kOutputsInUse,
                                        names, texts::kOutputsInUseEnd, texts::kSeeHelp})});
  }

  ExitStatus ListOutputs() {
    const OpenedScreen opened = services_.display.OpenScreen();
    if (!opened) {
      return Fail(ExitStatus::Failure, Joined({NoScreenText(opened.error()), texts::kFullStop}));
    }
    std::string lines;
    for (const OutputInfo& output : (*opened)->Listing()) {
      lines += Joined({output.name, texts::kListSeparator,
                       output.primary ? texts::kPrimaryOutput : texts::kOtherOutput,
                       texts::kListSeparator, std::to_string(output.gammaSize), "\n"});
    }
    return Print(lines);
  }

  ExitStatus SaveRamp(const std::string& file, const std::string& output) {
    const OpenedScreen opened = services_.display.OpenScreen();
    if (!opened) {
      return Fail(ExitStatus::Failure,
                  Joined({NoScreenText(opened.error()), texts::kNothingSaved}));
    }
    // The named output, or else the primary one, whose ramp the window starts from.
    const std::expected<std::vector<OutputInfo>, Stop> targets =
        Targets(**opened, output, texts::kNothingSaved);
    if (!targets) {
      return Fail(targets.error().status, targets.error().message);
    }
    const std::expected<GammaRamp, Error> ramp = (*opened)->Capture(targets->front().name);
    if (!ramp || !IsUsableRamp(*ramp)) {
      return Fail(ExitStatus::Failure, Joined({texts::kCaptureFailed, texts::kNothingSaved}));
    }
    const std::string text = FormatRampText(*ramp);
    if (file == kStandardOutput) {
      return Print(text);
    }
    if (const std::optional<SaveProblem> problem =
            services_.writer.SaveFile(PathFromUtf8(file), text)) {
      return Fail(ExitStatus::Failure,
                  Joined({texts::kSaveFailed, Quoted(file), texts::kMessageSeparator,
                          SaveProblemText(*problem), texts::kOldFileKept}));
    }
    return ExitStatus::Success;
  }

  // The ramp of `file`, or without one of the ramp file beside the program, read and checked
  // whole before the display is even opened; otherwise the message that says why not.
  std::expected<GammaRamp, std::string> ReadRamp(const std::string& file, WithoutRampFile without) {
    FilePath path = PathFromUtf8(file);
    std::string shown = file;
    if (file.empty()) {
      // The window's ramp file, found as the window finds it.
      const std::optional<FilePath> directory = services_.files.ExecutableDirectory();
      if (!directory) {
        return std::unexpected(Joined({texts::kProgramFolderUnknown, texts::kDisplayNotChanged}));
      }
      path = RampFilePath(*directory);
      shown = PathToUtf8(path);
      if (!services_.files.RampFileExists(path)) {
        if (without == WithoutRampFile::Identity) {
          return IdentityRamp();
        }
        return std::unexpected(
            Joined({texts::kDefaultRampFileMissing, Quoted(shown), texts::kDisplayNotChanged}));
      }
    }
    const FileContents contents = services_.files.ReadFile(path, kMaxRampFileBytes);
    std::string problem;
    GammaRamp ramp;
    if (const std::optional<std::string_view> why = OpenFailureText(contents.status)) {
      problem = *why;
    } else if (const std::optional<RampFileError> error = ParseRampFileContents(contents, ramp)) {
      problem = RampFileProblemText(*error);
    } else {
      return ramp;
    }
    return std::unexpected(Joined({texts::kRampFileBad, Quoted(shown), texts::kMessageSeparator,
                                   problem, texts::kDisplayNotChanged}));
  }

  ExitStatus ApplyRamp(const std::string& file, const std::string& output) {
    const std::expected<GammaRamp, std::string> ramp = ReadRamp(file, WithoutRampFile::Fail);
    if (!ramp) {
      return Fail(ExitStatus::Failure, ramp.error());
    }
    return ApplyToOutputs(*ramp, output);
  }

  // The sliders' arithmetic on the file's ramp, never on the one in force: the same command
  // twice gives the same display.
  ExitStatus Adjust(const std::string& file, const ChannelPercents& percents,
                    const std::string& output) {
    const std::expected<GammaRamp, std::string> base = ReadRamp(file, WithoutRampFile::Identity);
    if (!base) {
      return Fail(ExitStatus::Failure, base.error());
    }
    GammaRamp adjusted = *base;
    for (ChannelIndex channel = 0; channel < kChannels; ++channel) {
      const ChannelPercent percent = percents[static_cast<std::size_t>(channel)];
      if (AdjustChannel(*base, adjusted, percent, channel) != AdjustStatus::Ok) {
        return Fail(ExitStatus::Usage,
                    Joined({texts::kPercentsOutOfRange, std::to_string(percent), texts::kSeeHelp}));
      }
    }
    return ApplyToOutputs(adjusted, output);
  }

  // Sends `ramp` to the output named `output`, or to every output when the name is empty.
  ExitStatus ApplyToOutputs(const GammaRamp& ramp, const std::string& output) {
    const OpenedScreen opened = services_.display.OpenScreen();
    if (!opened) {
      return Fail(ExitStatus::Failure,
                  Joined({NoScreenText(opened.error()), texts::kDisplayNotChanged}));
    }
    ScreenGamma& screen = **opened;
    const std::expected<std::vector<OutputInfo>, Stop> targets =
        Targets(screen, output, texts::kDisplayNotChanged);
    if (!targets) {
      return Fail(targets.error().status, targets.error().message);
    }
    std::vector<OutputRamp> ramps;
    for (const OutputInfo& target : *targets) {
      ramps.push_back({target.name, &ramp});
    }
    const std::vector<Applied> accepted = screen.ApplyEach(ramps);
    ExitStatus status = ExitStatus::Success;
    for (std::size_t i = 0; i < targets->size(); ++i) {
      if (i < accepted.size() && accepted[i]) {
        continue;
      }
      // A named output is told by its name; otherwise outputs are counted from 1, the primary
      // first, as the user sees them listed.
      const std::size_t count = targets->size();
      status = Fail(ExitStatus::Failure,
                    !output.empty() ? Joined({texts::kNamedOutputOpen, Quoted(output),
                                              texts::kNamedOutputRefused, texts::kFullStop})
                    : count == 1
                        ? Joined({texts::kDisplayRefused, texts::kFullStop})
                        : Joined({texts::kOutputOpen, std::to_string(i + 1), texts::kOutputOf,
                                  std::to_string(count), texts::kOutputRefused, texts::kFullStop}));
    }
    return status;
  }

  CommandLineServices services_;
};

// The percents of --adjust: three decimal integers separated by commas, each with an optional
// sign and nothing else (no spaces), within the sliders' range.
std::variant<ChannelPercents, UsageError> ParsePercents(std::string_view text) {
  const UsageError malformed{Joined({texts::kBadPercents, text})};
  // Digits beyond what the range needs are not accumulated, so nothing overflows.
  constexpr int kBeyondRange = 1000;
  std::vector<int> numbers;
  std::size_t at = 0;
  for (;;) {
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
      negative = text[at] == '-';
      ++at;
    }
    const std::size_t digits = at;
    int magnitude = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
      magnitude = std::min(magnitude * 10 + (text[at] - '0'), kBeyondRange);
    }
    if (at == digits) {
      return malformed;
    }
    numbers.push_back(negative ? -magnitude : magnitude);
    if (at == text.size()) {
      break;
    }
    if (text[at++] != ',') {
      return malformed;
    }
  }
  ChannelPercents percents{};
  if (numbers.size() != percents.size()) {
    return malformed;
  }
  for (std::size_t channel = 0; channel < percents.size(); ++channel) {
    if (numbers[channel] < kLowestPercent || numbers[channel] > kHighestPercent) {
      return UsageError{Joined({texts::kPercentsOutOfRange, text})};
    }
    percents[channel] = static_cast<ChannelPercent>(numbers[channel]);
  }
  return percents;
}

// How an option takes its value.
enum class Takes {
  Nothing,
  File,                     // required, taken as it stands
  OptionalFile,             // only when it cannot be an option, or after "--"
  PercentsAndOptionalFile,  // required percents taken as they stand, then an optional file
};

struct OptionRule {
  std::string_view name;
  std::string_view shortName;
  CommandKind kind;
  Takes takes;
  bool takesOutput;  // works on the outputs, so --output may name one
};

constexpr OptionRule kOptionRules[] = {
    {kSaveRamp, {}, CommandKind::SaveRamp, Takes::File, true},
    {kApplyRamp, {}, CommandKind::ApplyRamp, Takes::OptionalFile, true},
    {kAdjust, {}, CommandKind::Adjust, Takes::PercentsAndOptionalFile, true},
    {kReset, {}, CommandKind::Reset, Takes::Nothing, true},
    {kListOutputs, {}, CommandKind::ListOutputs, Takes::Nothing, false},
    {kHelp, kShortHelp, CommandKind::Help, Takes::Nothing, false},
    {kVersionOption, kShortVersion, CommandKind::Version, Takes::Nothing, false},
};

// The value an option needs: after "=" or else the next argument, which it consumes; never empty.
// `missing` and `empty` start the message when there is none.
std::variant<std::string_view, UsageError> RequiredValue(const Option& option,
                                                         std::span<const std::string> arguments,
                                                         std::size_t& i, std::string_view missing,
                                                         std::string_view empty) {
  const std::string_view argument = arguments[i];
  if (!option.value && i + 1 == arguments.size()) {
    return UsageError{Joined({missing, argument})};
  }
  const std::string_view value = option.value ? *option.value : std::string_view(arguments[++i]);
  if (value.empty()) {
    return UsageError{Joined({empty, argument})};
  }
  return value;
}

const OptionRule* FindRule(std::string_view name) {
  for (const OptionRule& rule : kOptionRules) {
    if (rule.name == name || (!rule.shortName.empty() && rule.shortName == name)) {
      return &rule;
    }
  }
  return nullptr;
}

}  // namespace

std::variant<Command, UsageError> ParseCommandLine(std::span<const std::string> arguments) {
  bool help = false;
  bool optionsEnded = false;
  // The last command still takes an optional file: the next argument when it cannot be an
  // option, or the first after "--".
  bool fileMayFollow = false;
  std::vector<std::pair<std::string_view, Command>> commands;
  std::optional<std::string_view> output;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    const bool looksLikeOption = argument.starts_with("-") && argument != kStandardOutput;
    if (fileMayFollow && (optionsEnded || !argument.starts_with("-"))) {
      fileMayFollow = false;
      if (argument.empty()) {
        return UsageError{Joined({texts::kEmptyFileName, commands.back().first})};
      }
      commands.back().second.file = argument;
      continue;
    }
    if (optionsEnded) {
      return UsageError{Joined({texts::kUnexpectedArgument, argument})};
    }
    if (argument == kEndOfOptions) {
      optionsEnded = true;
      continue;
    }
    // Only long options take a value after "=".
    const Option option =
        argument.starts_with("--") ? SplitOption(argument) : Option{argument, std::nullopt};
    // The output is no command: a file may still follow it for the command before.
    if (option.name == kOutputOption) {
      if (output) {
        return UsageError{std::string(texts::kOutputGivenTwice)};
      }
      const std::variant<std::string_view, UsageError> name =
          RequiredValue(option, arguments, i, texts::kMissingOutputName, texts::kEmptyOutputName);
      if (const auto* error = std::get_if<UsageError>(&name)) {
        return *error;
      }
      output = std::get<std::string_view>(name);
      continue;
    }
    fileMayFollow = false;
    if (!looksLikeOption) {
      return UsageError{Joined({texts::kUnexpectedArgument, argument})};
    }
    const OptionRule* rule = FindRule(option.name);
    if (rule == nullptr) {
      return UsageError{Joined({texts::kUnknownOption, option.name})};
    }
    Command command{rule->kind, {}, {}, {}};
    switch (rule->takes) {
      case Takes::Nothing:
        if (option.value) {
          return UsageError{Joined({texts::kTakesNoValue, argument})};
        }
        break;
      case Takes::OptionalFile:
        if (!option.value) {
          fileMayFollow = true;
          break;
        }
        [[fallthrough]];
      case Takes::File: {
        const std::variant<std::string_view, UsageError> file =
            RequiredValue(option, arguments, i, texts::kMissingFileName, texts::kEmptyFileName);
        if (const auto* error = std::get_if<UsageError>(&file)) {
          return *error;
        }
        command.file = std::get<std::string_view>(file);
        break;
      }
      case Takes::PercentsAndOptionalFile: {
        const std::variant<std::string_view, UsageError> text =
            RequiredValue(option, arguments, i, texts::kMissingPercents, texts::kEmptyPercents);
        if (const auto* error = std::get_if<UsageError>(&text)) {
          return *error;
        }
        const std::variant<ChannelPercents, UsageError> percents =
            ParsePercents(std::get<std::string_view>(text));
        if (const auto* error = std::get_if<UsageError>(&percents)) {
          return *error;
        }
        command.percents = std::get<ChannelPercents>(percents);
        fileMayFollow = true;
        break;
      }
    }
    if (rule->kind == CommandKind::Help) {
      help = true;
    } else {
      commands.emplace_back(option.name, std::move(command));
    }
  }
  if (help || (commands.empty() && !output)) {
    return Command{CommandKind::Help, {}, {}, {}};
  }
  if (commands.size() > 1) {
    return UsageError{
        Joined({texts::kOneCommandOnly, commands[0].first, texts::kAnd, commands[1].first})};
  }
  if (output) {
    if (commands.empty() || !FindRule(commands.front().first)->takesOutput) {
      return UsageError{std::string(texts::kOutputWithoutCommand)};
    }
    commands.front().second.output = *output;
  }
  return commands.front().second;
}

std::string ProgramMessageLine(std::string_view message) {
  return Joined({texts::kProgramName, texts::kMessageSeparator, message, "\n"});
}

ExitStatus RunCommandLine(std::span<const std::string> arguments, CommandLineServices services) {
  Runner runner(services);
  const std::variant<Command, UsageError> parsed = ParseCommandLine(arguments);
  if (const auto* usage = std::get_if<UsageError>(&parsed)) {
    return runner.Fail(ExitStatus::Usage, Joined({usage->message, texts::kSeeHelp}));
  }
  return runner.Run(std::get<Command>(parsed));
}

}  // namespace dca
