#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "platform/FileWriter.hpp"
#include "platform/KeptAdjustment.hpp"
#include "platform/ProgramFiles.hpp"

namespace dca::win {

/// Keeps the ramps in %APPDATA%\display-colour-adjuster\ (the roaming application data folder
/// when APPDATA is not set), one ramp file per output named by core's KeptRampFileName, and the
/// log-in entry as the value "display-colour-adjuster" under
/// HKCU\Software\Microsoft\Windows\CurrentVersion\Run, which Windows runs at log-in. Files are read
/// through `files` and saved whole through `writer`.
class WinKeptAdjustment final : public KeptAdjustment {
 public:
  WinKeptAdjustment(ProgramFiles& files, FileWriter& writer) : files_(files), writer_(writer) {}

  [[nodiscard]] std::expected<void, Error> Keep(std::span<const RampToKeep> ramps) override;
  [[nodiscard]] std::expected<std::vector<KeptRampFile>, Error> Kept(std::size_t limit) override;
  [[nodiscard]] std::expected<void, Error> RegisterAtLogin(
      std::span<const std::string> arguments) override;
  [[nodiscard]] std::expected<void, Error> Forget() override;

 private:
  ProgramFiles& files_;
  FileWriter& writer_;
};

/// The key and the value of the log-in entry.
inline constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const wchar_t* kRunValue = L"display-colour-adjuster";

}  // namespace dca::win
