/*
 * Builds the command line's messages by putting fixed texts and the caller's values one after the
 * other; it returns strings and writes to no stream. Every message of several parts goes through
 * Joined, with Quoted, SaveProblemText and CauseText supplying fragments for it.
 * ProgramMessageLine is the outer wrapper that adds the program's name and the line feed, so it is
 * applied last, to a finished message. No state is kept between calls.
 */
#include "app/CommandLineMessages.hpp"

#include "app/NoScreenText.hpp"
#include "app/Texts.hpp"

namespace dca {
namespace {

// The text is not escaped: a name that contains the closing mark shows it as it stands.
std::string Quoted(std::string_view text) {
  return Joined({texts::kPathOpen, text, texts::kPathClose});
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
  // Reached only by a value that is none of the enumerators; without this return the function
  // would run off its end, which is undefined.
  return texts::kWriteFailed;
}

}  // namespace

// The parts are copied, so they need to live only until the call returns. That is why callers may
// pass temporaries such as Quoted(name) inside the braces. An empty part adds nothing.
std::string Joined(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (const std::string_view part : parts) {
    text += part;
  }
  return text;
}

std::string ProgramMessageLine(std::string_view message) {
  return Joined({texts::kProgramName, texts::kMessageSeparator, message, "\n"});
}

std::string UsageMessage(std::string_view why) {
  return Joined({why, texts::kSeeHelp});
}

std::string CauseText(const Error& error) {
  // One filled half is enough for a cause. With both empty the result is empty too, so callers can
  // insert it untested and no empty brackets appear.
  if (error.what.empty() && error.why.empty()) {
    return {};
  }
  return Joined({texts::kCauseOpen, error.Text(), texts::kCauseClose});
}

// `ending` follows the cause directly, so it has to bring its own punctuation.
std::string NoScreenMessage(const NoScreen& why, std::string_view ending) {
  return Joined({NoScreenReasonText(why.reason), CauseText(why.error), ending});
}

std::string NoOutputMessage(std::string_view ending) {
  return Joined({texts::kNoDisplay, ending});
}

// `namesInUse` goes in as it stands, so the caller has already separated the names; only the name
// asked for is quoted here.
std::string NoSuchOutputMessage(std::string_view name, std::string_view namesInUse) {
  return Joined({texts::kNoSuchOutput, Quoted(name), texts::kOutputsInUse, namesInUse,
                 texts::kOutputsInUseEnd, texts::kSeeHelp});
}

std::string CaptureFailedMessage(const Error& error, std::string_view ending) {
  return Joined({texts::kCaptureFailed, CauseText(error), ending});
}

std::string SaveFailedMessage(std::string_view shown, const SaveError& error) {
  return Joined({texts::kSaveFailed, Quoted(shown), texts::kMessageSeparator,
                 SaveProblemText(error.problem), CauseText(error.error), texts::kOldFileKept});
}

std::string StandardOutputFailedMessage() {
  return Joined({texts::kStandardOutputFailed, texts::kFullStop});
}

std::string ProgramFolderUnknownMessage() {
  return Joined({texts::kProgramFolderUnknown, texts::kDisplayNotChanged});
}

std::string DefaultRampFileMissingMessage(std::string_view shown) {
  return Joined({texts::kDefaultRampFileMissing, Quoted(shown), texts::kDisplayNotChanged});
}

std::optional<std::string_view> OpenFailureText(FileReadStatus status) {
  switch (status) {
    case FileReadStatus::NotFound:
      return texts::kFileNotFound;
    case FileReadStatus::IsFolder:
      return texts::kIsFolder;
    case FileReadStatus::NotAllowed:
      return texts::kNotReadable;
    // Read shares the nullopt of the general failures, so nullopt does not tell success from
    // failure; the caller has to look at the status itself.
    case FileReadStatus::Read:
    case FileReadStatus::CannotOpen:
    case FileReadStatus::CannotRead:
      break;
  }
  return std::nullopt;
}

std::string RampFileBadMessage(std::string_view shown, std::string_view problem) {
  return Joined({texts::kRampFileBad, Quoted(shown), texts::kMessageSeparator, problem,
                 texts::kDisplayNotChanged});
}

std::string PercentOutOfRangeMessage(int percent) {
  // The hint to --help is already added here; passing the result through UsageMessage again would
  // repeat it.
  return UsageMessage(Joined({texts::kPercentsOutOfRange, std::to_string(percent)}));
}

std::string RefusedMessage(RefusalWording wording, std::string_view name, std::size_t place,
                           std::size_t count, const Error& error) {
  const std::string cause = CauseText(error);
  if (wording == RefusalWording::ByName) {
    return Joined({texts::kNamedOutputOpen, Quoted(name), texts::kNamedOutputRefused, cause,
                   texts::kFullStop});
  }
  // `place` matters only from two outputs on: place 2 of count 3 puts "2" and "3" into the text
  // below, while a count of 1 leaves both numbers out.
  if (count == 1) {
    return Joined({texts::kDisplayRefused, cause, texts::kFullStop});
  }
  return Joined({texts::kOutputOpen, std::to_string(place), texts::kOutputOf, std::to_string(count),
                 texts::kOutputRefused, cause, texts::kFullStop});
}

std::string AdvancedColourMessage(std::string_view name) {
  return Joined({texts::kAdvancedColourWarning, name});
}

std::string KeptByDesktopMessage() {
  return std::string(texts::kKeptByDesktop);
}

std::string KeepFailedMessage(const Error& error) {
  return Joined({texts::kKeepFailed, CauseText(error), texts::kFullStop});
}

std::string LoginEntryFailedMessage(const Error& error) {
  return Joined({texts::kLoginEntryFailed, CauseText(error), texts::kFullStop});
}

std::string KeptUnreadableMessage(const Error& error) {
  // The ending says that the display was not changed, so this fits only before any ramp has been
  // sent.
  return Joined({texts::kKeptUnreadable, CauseText(error), texts::kDisplayNotChanged});
}

std::string NoKeptRampsMessage() {
  return Joined({texts::kNoKeptRamps, texts::kDisplayNotChanged});
}

std::string KeptRampBadMessage(std::string_view name, std::string_view problem) {
  return Joined({texts::kKeptRampOpen, Quoted(name), texts::kKeptRampBad, texts::kMessageSeparator,
                 problem, texts::kOutputSkipped});
}

std::string KeptOutputAwayMessage(std::string_view name) {
  return Joined({texts::kNamedOutputOpen, Quoted(name), texts::kKeptOutputAway});
}

std::string ForgetFailedMessage(const Error& error) {
  return Joined({texts::kForgetFailed, CauseText(error), texts::kFullStop});
}

std::string ProfilesNotGivenBackMessage(const Error& error) {
  return Joined({texts::kProfilesNotGivenBack, CauseText(error), texts::kFullStop});
}

}  // namespace dca
