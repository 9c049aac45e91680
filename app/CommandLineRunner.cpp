#include "app/CommandLineRunner.hpp"

#include <algorithm>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/CommandLineMessages.hpp"
#include "app/Layout.hpp"
#include "app/PathText.hpp"
#include "app/RampFileLoad.hpp"
#include "app/Texts.hpp"
#include "app/Version.hpp"
#include "core/ChannelAdjust.hpp"
#include "core/GammaRamp.hpp"
#include "core/RampFile.hpp"

namespace dca {
namespace {

// How a command ends before it could do its work.
struct Stop {
  ExitStatus status;
  std::string message;
};

// A ramp for one output, as a command sends it.
struct Send {
  OutputInfo output;
  GammaRamp ramp;
};

// What a command does when it is given no file and there is no ramp file beside the program.
enum class WithoutRampFile { Fail, Identity };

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
      case CommandKind::KeepAtLogin:
        return KeepAtLogin(command.output);
      case CommandKind::ApplyKept:
        return ApplyKept();
      case CommandKind::Forget:
        return Forget();
    }
    return ExitStatus::Usage;
  }

 private:
  void Say(std::string_view message) {
    // Nothing is left to tell the user when standard error itself fails.
    static_cast<void>(services_.streams.WriteError(ProgramMessageLine(message)));
  }

  ExitStatus Fail(ExitStatus status, std::string_view message) {
    Say(message);
    return status;
  }
  ExitStatus Fail(const Stop& stop) { return Fail(stop.status, stop.message); }

  ExitStatus Print(std::string_view text) {
    if (!services_.streams.WriteOutput(text)) {
      return Fail(ExitStatus::Failure, StandardOutputFailedMessage());
    }
    return ExitStatus::Success;
  }

  // The desktop's screen; `ending` ends the message when there is none.
  std::expected<std::unique_ptr<ScreenGamma>, Stop> Screen(std::string_view ending) {
    OpenedScreen opened = services_.display.OpenScreen();
    if (!opened) {
      return std::unexpected(Stop{ExitStatus::Failure, NoScreenMessage(opened.error(), ending)});
    }
    return std::move(*opened);
  }

  // The outputs in use that a command works on, primary first: the one named `name`, or every
  // one when the name is empty. `ending` ends the message of a failure.
  static std::expected<std::vector<OutputInfo>, Stop> Targets(ScreenGamma& screen,
                                                              const std::string& name,
                                                              std::string_view ending) {
    std::vector<OutputInfo> listing = screen.Listing();
    if (listing.empty()) {
      return std::unexpected(Stop{ExitStatus::Failure, NoOutputMessage(ending)});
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
    return std::unexpected(Stop{ExitStatus::Usage, NoSuchOutputMessage(name, names)});
  }

  ExitStatus ListOutputs() {
    const std::expected<std::unique_ptr<ScreenGamma>, Stop> screen = Screen(texts::kFullStop);
    if (!screen) {
      return Fail(screen.error());
    }
    std::string lines;
    for (const OutputInfo& output : (*screen)->Listing()) {
      lines += Joined({output.name, texts::kListSeparator,
                       output.primary ? texts::kPrimaryOutput : texts::kOtherOutput,
                       texts::kListSeparator, std::to_string(output.gammaSize), "\n"});
    }
    return Print(lines);
  }

  // The ramp in force on each of `targets`, usable as a ramp file; `ending` ends the message of
  // a failure.
  static std::expected<std::vector<Send>, Stop> Captured(ScreenGamma& screen,
                                                         const std::vector<OutputInfo>& targets,
                                                         std::string_view ending) {
    std::vector<Send> ramps;
    for (const OutputInfo& target : targets) {
      const std::expected<GammaRamp, Error> ramp = screen.Capture(target.name);
      if (!ramp || !IsUsableRamp(*ramp)) {
        return std::unexpected(
            Stop{ExitStatus::Failure, CaptureFailedMessage(ramp ? Error{} : ramp.error(), ending)});
      }
      ramps.push_back({target, *ramp});
    }
    return ramps;
  }

  // The ramp of the named output, or else of the primary one, whose ramp the window starts from.
  std::expected<std::vector<Send>, Stop> SavedRamp(const std::string& output) {
    const std::expected<std::unique_ptr<ScreenGamma>, Stop> screen = Screen(texts::kNothingSaved);
    if (!screen) {
      return std::unexpected(screen.error());
    }
    const std::expected<std::vector<OutputInfo>, Stop> targets =
        Targets(**screen, output, texts::kNothingSaved);
    if (!targets) {
      return std::unexpected(targets.error());
    }
    return Captured(**screen, {targets->front()}, texts::kNothingSaved);
  }

  ExitStatus SaveRamp(const std::string& file, const std::string& output) {
    const std::expected<std::vector<Send>, Stop> ramps = SavedRamp(output);
    if (!ramps) {
      return Fail(ramps.error());
    }
    const std::string text = FormatRampText(ramps->front().ramp);
    if (file == kStandardOutput) {
      return Print(text);
    }
    if (const std::expected<void, SaveError> saved =
            services_.writer.SaveFile(PathFromUtf8(file), text);
        !saved) {
      return Fail(ExitStatus::Failure, SaveFailedMessage(file, saved.error()));
    }
    return ExitStatus::Success;
  }

  // Where the ramp of `file` is read, or without one the ramp file beside the program, and how
  // it is shown; nullopt for no file, which `without` allows.
  std::expected<std::optional<FilePath>, std::string> RampPath(const std::string& file,
                                                               WithoutRampFile without) {
    if (!file.empty()) {
      return PathFromUtf8(file);
    }
    // The window's ramp file, found as the window finds it.
    const std::optional<FilePath> directory = services_.files.ExecutableDirectory();
    if (!directory) {
      return std::unexpected(ProgramFolderUnknownMessage());
    }
    const FilePath path = RampFilePath(*directory);
    if (services_.files.RampFileExists(path)) {
      return path;
    }
    if (without == WithoutRampFile::Identity) {
      return std::nullopt;
    }
    return std::unexpected(DefaultRampFileMissingMessage(PathToUtf8(path)));
  }

  // The ramp of `file`, or without one of the ramp file beside the program, read and checked
  // whole before the display is even opened; otherwise the message that says why not.
  std::expected<GammaRamp, std::string> ReadRamp(const std::string& file, WithoutRampFile without) {
    const std::expected<std::optional<FilePath>, std::string> path = RampPath(file, without);
    if (!path) {
      return std::unexpected(path.error());
    }
    if (!*path) {
      return IdentityRamp();
    }
    const std::string shown = file.empty() ? PathToUtf8(**path) : file;
    const FileContents contents = services_.files.ReadFile(**path, kMaxRampFileBytes);
    if (const std::optional<std::string_view> why = OpenFailureText(contents.status)) {
      return std::unexpected(RampFileBadMessage(shown, *why));
    }
    const std::expected<GammaRamp, RampFileError> ramp = ParseRampFileContents(contents);
    if (!ramp) {
      return std::unexpected(RampFileBadMessage(shown, RampFileProblemText(ramp.error())));
    }
    return *ramp;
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
        return Fail(ExitStatus::Usage, PercentOutOfRangeMessage(percent));
      }
    }
    return ApplyToOutputs(adjusted, output);
  }

  // Sends `ramp` to the output named `output`, or to every output when the name is empty.
  ExitStatus ApplyToOutputs(const GammaRamp& ramp, const std::string& output) {
    const std::expected<std::unique_ptr<ScreenGamma>, Stop> screen =
        Screen(texts::kDisplayNotChanged);
    if (!screen) {
      return Fail(screen.error());
    }
    const std::expected<std::vector<OutputInfo>, Stop> targets =
        Targets(**screen, output, texts::kDisplayNotChanged);
    if (!targets) {
      return Fail(targets.error());
    }
    std::vector<Send> sends;
    for (const OutputInfo& target : *targets) {
      sends.push_back({target, ramp});
    }
    // A named output is told by its name; otherwise outputs are counted from 1, the primary
    // first, as the user sees them listed.
    const std::size_t applied =
        SendAll(**screen, sends, output.empty() ? RefusalWording::ByPlace : RefusalWording::ByName);
    return applied == sends.size() ? ExitStatus::Success : ExitStatus::Failure;
  }

  // Sends each ramp to its output at once, tells each refusal and each output that took its ramp
  // in advanced colour (HDR); how many took theirs.
  std::size_t SendAll(ScreenGamma& screen, const std::vector<Send>& sends, RefusalWording wording) {
    std::vector<OutputRamp> ramps;
    for (const Send& send : sends) {
      ramps.push_back({send.output.name, &send.ramp});
    }
    const std::vector<Applied> answers = screen.ApplyEach(ramps);
    std::size_t applied = 0;
    for (std::size_t i = 0; i < sends.size(); ++i) {
      const OutputInfo& output = sends[i].output;
      if (i >= answers.size() || !answers[i]) {
        const Error why = i < answers.size() ? answers[i].error() : Error{};
        Say(RefusedMessage(wording, output.name, i + 1, sends.size(), why));
        continue;
      }
      ++applied;
      if (output.advancedColour) {
        Say(AdvancedColourMessage(output.name));
      }
    }
    return applied;
  }

  ExitStatus KeepAtLogin(const std::string& output) {
    const std::expected<std::unique_ptr<ScreenGamma>, Stop> screen = Screen(texts::kNothingKept);
    if (!screen) {
      return Fail(screen.error());
    }
    if ((*screen)->KeepsRampsAtLogin()) {
      Say(KeptByDesktopMessage());
      return ExitStatus::Success;
    }
    const std::expected<std::vector<OutputInfo>, Stop> targets =
        Targets(**screen, output, texts::kNothingKept);
    if (!targets) {
      return Fail(targets.error());
    }
    const std::expected<std::vector<Send>, Stop> ramps =
        Captured(**screen, *targets, texts::kNothingKept);
    if (!ramps) {
      return Fail(ramps.error());
    }
    std::vector<RampToKeep> keep;
    for (const Send& ramp : *ramps) {
      keep.push_back({ramp.output.name, FormatRampText(ramp.ramp)});
    }
    if (const std::expected<void, Error> kept = services_.kept.Keep(keep); !kept) {
      return Fail(ExitStatus::Failure, KeepFailedMessage(kept.error()));
    }
    const std::string entry[] = {std::string(kApplyKeptOption)};
    if (const std::expected<void, Error> registered = services_.kept.RegisterAtLogin(entry);
        !registered) {
      return Fail(ExitStatus::Failure, LoginEntryFailedMessage(registered.error()));
    }
    return ExitStatus::Success;
  }

  // The kept ramps that can be used, read and checked before the display is opened; each one
  // that cannot is told and skipped.
  std::expected<std::vector<std::pair<std::string, GammaRamp>>, Stop> KeptRamps() {
    const std::expected<std::vector<KeptRampFile>, Error> files =
        services_.kept.Kept(kMaxRampFileBytes);
    if (!files) {
      return std::unexpected(Stop{ExitStatus::Failure, KeptUnreadableMessage(files.error())});
    }
    if (files->empty()) {
      return std::unexpected(Stop{ExitStatus::Failure, NoKeptRampsMessage()});
    }
    std::vector<std::pair<std::string, GammaRamp>> ramps;
    for (const KeptRampFile& file : *files) {
      const std::expected<GammaRamp, RampFileError> ramp = ParseRampFileContents(file.contents);
      if (!ramp) {
        Say(KeptRampBadMessage(file.outputName, RampFileProblemText(ramp.error())));
        continue;
      }
      ramps.emplace_back(file.outputName, *ramp);
    }
    return ramps;
  }

  ExitStatus ApplyKept() {
    const std::expected<std::vector<std::pair<std::string, GammaRamp>>, Stop> kept = KeptRamps();
    if (!kept) {
      return Fail(kept.error());
    }
    const std::expected<std::unique_ptr<ScreenGamma>, Stop> screen =
        Screen(texts::kDisplayNotChanged);
    if (!screen) {
      return Fail(screen.error());
    }
    const std::vector<OutputInfo> listing = (*screen)->Listing();
    std::vector<Send> sends;
    for (const auto& [name, ramp] : *kept) {
      const auto output =
          std::find_if(listing.begin(), listing.end(),
                       [&name = name](const OutputInfo& o) { return o.name == name; });
      if (output == listing.end()) {
        Say(KeptOutputAwayMessage(name));
        continue;
      }
      sends.push_back({*output, ramp});
    }
    if (sends.empty()) {
      return ExitStatus::Failure;
    }
    return SendAll(**screen, sends, RefusalWording::ByName) > 0 ? ExitStatus::Success
                                                                : ExitStatus::Failure;
  }

  // What the program keeps goes first, so that it goes also where the desktop cannot be reached.
  ExitStatus Forget() {
    ExitStatus status = ExitStatus::Success;
    if (const std::expected<void, Error> forgotten = services_.kept.Forget(); !forgotten) {
      status = Fail(ExitStatus::Failure, ForgetFailedMessage(forgotten.error()));
    }
    const std::expected<std::unique_ptr<ScreenGamma>, Stop> screen =
        Screen(texts::kDesktopNotForgotten);
    if (!screen) {
      return Fail(screen.error());
    }
    if (const std::expected<void, Error> given = (*screen)->Forget(); !given) {
      status = Fail(ExitStatus::Failure, ProfilesNotGivenBackMessage(given.error()));
    }
    return status;
  }

  CommandLineServices services_;
};

}  // namespace

ExitStatus RunCommand(const Command& command, CommandLineServices services) {
  return Runner(services).Run(command);
}

}  // namespace dca
