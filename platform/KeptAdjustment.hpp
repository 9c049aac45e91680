#pragma once

#include <expected>
#include <span>
#include <string>
#include <vector>

#include "platform/Error.hpp"
#include "platform/ProgramFiles.hpp"

namespace dca {

/// One output's ramp to keep: the output's name and the ramp file's text.
struct RampToKeep {
  std::string outputName;
  std::string text;
};

/// One kept ramp as it was read back: the output's name and what reading its file gave.
struct KeptRampFile {
  std::string outputName;
  FileContents contents;

  friend bool operator==(const KeptRampFile&, const KeptRampFile&) = default;
};

/// What the program keeps for the user so that an adjustment comes back after a reboot: each
/// output's ramp, by the output's name, in the user's configuration folder, and an entry that
/// the session runs at log-in.
class KeptAdjustment {
 public:
  KeptAdjustment() = default;
  KeptAdjustment(const KeptAdjustment&) = delete;
  KeptAdjustment& operator=(const KeptAdjustment&) = delete;
  virtual ~KeptAdjustment() = default;

  /// Replaces what was kept with `ramps`: afterwards exactly these are kept.
  [[nodiscard]] virtual std::expected<void, Error> Keep(std::span<const RampToKeep> ramps) = 0;

  /// The kept ramps, by output name in byte order, each file read up to `limit` bytes; none when
  /// nothing is kept.
  [[nodiscard]] virtual std::expected<std::vector<KeptRampFile>, Error> Kept(std::size_t limit) = 0;

  /// Registers the entry that the session runs at log-in: this program, by its absolute path,
  /// with `arguments`; replaces the program's entry that is there.
  [[nodiscard]] virtual std::expected<void, Error> RegisterAtLogin(
      std::span<const std::string> arguments) = 0;

  /// Removes the kept ramps, their folder and the log-in entry; what is not there is no failure.
  [[nodiscard]] virtual std::expected<void, Error> Forget() = 0;
};

}  // namespace dca
