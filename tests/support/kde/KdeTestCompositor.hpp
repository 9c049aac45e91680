#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dca::kdetest {

/// Where an output's colours come from, as kde_output_device_v2 numbers it.
enum class ColourSource : std::uint32_t { Srgb = 0, Icc = 1, Edid = 2 };

/// One output's setting in a configuration the compositor was asked to apply.
struct Setting {
  std::string output;
  std::optional<std::string> iccPath;  ///< set_icc_profile_path, when sent
  std::optional<ColourSource> source;  ///< set_color_profile_source, when sent
};

/// A configuration a client applied, and the compositor's answer.
struct Configuration {
  std::vector<Setting> settings;
  bool applied = false;
};

/// A small Wayland compositor for tests that speaks KWin 6's output protocols as far as ICC
/// profiles go: a kde_output_device_v2 global per output (its name, whether it is on, its
/// profile path and colour source) and kde_output_management_v2, whose configurations it applies
/// as KWin does: the devices tell their new settings, then applied. It runs on a thread of its own
/// from construction to destruction and records every configuration.
class KdeTestCompositor {
 public:
  struct Options {
    std::uint32_t managementVersion = 8;  ///< 0: no management at all
    std::uint32_t deviceVersion = 7;
  };

  explicit KdeTestCompositor(Options options);
  KdeTestCompositor(const KdeTestCompositor&) = delete;
  KdeTestCompositor& operator=(const KdeTestCompositor&) = delete;
  ~KdeTestCompositor();

  /// The socket's absolute path, usable as WAYLAND_DISPLAY.
  [[nodiscard]] const std::string& SocketPath() const { return socketPath_; }

  void AddOutput(const std::string& name, const std::string& iccPath, ColourSource source);
  void RemoveOutput(const std::string& name);
  /// While set, every configuration is answered with failed and changes nothing.
  void RefuseConfigurations(bool refuse);

  [[nodiscard]] std::vector<Configuration> Configurations() const;
  [[nodiscard]] std::string IccPathOf(const std::string& output) const;
  [[nodiscard]] ColourSource SourceOf(const std::string& output) const;

  struct State;

 private:
  std::string directory_;
  std::string socketPath_;
  std::unique_ptr<State> state_;
};

}  // namespace dca::kdetest
