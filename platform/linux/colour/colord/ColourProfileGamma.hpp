#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/DisplayGamma.hpp"
#include "platform/Log.hpp"
#include "platform/linux/colour/IccProfile.hpp"
#include "platform/linux/colour/ProfileFolder.hpp"
#include "platform/linux/colour/colord/Colord.hpp"

namespace dca::colour::colord {

/// The outputs' ramps as the calibration of colour profiles: capturing reads the default
/// profile's VCGT, applying writes a profile with the ramp as its VCGT into the user's ICC
/// folder, registers it with colord and makes it the output's default, which the desktop then
/// puts on the screen. Each output is colord's display device of that connector
/// (XRANDR_name) that belongs to this user, known by the connector. Watched, colord's news of
/// devices that come and go turn Changes() readable.
class ColourProfileScreen final : public ScreenGamma {
 public:
  /// `log` hears what goes wrong where no caller waits for an answer; it outlives the screen.
  ColourProfileScreen(Colord colord, ProfileFolder folder, ChangeWatch watch, Log& log);
  ColourProfileScreen(const ColourProfileScreen&) = delete;
  ColourProfileScreen& operator=(const ColourProfileScreen&) = delete;
  ~ColourProfileScreen() override;

  /// Lists the outputs; what failed when colord does not answer.
  [[nodiscard]] std::expected<void, Error> Start();

  /// Each output by its connector, with the calibration's 256 entries.
  [[nodiscard]] std::vector<OutputInfo> Listing() override;
  [[nodiscard]] std::expected<GammaRamp, Error> Capture(std::string_view name) override;
  [[nodiscard]] std::vector<Applied> ApplyEach(std::span<const OutputRamp> ramps) override;
  /// The system bus connection, while watched and open.
  [[nodiscard]] ChangeSource Changes() const override;
  [[nodiscard]] bool TakeChanges() override;
  /// colord keeps each device's default profile, and the desktop applies it at log-in.
  [[nodiscard]] bool KeepsRampsAtLogin() const override { return true; }
  /// Each output whose default is ours gets back what our first profile replaced (as ours
  /// record it), then every profile of ours goes out of colord and off the disk.
  [[nodiscard]] std::expected<void, Error> Forget() override;

 private:
  struct Output {
    std::string connector;
    /// Its colord device as listed, to find it again; `device` its object path now.
    ColordDevice listed;
    std::string device;
    /// The profile ours replace, read once.
    std::optional<Baseline> base;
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
  [[nodiscard]] std::expected<void, Error> List();
  [[nodiscard]] Output* Find(std::string_view name);
  /// Finds the output's device anew, noting its profiles when first seen.
  [[nodiscard]] std::expected<ColordDevice, Error> Locate(Output& output);
  /// The device's default profile; one without a path when it has none.
  [[nodiscard]] std::expected<ColordProfile, Error> DefaultOf(const ColordDevice& device) const;
  /// What the output's default teaches, its file's bytes read: whether it is ours, and the
  /// baseline while there is none.
  void Learn(Output& output, const ColordProfile& found, ProfileBytes bytes);
  /// Finds the output's device and the profile ours replace.
  [[nodiscard]] std::expected<void, Error> Meet(Output& output);
  /// Makes a profile of `ramp` the output's default.
  [[nodiscard]] Applied Apply(Output& output, const GammaRamp& ramp);
  /// Whether our profile in `path` is already the output's default.
  [[nodiscard]] bool InForce(const Output& output, const std::string& path) const;
  /// Puts our profile into the ICC folder and colord; its object path.
  [[nodiscard]] std::expected<std::string, Error> Register(const OurProfile& ours,
                                                           const Baseline& base);
  /// Makes `profile` the device's default, finding the device anew when it was made again.
  [[nodiscard]] std::expected<void, Error> MakeDefaultAgain(Output& output,
                                                            const std::string& profile);
  [[nodiscard]] std::expected<void, Error> MakeDefault(const Output& output,
                                                       const std::string& profile);
  /// Whether colord registered a profile other than our new defaults since last asked.
  [[nodiscard]] bool TakeProfilesAdded();
  /// Our profiles of `output` that are no longer its default: out of colord, off the disk; the
  /// device's list is read again when `profilesAdded`.
  void Tidy(Output& output, bool profilesAdded);
  void DropStale(Output& output);
  void SweepEarlierRuns(Output& output);
  /// Ours on the device now other than its default: the desktop registers each file that
  /// appears in the ICC folder, and one it read before we removed it can reach colord after.
  void SweepLateRegistrations(const Output& output);
  /// Makes the profile that ours on `output` replaced its default again.
  [[nodiscard]] std::expected<void, Error> GiveBack(Output& output);
  /// The profile `replaced` names, registered again from its file when colord lost it.
  [[nodiscard]] std::expected<std::string, Error> FindReplaced(const Replaced& replaced) const;
  /// Every profile of ours out of colord and off the disk; the first failure.
  [[nodiscard]] std::expected<void, Error> RemoveOurs();
  /// Takes a profile of ours out of colord and its file off the disk, saying what failed.
  void Remove(const std::string& profile, const std::string& file);
  static int OnNews(sd_bus_message* message, void* screen, sd_bus_error* error);
  static int OnProfileAdded(sd_bus_message* message, void* screen, sd_bus_error* error);

  Colord colord_;
  ProfileFolder folder_;
  bool watched_;
  Log& log_;
  std::vector<Output> outputs_;  // as listed now, primary first
  std::vector<SlotPtr> matches_;
  bool news_ = false;
  bool profileAdded_ = false;  // a profile other than our defaults since the last tidy-up
  bool closed_ = false;        // the system bus went away
};

}  // namespace dca::colour::colord
