#include "app/StandardErrorLog.hpp"

#include "app/CommandLineMessages.hpp"

namespace dca {

void StandardErrorLog::Write(std::string_view message) {
  // A log that cannot be written has nowhere to say so.
  static_cast<void>(streams_.WriteError(ProgramMessageLine(message)));
}

}  // namespace dca
