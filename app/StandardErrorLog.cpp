#include "app/StandardErrorLog.hpp"

#include <string>

#include "app/Texts.hpp"

namespace dca {

void StandardErrorLog::Write(std::string_view message) {
  std::string line(texts::kProgramName);
  line += texts::kMessageSeparator;
  line += message;
  line += '\n';
  // A log that cannot be written has nowhere to say so.
  static_cast<void>(streams_.WriteError(line));
}

}  // namespace dca
