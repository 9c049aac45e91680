#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Error.hpp"
#include "platform/linux/colour/IccProfile.hpp"
#include "platform/linux/colour/colord/Bus.hpp"

namespace dca::colour::colord {

/// A display device as colord lists it.
struct ColordDevice {
  std::string path;  ///< its object path
  std::string id;    ///< its DeviceId
  /// The output's connector ("DP-1", "DUMMY0"): XRANDR_name where the compositor gives it
  /// (Mutter), else the device's id, which KWin names by the connector.
  std::string connector;
  bool xrandrName = false;  ///< the connector is the XRANDR_name
  bool primary = false;     ///< OutputPriority is "primary"
  std::uint32_t owner = 0;
  /// Its profiles' object paths, the default first.
  std::vector<std::string> profiles;
};

/// A profile as colord knows it.
struct ColordProfile {
  std::string path;      ///< its object path
  std::string id;        ///< its ProfileId
  std::string filename;  ///< empty for a profile that lives only in colord
};

/// colord (org.freedesktop.ColorManager) over a system bus connection of its own; every failure
/// says which call failed and colord's reason.
class Colord {
 public:
  /// Connects to the system bus; what failed when there is none.
  [[nodiscard]] static std::expected<Colord, Error> Connect();

  [[nodiscard]] sd_bus* Bus() const { return bus_.get(); }

  /// Every display device colord knows now.
  [[nodiscard]] std::expected<std::vector<ColordDevice>, Error> DisplayDevices() const;
  /// The device as listed before, found again (by XRANDR_name or by id, as it was named).
  [[nodiscard]] std::expected<ColordDevice, Error> FindDevice(const ColordDevice& listed) const;
  /// The profiles of a device, the default first.
  [[nodiscard]] std::expected<std::vector<std::string>, Error> DeviceProfiles(
      const std::string& device) const;
  /// The profile at object path `path`.
  [[nodiscard]] std::expected<ColordProfile, Error> Profile(const std::string& path) const;
  /// The object paths of every profile colord knows.
  [[nodiscard]] std::expected<std::vector<std::string>, Error> AllProfiles() const;

  /// Registers a profile read from `descriptor`, known to others by `filename`, with `metadata`,
  /// for as long as colord runs; an existing profile with this id is found instead.
  [[nodiscard]] std::expected<std::string, Error> CreateProfile(
      const std::string& id, int descriptor, const std::string& filename,
      const ProfileMetadata& metadata) const;
  [[nodiscard]] std::expected<void, Error> AddProfile(const std::string& device,
                                                      const std::string& profile) const;
  [[nodiscard]] std::expected<void, Error> MakeProfileDefault(const std::string& device,
                                                              const std::string& profile) const;
  /// Takes a profile out of colord and off every device.
  [[nodiscard]] std::expected<void, Error> DeleteProfile(const std::string& profile) const;
  /// The profile registered with `id`.
  [[nodiscard]] std::expected<std::string, Error> FindProfileById(const std::string& id) const;
  /// The profile registered for `filename`.
  [[nodiscard]] std::expected<std::string, Error> FindProfileByFilename(
      const std::string& filename) const;

 private:
  explicit Colord(BusPtr bus) : bus_(std::move(bus)) {}

  [[nodiscard]] std::expected<ColordDevice, Error> Device(const std::string& path) const;

  BusPtr bus_;
};

inline constexpr const char* kColordService = "org.freedesktop.ColorManager";
inline constexpr const char* kColordPath = "/org/freedesktop/ColorManager";

}  // namespace dca::colour::colord
