#pragma once

#include "app/CommandLineOptions.hpp"
#include "platform/DisplayGamma.hpp"
#include "platform/FileWriter.hpp"
#include "platform/KeptAdjustment.hpp"
#include "platform/ProgramFiles.hpp"
#include "platform/StandardStreams.hpp"

namespace dca {

/// The command line's exit status.
enum class ExitStatus : int {
  Success = 0,  ///< every output took the ramp, the file or the ramps were saved, --apply-kept
                ///< applied at least one, or --forget removed what there was
  Failure = 1,  ///< a bad or missing file, a failed save, or a display that refused the ramp
  Usage = 2,    ///< the arguments make no command or name no output in use; nothing was done
};

/// The services the command line runs against; all outlive the run.
struct CommandLineServices {
  DisplayGammaService& display;
  ProgramFiles& files;
  FileWriter& writer;
  StandardStreams& streams;
  KeptAdjustment& kept;
};

/// Does what `command` asks for; messages in Chinese go to standard error. A bad file leaves the
/// display untouched.
[[nodiscard]] ExitStatus RunCommand(const Command& command, CommandLineServices services);

}  // namespace dca
