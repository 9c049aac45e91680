// Stands in for gnome-settings-daemon's colour plugin on the session bus: Mutter reads the night
// light's Temperature from org.gnome.SettingsDaemon.Color and follows its changes. Tests set the
// property; the change is announced as the daemon announces it. Runs until killed.
#include <systemd/sd-bus.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kName = "org.gnome.SettingsDaemon.Color";
constexpr const char* kPath = "/org/gnome/SettingsDaemon/Color";

struct NightLight {
  std::uint32_t temperature = 6500;
  int active = 0;
  int disabledUntilTomorrow = 0;
};

int SetTemperature(sd_bus* bus, const char* path, const char* interface, const char* property,
                   sd_bus_message* value, void* data, sd_bus_error* /*error*/) {
  // sd-bus hands the property's own field (the object's data plus its offset).
  const int result = sd_bus_message_read(value, "u", static_cast<std::uint32_t*>(data));
  if (result < 0) {
    return result;
  }
  return sd_bus_emit_properties_changed(bus, path, interface, property, nullptr);
}

const sd_bus_vtable kVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_WRITABLE_PROPERTY("Temperature", "u", nullptr, SetTemperature,
                             offsetof(NightLight, temperature),
                             SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("NightLightActive", "b", nullptr, offsetof(NightLight, active),
                    SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_WRITABLE_PROPERTY("DisabledUntilTomorrow", "b", nullptr, nullptr,
                             offsetof(NightLight, disabledUntilTomorrow),
                             SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_VTABLE_END,
};

}  // namespace

int main() {
  sd_bus* bus = nullptr;
  if (int result = sd_bus_open_user(&bus); result < 0) {
    std::fprintf(stderr, "night light stand-in: no session bus: %s\n", std::strerror(-result));
    return 1;
  }
  NightLight light;
  sd_bus_slot* slot = nullptr;
  if (int result = sd_bus_add_object_vtable(bus, &slot, kPath, kName, kVtable, &light);
      result < 0) {
    std::fprintf(stderr, "night light stand-in: %s\n", std::strerror(-result));
    return 1;
  }
  if (int result = sd_bus_request_name(bus, kName, 0); result < 0) {
    std::fprintf(stderr, "night light stand-in: cannot own %s: %s\n", kName,
                 std::strerror(-result));
    return 1;
  }
  for (;;) {
    const int result = sd_bus_process(bus, nullptr);
    if (result < 0) {
      return 0;  // the bus went away: the rig is over
    }
    if (result == 0 && sd_bus_wait(bus, UINT64_MAX) < 0) {
      return 0;
    }
  }
}
