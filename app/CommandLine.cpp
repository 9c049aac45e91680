#include "app/CommandLine.hpp"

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
#include "core/GammaRamp.hpp"
#include "core/RampFile.hpp"

namespace dca {
namespace {

constexpr std::string_view kSaveRamp = "--save-ramp";
constexpr std::string_view kApplyRamp = "--apply-ramp";
constexpr std::string_view kReset = "--reset";
constexpr std::string_view kHelp = "--help";
constexpr std::string_view kVersionOption = "--version";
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
      return texts::kTargetIsFolder;
    case SaveProblem::DiskFull:
      return texts::kDiskFull;
    case SaveProblem::WriteFailed:
      return texts::kWriteFailed;
  }
  return texts::kWriteFailed;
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
      case CommandKind::SaveRamp:
        return SaveRamp(command.file);
      case CommandKind::ApplyRamp:
        return ApplyRamp(command.file);
      case CommandKind::Reset:
        return ApplyToEveryOutput(IdentityRamp());
    }
    return ExitStatus::Usage;
  }

  ExitStatus Fail(ExitStatus status, std::string_view message) {
    // Nothing is left to tell the user when standard error itself fails.
    static_cast<void>(services_.streams.WriteError(
        Joined({texts::kProgramName, texts::kMessageSeparator, message, "\n"})));
    return status;
  }

 private:
  ExitStatus Print(std::string_view text) {
    if (!services_.streams.WriteOutput(text)) {
      return Fail(ExitStatus::Failure, Joined({texts::kStandardOutputFailed, texts::kFullStop}));
    }
    return ExitStatus::Success;
  }

  // Why there is no screen, with what failed below us.
  static std::string NoScreenText(const NoScreen& why) {
    return Joined(
        {NoScreenReasonText(why.reason), texts::kCauseOpen, why.detail, texts::kCauseClose});
  }

  ExitStatus SaveRamp(const std::string& file) {
    const OpenedScreen opened = services_.display.OpenScreen();
    if (!opened) {
      return Fail(ExitStatus::Failure,
                  Joined({NoScreenText(opened.error()), texts::kNothingSaved}));
    }
    ScreenGamma& screen = **opened;
    // The primary output, the one whose ramp the window starts from.
    const std::vector<OutputId> outputs = screen.Outputs();
    if (outputs.empty()) {
      return Fail(ExitStatus::Failure, Joined({texts::kNoDisplay, texts::kNothingSaved}));
    }
    const std::optional<GammaRamp> ramp = screen.Capture(outputs.front());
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

  ExitStatus ApplyRamp(const std::string& file) {
    FilePath path = PathFromUtf8(file);
    std::string shown = file;
    if (file.empty()) {
      // The window's ramp file, found as the window finds it.
      const std::optional<FilePath> directory = services_.files.ExecutableDirectory();
      if (!directory) {
        return Fail(ExitStatus::Failure,
                    Joined({texts::kProgramFolderUnknown, texts::kDisplayNotChanged}));
      }
      path = RampFilePath(*directory);
      shown = PathToUtf8(path);
      if (!services_.files.RampFileExists(path)) {
        return Fail(ExitStatus::Failure, Joined({texts::kDefaultRampFileMissing, Quoted(shown),
                                                 texts::kDisplayNotChanged}));
      }
    }
    // The whole file is read and checked before the display is even opened.
    GammaRamp ramp;
    if (const std::optional<RampFileError> error = LoadRampFile(services_.files, path, ramp)) {
      return Fail(ExitStatus::Failure,
                  Joined({texts::kRampFileBad, Quoted(shown), texts::kMessageSeparator,
                          RampFileProblemText(*error), texts::kDisplayNotChanged}));
    }
    return ApplyToEveryOutput(ramp);
  }

  ExitStatus ApplyToEveryOutput(const GammaRamp& ramp) {
    const OpenedScreen opened = services_.display.OpenScreen();
    if (!opened) {
      return Fail(ExitStatus::Failure,
                  Joined({NoScreenText(opened.error()), texts::kDisplayNotChanged}));
    }
    ScreenGamma& screen = **opened;
    const std::vector<OutputId> outputs = screen.Outputs();
    if (outputs.empty()) {
      return Fail(ExitStatus::Failure, Joined({texts::kNoDisplay, texts::kDisplayNotChanged}));
    }
    std::vector<OutputRamp> ramps;
    for (const OutputId output : outputs) {
      ramps.push_back({output, &ramp});
    }
    const std::vector<bool> accepted = screen.ApplyEach(ramps);
    ExitStatus status = ExitStatus::Success;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
      if (i < accepted.size() && accepted[i]) {
        continue;
      }
      // Outputs are counted from 1, the primary first, as the user sees them listed.
      status = Fail(ExitStatus::Failure,
                    outputs.size() == 1 ? Joined({texts::kDisplayRefused, texts::kFullStop})
                                        : Joined({texts::kOutputOpen, std::to_string(i + 1),
                                                  texts::kOutputOf, std::to_string(outputs.size()),
                                                  texts::kOutputRefused, texts::kFullStop}));
    }
    return status;
  }

  CommandLineServices services_;
};

}  // namespace

std::variant<Command, UsageError> ParseCommandLine(std::span<const std::string> arguments) {
  bool help = false;
  std::vector<std::pair<std::string_view, Command>> commands;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (!argument.starts_with("--")) {
      if (argument.starts_with("-") && argument != kStandardOutput) {
        return UsageError{Joined({texts::kUnknownOption, argument})};
      }
      return UsageError{Joined({texts::kUnexpectedArgument, argument})};
    }
    const Option option = SplitOption(argument);
    if (option.name == kSaveRamp || option.name == kApplyRamp) {
      const bool save = option.name == kSaveRamp;
      std::string_view file;
      if (option.value) {
        file = *option.value;
        if (file.empty()) {
          return UsageError{Joined({texts::kEmptyFileName, argument})};
        }
      } else if (save) {
        // A required file name is taken as it stands, whatever it starts with.
        if (i + 1 == arguments.size()) {
          return UsageError{Joined({texts::kMissingFileName, argument})};
        }
        file = arguments[++i];
        if (file.empty()) {
          return UsageError{Joined({texts::kEmptyFileName, argument})};
        }
      } else if (i + 1 < arguments.size() && !arguments[i + 1].starts_with("-")) {
        // The optional one only when it cannot be an option: "--apply-ramp --reset" is two.
        file = arguments[++i];
        if (file.empty()) {
          return UsageError{Joined({texts::kEmptyFileName, argument})};
        }
      }
      commands.emplace_back(
          option.name,
          Command{save ? CommandKind::SaveRamp : CommandKind::ApplyRamp, std::string(file)});
      continue;
    }
    const bool known =
        option.name == kReset || option.name == kHelp || option.name == kVersionOption;
    if (!known) {
      return UsageError{Joined({texts::kUnknownOption, option.name})};
    }
    if (option.value) {
      return UsageError{Joined({texts::kTakesNoValue, argument})};
    }
    if (option.name == kHelp) {
      help = true;
    } else {
      commands.emplace_back(
          option.name,
          Command{option.name == kReset ? CommandKind::Reset : CommandKind::Version, {}});
    }
  }
  if (help || commands.empty()) {
    return Command{CommandKind::Help, {}};
  }
  if (commands.size() > 1) {
    return UsageError{
        Joined({texts::kOneCommandOnly, commands[0].first, texts::kAnd, commands[1].first})};
  }
  return commands.front().second;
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
