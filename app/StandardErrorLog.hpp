#pragma once

#include <string_view>

#include "platform/Log.hpp"
#include "platform/StandardStreams.hpp"

namespace dca {

/// The window's and the command line's log: each line on standard error after the program's
/// name, where the desktop keeps it in the user's journal.
class StandardErrorLog final : public Log {
 public:
  explicit StandardErrorLog(StandardStreams& streams) : streams_(streams) {}

  void Write(std::string_view message) override;

 private:
  StandardStreams& streams_;
};

}  // namespace dca
