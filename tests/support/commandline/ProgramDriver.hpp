#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/GammaRamp.hpp"

namespace dca::commandline {

/// How a run of the program ended and what it wrote.
struct Ran {
  std::optional<int> status;  ///< nullopt when it did not start or ended by a signal
  std::string out;
  std::string err;
};

/// An output in use as the test's own view of the display lists it.
struct ListedOutput {
  std::string name;
  bool primary = false;
  int gammaSize = 0;
};

/// The program as a process of its own on a real display server: the platform half of the shared
/// command-line suite. A copy of the program lives in a scratch folder with spaces and Chinese
/// characters in its path, runs there as its working directory, and keeps what it keeps for the
/// user in a configuration folder of the test's own.
class ProgramDriver {
 public:
  ProgramDriver() = default;
  ProgramDriver(const ProgramDriver&) = delete;
  ProgramDriver& operator=(const ProgramDriver&) = delete;
  virtual ~ProgramDriver() = default;

  /// The outputs in use, primary first, as the display server tells them.
  [[nodiscard]] virtual std::vector<ListedOutput> Outputs() const = 0;
  /// Puts a ramp that the display takes on each output, one of its own where outputs keep their
  /// own ramps; what each output reads back, in the order of Outputs().
  virtual std::vector<GammaRamp> PutStartRamps() = 0;
  /// Puts `ramp` on output `output` of Outputs().
  virtual void PutOutputRamp(std::size_t output, const GammaRamp& ramp) = 0;
  /// What output `output` reads back.
  [[nodiscard]] virtual GammaRamp OutputRamp(std::size_t output) const = 0;
  /// The words the display reads back once it took `ramp`.
  [[nodiscard]] virtual GammaRamp AsDisplayKeepsIt(const GammaRamp& ramp) const = 0;
  /// Whether the display takes `ramp` at all (some refuse ramps of certain shapes).
  [[nodiscard]] virtual bool DisplayTakes(const GammaRamp& ramp) const = 0;
  /// Whether all outputs read back one ramp, so that what one takes the others show too.
  [[nodiscard]] virtual bool OutputsShareOneRamp() const = 0;

  /// The scratch folder as the program's messages show it: UTF-8, ending in a separator.
  [[nodiscard]] virtual std::string Folder() const = 0;
  /// Puts a file `name` with `bytes` in the scratch folder.
  virtual void PutFile(std::string_view name, std::string_view bytes) = 0;
  /// Puts a folder `name` in the scratch folder.
  virtual void PutFolder(std::string_view name) = 0;
  /// The bytes of file `name` in the scratch folder; nullopt when it is not there.
  [[nodiscard]] virtual std::optional<std::string> FileBytes(std::string_view name) const = 0;
  /// The names in the scratch folder but the program's copy, sorted.
  [[nodiscard]] virtual std::vector<std::string> FolderEntries() const = 0;
  /// Runs the program's copy with `arguments`, the scratch folder its working directory.
  virtual Ran Run(const std::vector<std::string>& arguments) = 0;

  /// The names in the folder of the kept ramps, sorted; empty when the folder is not there.
  [[nodiscard]] virtual std::vector<std::string> KeptFiles() const = 0;
  [[nodiscard]] virtual bool KeptFolderExists() const = 0;
  /// Puts a file in the folder of the kept ramps, as an earlier run would have.
  virtual void PutKeptFile(std::string_view name, std::string_view bytes) = 0;
  /// The command of the log-in entry, split as the session splits it; nullopt when there is none.
  [[nodiscard]] virtual std::optional<std::vector<std::string>> LoginCommand() const = 0;
  /// Runs the log-in entry's command as the session would at log-in.
  virtual Ran RunLoginEntry() = 0;
  /// The program copy's absolute path, as the log-in entry must name it.
  [[nodiscard]] virtual std::string ProgramPath() const = 0;
};

/// The driver of the program this test program is built for.
[[nodiscard]] std::unique_ptr<ProgramDriver> MakeProgramDriver();

}  // namespace dca::commandline
