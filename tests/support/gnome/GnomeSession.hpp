#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/GammaRamp.hpp"
#include "tests/support/x11/ServerGamma.hpp"

namespace dca::gnome {

/// The red, green and blue factors of the night light at `kelvin`, as libcolord gives them to
/// Mutter.
[[nodiscard]] std::array<double, 3> NightLightFactors(unsigned kelvin);

/// The CRTC words Mutter 43 makes of a 256-entry calibration: each word through a float, times
/// the night light's factor and 65535 in double, truncated.
[[nodiscard]] xtest::ServerWords MutterWords(const GammaRamp& calibration,
                                             const std::array<double, 3>& factors = {1, 1, 1});

/// A profile made by the tests themselves: sRGB, with a copyright text to recognise it by and a
/// calibration (vcgt) table of `entries` 16-bit words per channel, red first, written as raw
/// bytes so that any size can be had; none at 0 entries.
[[nodiscard]] std::vector<std::uint8_t> TestProfile(const std::vector<std::uint16_t>& table,
                                                    std::size_t entries,
                                                    const std::string& copyright);
/// The calibration of a profile file as its vcgt tag's raw bytes have it, for a table of three
/// channels of 256 16-bit words; nullopt for anything else.
[[nodiscard]] std::optional<GammaRamp> RawCalibration(const std::string& path);
/// The copyright text of a profile file; empty when it has none.
[[nodiscard]] std::string ProfileCopyright(const std::string& path);
/// The metadata dictionary (meta tag) of a profile file as LittleCMS reads it: names and values
/// as the file's UTF-16 units; empty when it has none.
[[nodiscard]] std::map<std::wstring, std::wstring> ProfileDictionary(const std::string& path);

/// The GNOME session of tools/with-colour-desktop.sh as the tests see it, through colormgr and the
/// session bus: an independent view of colord and Mutter.
class GnomeSession {
 public:
  GnomeSession();

  /// Where Mutter looks for profiles ($XDG_DATA_HOME/icc).
  [[nodiscard]] const std::string& IccFolder() const { return iccFolder_; }

  /// Back to the start: the night light at 6500 K, every profile of the ICC folder out of colord
  /// and off the disk, so that no output has a default profile, and every CRTC at the identity
  /// (which Mutter then leaves alone).
  void Reset(const xtest::ServerGamma& server);
  /// The same short of the CRTCs, for a session whose CRTCs the X server does not hold.
  void ResetProfiles();
  /// Whether this is the Wayland session of the libmutter test compositor.
  [[nodiscard]] static bool OnWayland();

  /// Puts `bytes` into the ICC folder as `name`, waits for Mutter to register it and makes it
  /// the default of the output with `connector`.
  void InstallDefault(const std::string& connector, const std::vector<std::uint8_t>& bytes,
                      const std::string& name);
  /// The file of the default profile of the output with `connector`; empty when it has none.
  [[nodiscard]] std::string DefaultProfileFile(const std::string& connector) const;
  /// The files of every profile colord knows, as colormgr lists them.
  [[nodiscard]] std::vector<std::string> ProfileFiles() const;
  /// The files of the profiles on the device of the output with `connector`.
  [[nodiscard]] std::vector<std::string> DeviceProfileFiles(const std::string& connector) const;
  /// The id colord gives the profile of `file`.
  [[nodiscard]] std::string ProfileIdOf(const std::string& file) const;

  /// Sets the night light's temperature, as gnome-settings-daemon would.
  void SetTemperature(unsigned kelvin) const;

 private:
  [[nodiscard]] std::string DevicePath(const std::string& connector) const;

  std::string iccFolder_;
};

/// Takes every profile whose file is in `iccFolder` out of colord and off the disk.
void DeleteProfilesIn(const std::string& iccFolder);

/// colormgr's answer, in English; fails the test when it fails.
[[nodiscard]] std::string Colormgr(const std::vector<std::string>& arguments);
/// The values of the lines of `text` that start with `key` (such as "Filename:").
[[nodiscard]] std::vector<std::string> Fields(const std::string& text, const std::string& key);
/// The MD5 of a file as md5sum computes it.
[[nodiscard]] std::string Md5sum(const std::string& path);

/// The files of the program's profiles that colord knows, wherever they are.
[[nodiscard]] std::vector<std::string> ProgramProfilesInColord();
/// The program's files in `iccFolder` on the disk, half-written ones included.
[[nodiscard]] std::vector<std::string> ProgramFilesIn(const std::string& iccFolder);
/// colord's metadata of the profile registered for `file`, as colormgr shows it.
[[nodiscard]] std::map<std::string, std::string> ColordMetadataOf(const std::string& file);
/// Registers the profile in `file` with colord under `id`, as a session without a profile store
/// of its own (KWin 5.27) leaves it to the user's tools.
void RegisterProfile(const std::string& id, const std::string& file);
/// Makes the profile of `id` the default of the colord device `device` (an id or object path).
void MakeDefault(const std::string& device, const std::string& id);

/// Waits up to `limit` for `crtc` to read `words`; what it read last.
xtest::ServerWords WaitForCrtc(const xtest::ServerGamma& server, unsigned long crtc,
                               const xtest::ServerWords& words,
                               std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace dca::gnome
