#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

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

/// colord (org.freedesktop.ColorManager) over a system bus connection of its own; every failure
/// says which call failed and colord's reason.
class Colord {
 public:
  /// Connects to the system bus; what failed when there is none.
  [[nodiscard]] static std::expected<Colord, std::string> Connect();

  [[nodiscard]] sd_bus* Bus() const { return bus_.get(); }

  /// Every display device colord knows now.
  [[nodiscard]] std::expected<std::vector<ColordDevice>, std::string> DisplayDevices() const;
  /// The device as listed before, found again (by XRANDR_name or by id, as it was named).
  [[nodiscard]] std::expected<ColordDevice, std::string> FindDevice(
      const ColordDevice& listed) const;
  /// The profiles of a device, the default first.
  [[nodiscard]] std::expected<std::vector<std::string>, std::string> DeviceProfiles(
      const std::string& device) const;
  /// The file of a profile; empty when it has none (a profile that lives only in colord).
  [[nodiscard]] std::expected<std::string, std::string> ProfileFilename(
      const std::string& profile) const;

  /// Registers a profile read from `descriptor`, known to others by `filename`, for as long as
  /// colord runs; an existing profile with this id is found instead.
  [[nodiscard]] std::expected<std::string, std::string> CreateProfile(
      const std::string& id, int descriptor, const std::string& filename) const;
  [[nodiscard]] std::expected<void, std::string> AddProfile(const std::string& device,
                                                            const std::string& profile) const;
  [[nodiscard]] std::expected<void, std::string> MakeProfileDefault(
      const std::string& device, const std::string& profile) const;
  /// Takes a profile out of colord and off every device.
  [[nodiscard]] std::expected<void, std::string> DeleteProfile(const std::string& profile) const;
  /// The profile registered for `filename`, if any.
  [[nodiscard]] std::expected<std::string, std::string> FindProfileByFilename(
      const std::string& filename) const;

 private:
  explicit Colord(BusPtr bus) : bus_(std::move(bus)) {}

  [[nodiscard]] std::expected<ColordDevice, std::string> Device(const std::string& path) const;

  BusPtr bus_;
};

inline constexpr const char* kColordService = "org.freedesktop.ColorManager";
inline constexpr const char* kColordPath = "/org/freedesktop/ColorManager";

}  // namespace dca::colour::colord
