#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "platform/FileWriter.hpp"
#include "platform/KeptAdjustment.hpp"
#include "platform/ProgramFiles.hpp"

namespace dca::posix {

/// Keeps the ramps in $XDG_CONFIG_HOME/display-colour-adjuster/ (~/.config when it is not set),
/// one ramp file per output named by core's KeptRampFileName, and the log-in entry as the XDG
/// autostart entry $XDG_CONFIG_HOME/autostart/display-colour-adjuster.desktop, which desktops
/// run at log-in. Files are read through `files` and saved whole through `writer`.
class XdgKeptAdjustment final : public KeptAdjustment {
 public:
  XdgKeptAdjustment(ProgramFiles& files, FileWriter& writer) : files_(files), writer_(writer) {}

  [[nodiscard]] std::expected<void, Error> Keep(std::span<const RampToKeep> ramps) override;
  [[nodiscard]] std::expected<std::vector<KeptRampFile>, Error> Kept(std::size_t limit) override;
  [[nodiscard]] std::expected<void, Error> RegisterAtLogin(
      std::span<const std::string> arguments) override;
  [[nodiscard]] std::expected<void, Error> Forget() override;

 private:
  ProgramFiles& files_;
  FileWriter& writer_;
};

}  // namespace dca::posix
