#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/DisplayGamma.hpp"
#include "platform/linux/colour/IccProfile.hpp"
#include "platform/linux/colour/ProfileFolder.hpp"
#include "platform/linux/colour/colord/Colord.hpp"
#include "platform/linux/posix/WakeableWatch.hpp"

namespace dca::colour::colord {

/// The outputs' ramps as the calibration of colour profiles: capturing reads the default
/// profile's VCGT, applying writes a profile with the ramp as its VCGT into the user's ICC
/// folder, registers it with colord and makes it the output's default, which the desktop then
/// puts on the screen. Each output is colord's display device of that connector
/// (XRANDR_name) that belongs to this user. Watched, colord's news of devices that come and go
/// make Changes() readable.
class ColourProfileScreen final : public ScreenGamma {
 public:
  ColourProfileScreen(Colord colord, ProfileFolder folder, bool watched);
  ColourProfileScreen(const ColourProfileScreen&) = delete;
  ColourProfileScreen& operator=(const ColourProfileScreen&) = delete;
  ~ColourProfileScreen() override;

  /// Lists the outputs; what failed when colord does not answer.
  [[nodiscard]] std::expected<void, std::string> Start();

  [[nodiscard]] std::vector<OutputId> Outputs() override;
  /// Each output by its connector, with the calibration's 256 entries.
  [[nodiscard]] std::vector<OutputInfo> Listing() override;
  [[nodiscard]] std::optional<GammaRamp> Capture(OutputId output) override;
  [[nodiscard]] std::vector<bool> ApplyEach(std::span<const OutputRamp> ramps) override;
  [[nodiscard]] ChangeSource Changes() const override;
  [[nodiscard]] bool TakeChanges() override;

 private:
  struct Output {
    OutputId id = 0;
    std::string connector;
    /// Its colord device as listed, to find it again; `device` its object path now.
    ColordDevice listed;
    std::string device;
    /// The profile ours replace, read once: its tags other than the calibration go into ours.
    std::optional<ProfileBytes> base;
    /// The device's profiles when first seen, among which ours of earlier runs are swept away
    /// once this run has its own.
    std::optional<std::vector<std::string>> seen;
    bool swept = false;
    /// Our profile that is the device's default since our last apply, and its file.
    std::string current;
    std::string currentFile;
    /// Ours that were the default before it: profile and file, to go once every output has its
    /// new one.
    std::vector<std::pair<std::string, std::string>> stale;
  };

  [[nodiscard]] std::expected<void, std::string> List();
  [[nodiscard]] Output* Find(OutputId id);
  /// Finds the output's device and the profile ours replace.
  [[nodiscard]] std::expected<void, std::string> Meet(Output& output);
  /// Makes a profile of `ramp` the output's default.
  [[nodiscard]] std::expected<void, std::string> Apply(Output& output, const GammaRamp& ramp);
  [[nodiscard]] std::expected<void, std::string> MakeDefault(Output& output,
                                                             const std::string& profile);
  /// Our profiles of `output` that are no longer its default: out of colord, off the disk.
  void Tidy(Output& output);
  static int OnNews(sd_bus_message* message, void* screen, sd_bus_error* error);

  Colord colord_;
  ProfileFolder folder_;
  bool watched_;
  std::vector<Output> outputs_;                        // as listed now, primary first
  std::vector<std::pair<std::string, OutputId>> ids_;  // every connector seen, with its id
  std::vector<SlotPtr> matches_;
  posix::WakeableWatch watch_;
  bool news_ = false;
};

}  // namespace dca::colour::colord
