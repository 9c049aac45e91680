#include "app/CommandLineParser.hpp"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "app/CommandLineMessages.hpp"
#include "app/Texts.hpp"

namespace dca {
namespace {

// An argument split at its first "=", for long options only.
struct Option {
  std::string_view name;
  std::optional<std::string_view> value;  // after "="
};

Option SplitOption(std::string_view argument) {
  const std::size_t equals =
      argument.starts_with("--") ? argument.find('=') : std::string_view::npos;
  if (equals == std::string_view::npos) {
    return {argument, std::nullopt};
  }
  return {argument.substr(0, equals), argument.substr(equals + 1)};
}

UsageError Usage(std::string_view text, std::string_view what) {
  return UsageError{Joined({text, what})};
}

// The percents of --adjust: three decimal integers separated by commas, each with an optional
// sign and nothing else (no spaces), within the sliders' range.
std::expected<ChannelPercents, UsageError> ParsePercents(std::string_view text) {
  const auto malformed = std::unexpected(Usage(texts::kBadPercents, text));
  // Digits beyond what the range needs are not accumulated, so nothing overflows.
  constexpr int kBeyondRange = 1000;
  std::vector<int> numbers;
  std::size_t at = 0;
  for (;;) {
    const bool negative = at < text.size() && text[at] == '-';
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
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
      return std::unexpected(Usage(texts::kPercentsOutOfRange, text));
    }
    percents[channel] = static_cast<ChannelPercent>(numbers[channel]);
  }
  return percents;
}

// The arguments read one by one against kOptions.
class Parser {
 public:
  explicit Parser(std::span<const std::string> arguments) : arguments_(arguments) {}

  std::expected<Command, UsageError> Parse() {
    for (at_ = 0; at_ < arguments_.size(); ++at_) {
      if (const std::expected<void, UsageError> read = Read(arguments_[at_]); !read) {
        return std::unexpected(read.error());
      }
    }
    return Finish();
  }

 private:
  // One argument: the optional file of the command before, the end of the options, or an option.
  std::expected<void, UsageError> Read(std::string_view argument) {
    if (fileMayFollow_ && (optionsEnded_ || !argument.starts_with("-"))) {
      fileMayFollow_ = false;
      if (argument.empty()) {
        return std::unexpected(Usage(texts::kEmptyFileName, commands_.back().first));
      }
      commands_.back().second.file = argument;
      return {};
    }
    if (optionsEnded_) {
      return std::unexpected(Usage(texts::kUnexpectedArgument, argument));
    }
    if (argument == kEndOfOptions) {
      optionsEnded_ = true;
      return {};
    }
    const Option option = SplitOption(argument);
    const OptionRule* rule = FindOption(option.name);
    // The output is no command: a file may still follow it for the command before.
    if (rule != nullptr && rule->takes == Takes::OutputName) {
      return ReadOutput(option);
    }
    fileMayFollow_ = false;
    if (!argument.starts_with("-") || argument == kStandardOutput) {
      return std::unexpected(Usage(texts::kUnexpectedArgument, argument));
    }
    if (rule == nullptr) {
      return std::unexpected(Usage(texts::kUnknownOption, option.name));
    }
    return ReadCommand(*rule, option);
  }

  std::expected<void, UsageError> ReadOutput(const Option& option) {
    if (output_) {
      return std::unexpected(UsageError{std::string(texts::kOutputGivenTwice)});
    }
    const std::expected<std::string_view, UsageError> name =
        RequiredValue(option, texts::kMissingOutputName, texts::kEmptyOutputName);
    if (!name) {
      return std::unexpected(name.error());
    }
    output_ = *name;
    return {};
  }

  std::expected<void, UsageError> ReadCommand(const OptionRule& rule, const Option& option) {
    Command command{*rule.command, {}, {}, {}};
    if (const std::expected<void, UsageError> value = ReadValue(rule.takes, option, command);
        !value) {
      return value;
    }
    if (command.kind == CommandKind::Help) {
      help_ = true;
    } else {
      commands_.emplace_back(option.name, std::move(command));
    }
    return {};
  }

  // What follows an option, as its rule says it takes it.
  std::expected<void, UsageError> ReadValue(Takes takes, const Option& option, Command& command) {
    switch (takes) {
      case Takes::Nothing:
        if (option.value) {
          return std::unexpected(Usage(texts::kTakesNoValue, arguments_[at_]));
        }
        return {};
      case Takes::OptionalFile:
        if (!option.value) {
          fileMayFollow_ = true;
          return {};
        }
        [[fallthrough]];
      case Takes::File:
        return ReadFile(option, command);
      case Takes::PercentsAndOptionalFile:
        return ReadPercents(option, command);
      case Takes::OutputName:
        break;
    }
    return {};
  }

  std::expected<void, UsageError> ReadFile(const Option& option, Command& command) {
    const std::expected<std::string_view, UsageError> file =
        RequiredValue(option, texts::kMissingFileName, texts::kEmptyFileName);
    if (!file) {
      return std::unexpected(file.error());
    }
    command.file = *file;
    return {};
  }

  std::expected<void, UsageError> ReadPercents(const Option& option, Command& command) {
    const std::expected<std::string_view, UsageError> text =
        RequiredValue(option, texts::kMissingPercents, texts::kEmptyPercents);
    if (!text) {
      return std::unexpected(text.error());
    }
    const std::expected<ChannelPercents, UsageError> percents = ParsePercents(*text);
    if (!percents) {
      return std::unexpected(percents.error());
    }
    command.percents = *percents;
    fileMayFollow_ = true;
    return {};
  }

  // The value an option needs: after "=" or else the next argument, which it consumes; never
  // empty. `missing` and `empty` start the message when there is none.
  std::expected<std::string_view, UsageError> RequiredValue(const Option& option,
                                                            std::string_view missing,
                                                            std::string_view empty) {
    const std::string_view argument = arguments_[at_];
    if (!option.value && at_ + 1 == arguments_.size()) {
      return std::unexpected(Usage(missing, argument));
    }
    const std::string_view value =
        option.value ? *option.value : std::string_view(arguments_[++at_]);
    if (value.empty()) {
      return std::unexpected(Usage(empty, argument));
    }
    return value;
  }

  // The one command, once every argument is read.
  std::expected<Command, UsageError> Finish() const {
    if (help_ || (commands_.empty() && !output_)) {
      return Command{CommandKind::Help, {}, {}, {}};
    }
    if (commands_.size() > 1) {
      return std::unexpected(UsageError{
          Joined({texts::kOneCommandOnly, commands_[0].first, texts::kAnd, commands_[1].first})});
    }
    Command command = commands_.empty() ? Command{} : commands_.front().second;
    if (output_) {
      if (commands_.empty() || !FindOption(commands_.front().first)->takesOutput) {
        return std::unexpected(UsageError{std::string(texts::kOutputWithoutCommand)});
      }
      command.output = *output_;
    }
    return command;
  }

  std::span<const std::string> arguments_;
  std::size_t at_ = 0;
  bool help_ = false;
  bool optionsEnded_ = false;
  // The last command still takes an optional file: the next argument when it cannot be an
  // option, or the first after "--".
  bool fileMayFollow_ = false;
  std::vector<std::pair<std::string_view, Command>> commands_;
  std::optional<std::string_view> output_;
};

}  // namespace

std::expected<Command, UsageError> ParseCommandLine(std::span<const std::string> arguments) {
  return Parser(arguments).Parse();
}

}  // namespace dca
