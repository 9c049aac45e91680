#include "platform/linux/colour/kwin/OutputProfileGamma.hpp"

#include <poll.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "kde-output-device-v2-client-protocol.h"
#include "kde-output-management-v2-client-protocol.h"
#include "platform/UniqueHandle.hpp"
#include "platform/linux/colour/IccProfile.hpp"
#include "platform/linux/posix/WakeableWatch.hpp"

namespace dca::colour::kwin {
namespace {

// The versions whose messages the protocol files here spell out.
constexpr std::uint32_t kDeviceVersion = 7;
constexpr std::uint32_t kManagementVersion = 8;
// set_icc_profile_path came with version 6 of the management, the device's profile path with 5.
constexpr std::uint32_t kFirstManagementWithProfiles = 6;
constexpr std::uint32_t kFirstDeviceWithProfilePath = 5;
constexpr std::uint32_t kFirstDeviceWithSource = 7;
constexpr std::uint32_t kFirstManagementWithSource = 8;

using DisplayPtr = UniqueHandle<wl_display*, &wl_display_disconnect>;

void Log(const std::string& message) {
  std::fprintf(stderr, "display-colour-adjuster: %s\n", message.c_str());
}

struct Device;

}  // namespace

struct OutputProfileScreen::State {
  DisplayPtr display;
  wl_registry* registry = nullptr;
  kde_output_management_v2* management = nullptr;
  std::uint32_t managementVersion = 0;
  std::uint32_t managementName = 0;
  std::vector<std::unique_ptr<Device>> devices;
  std::vector<std::pair<std::string, OutputId>> ids;  // every connector seen, with its id
  std::optional<ProfileFolder> folder;
  posix::WakeableWatch watch;
  bool watched = false;
  bool news = false;

  ~State();
  [[nodiscard]] Device* Find(OutputId id) const;
  // Waits for every answer to what was sent so far; false when the compositor has gone.
  [[nodiscard]] bool Roundtrip() const { return wl_display_roundtrip(display.get()) >= 0; }
};

namespace {

// What one kde_output_device_v2 told, as of its last done.
struct Told {
  std::string name;
  bool enabled = true;
  std::string iccPath;
  std::uint32_t source = KDE_OUTPUT_DEVICE_V2_COLOR_PROFILE_SOURCE_SRGB;
};

struct Device {
  OutputProfileScreen::State* state = nullptr;
  std::uint32_t global = 0;
  std::uint32_t version = 0;
  kde_output_device_v2* proxy = nullptr;
  std::vector<kde_output_device_mode_v2*> modes;
  Told pending;
  Told told;
  bool complete = false;
  OutputId id = 0;
  /// The profile ours replace, read once; our profile in force and the ones it replaced.
  std::optional<ProfileBytes> base;
  bool swept = false;
  std::string currentFile;
  std::vector<std::string> stale;

  Device() = default;
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;
  ~Device() {
    for (kde_output_device_mode_v2* mode : modes) {
      kde_output_device_mode_v2_destroy(mode);
    }
    if (proxy != nullptr) {
      kde_output_device_v2_destroy(proxy);
    }
  }

  // The output's colours come from its ICC profile: the device says so from version 7, before
  // that a path set is the profile in use.
  [[nodiscard]] bool UsesProfile() const {
    return !told.iccPath.empty() && (version < kFirstDeviceWithSource ||
                                     told.source == KDE_OUTPUT_DEVICE_V2_COLOR_PROFILE_SOURCE_ICC);
  }
};

Device* DeviceOf(void* data) {
  return static_cast<Device*>(data);
}

// Every event of the device up to version 7; only a few matter here.
const kde_output_device_v2_listener kDeviceListener = {
    .geometry = [](void*, kde_output_device_v2*, std::int32_t, std::int32_t, std::int32_t,
                   std::int32_t, std::int32_t, const char*, const char*, std::int32_t) {},
    .current_mode = [](void*, kde_output_device_v2*, kde_output_device_mode_v2*) {},
    .mode = [](void* data, kde_output_device_v2*,
               kde_output_device_mode_v2* mode) { DeviceOf(data)->modes.push_back(mode); },
    .done =
        [](void* data, kde_output_device_v2*) {
          Device* device = DeviceOf(data);
          // A monitor switched on or off changes the outputs; a new profile does not.
          if (device->complete && device->told.enabled != device->pending.enabled) {
            device->state->news = true;
          }
          device->told = device->pending;
          device->complete = true;
        },
    .scale = [](void*, kde_output_device_v2*, wl_fixed_t) {},
    .edid = [](void*, kde_output_device_v2*, const char*) {},
    .enabled = [](void* data, kde_output_device_v2*,
                  std::int32_t enabled) { DeviceOf(data)->pending.enabled = enabled != 0; },
    .uuid = [](void*, kde_output_device_v2*, const char*) {},
    .serial_number = [](void*, kde_output_device_v2*, const char*) {},
    .eisa_id = [](void*, kde_output_device_v2*, const char*) {},
    .capabilities = [](void*, kde_output_device_v2*, std::uint32_t) {},
    .overscan = [](void*, kde_output_device_v2*, std::uint32_t) {},
    .vrr_policy = [](void*, kde_output_device_v2*, std::uint32_t) {},
    .rgb_range = [](void*, kde_output_device_v2*, std::uint32_t) {},
    .name = [](void* data, kde_output_device_v2*,
               const char* name) { DeviceOf(data)->pending.name = name; },
    .high_dynamic_range = [](void*, kde_output_device_v2*, std::uint32_t) {},
    .sdr_brightness = [](void*, kde_output_device_v2*, std::uint32_t) {},
    .wide_color_gamut = [](void*, kde_output_device_v2*, std::uint32_t) {},
    .auto_rotate_policy = [](void*, kde_output_device_v2*, std::uint32_t) {},
    .icc_profile_path = [](void* data, kde_output_device_v2*,
                           const char* path) { DeviceOf(data)->pending.iccPath = path; },
    .brightness_metadata = [](void*, kde_output_device_v2*, std::uint32_t, std::uint32_t,
                              std::uint32_t) {},
    .brightness_overrides = [](void*, kde_output_device_v2*, std::int32_t, std::int32_t,
                               std::int32_t) {},
    .sdr_gamut_wideness = [](void*, kde_output_device_v2*, std::uint32_t) {},
    .color_profile_source = [](void* data, kde_output_device_v2*,
                               std::uint32_t source) { DeviceOf(data)->pending.source = source; },
};

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t version) {
  auto* state = static_cast<OutputProfileScreen::State*>(data);
  if (std::strcmp(interface, kde_output_management_v2_interface.name) == 0 &&
      state->management == nullptr) {
    state->managementVersion = std::min(version, kManagementVersion);
    state->managementName = name;
    state->management = static_cast<kde_output_management_v2*>(wl_registry_bind(
        registry, name, &kde_output_management_v2_interface, state->managementVersion));
  } else if (std::strcmp(interface, kde_output_device_v2_interface.name) == 0) {
    auto device = std::make_unique<Device>();
    device->state = state;
    device->global = name;
    device->version = std::min(version, kDeviceVersion);
    device->proxy = static_cast<kde_output_device_v2*>(
        wl_registry_bind(registry, name, &kde_output_device_v2_interface, device->version));
    kde_output_device_v2_add_listener(device->proxy, &kDeviceListener, device.get());
    state->devices.push_back(std::move(device));
    state->news = true;
  }
}

void OnGlobalRemove(void* data, wl_registry* /*registry*/, std::uint32_t name) {
  auto* state = static_cast<OutputProfileScreen::State*>(data);
  const auto gone = std::ranges::find_if(
      state->devices,
      [name](const std::unique_ptr<Device>& device) { return device->global == name; });
  if (gone != state->devices.end()) {
    state->devices.erase(gone);
    state->news = true;
  }
}

const wl_registry_listener kRegistryListener = {.global = OnGlobal,
                                                .global_remove = OnGlobalRemove};

// The answer to one configuration.
struct Outcome {
  bool answered = false;
  bool applied = false;
};

const kde_output_configuration_v2_listener kConfigurationListener = {
    .applied =
        [](void* data, kde_output_configuration_v2*) {
          *static_cast<Outcome*>(data) = {true, true};
        },
    .failed =
        [](void* data, kde_output_configuration_v2*) {
          *static_cast<Outcome*>(data) = {true, false};
        },
};

// Gives every device seen an id of its own, the same for a connector seen before.
void NameDevices(OutputProfileScreen::State& state) {
  for (const std::unique_ptr<Device>& device : state.devices) {
    if (device->id != 0 || !device->complete || device->told.name.empty()) {
      continue;
    }
    auto seen = std::ranges::find_if(
        state.ids, [&](const auto& entry) { return entry.first == device->told.name; });
    if (seen == state.ids.end()) {
      state.ids.emplace_back(device->told.name, static_cast<OutputId>(state.ids.size() + 1));
      seen = std::prev(state.ids.end());
    }
    device->id = seen->second;
  }
}

// Connects and learns the globals; the management's version, 0 when there is none.
std::expected<std::uint32_t, std::string> Connect(OutputProfileScreen::State& state) {
  state.display.reset(wl_display_connect(nullptr));
  if (state.display == nullptr) {
    return std::unexpected("cannot connect to the Wayland display");
  }
  state.registry = wl_display_get_registry(state.display.get());
  wl_registry_add_listener(state.registry, &kRegistryListener, &state);
  if (!state.Roundtrip()) {
    return std::unexpected("the Wayland display did not answer");
  }
  return state.managementVersion;
}

}  // namespace

OutputProfileScreen::State::~State() {
  devices.clear();
  if (management != nullptr) {
    kde_output_management_v2_destroy(management);
  }
  if (registry != nullptr) {
    wl_registry_destroy(registry);
  }
}

Device* OutputProfileScreen::State::Find(OutputId id) const {
  const auto found = std::ranges::find_if(devices, [id](const std::unique_ptr<Device>& device) {
    return device->id == id && device->complete;
  });
  return found != devices.end() ? found->get() : nullptr;
}

bool OffersOutputProfiles() {
  OutputProfileScreen::State state;
  const auto version = Connect(state);
  return version && *version >= kFirstManagementWithProfiles;
}

OutputProfileScreen::OutputProfileScreen(std::unique_ptr<State> state) : state_(std::move(state)) {}

OutputProfileScreen::~OutputProfileScreen() = default;

std::expected<std::unique_ptr<OutputProfileScreen>, std::string> OutputProfileScreen::Open(
    ProfileFolder folder, bool watched) {
  auto state = std::make_unique<State>();
  state->folder = std::move(folder);
  state->watched = watched;
  const auto version = Connect(*state);
  if (!version) {
    return std::unexpected(version.error());
  }
  if (*version < kFirstManagementWithProfiles) {
    return std::unexpected("the compositor sets no ICC profiles through kde_output_management_v2");
  }
  // The devices' properties follow their binding.
  if (!state->Roundtrip()) {
    return std::unexpected("the Wayland display did not answer");
  }
  NameDevices(*state);
  state->news = false;
  if (watched) {
    state->watch = posix::WakeableWatch(wl_display_get_fd(state->display.get()));
  }
  return std::unique_ptr<OutputProfileScreen>(new OutputProfileScreen(std::move(state)));
}

std::vector<OutputId> OutputProfileScreen::Outputs() {
  std::vector<OutputId> outputs;
  for (const std::unique_ptr<Device>& device : state_->devices) {
    if (device->id != 0 && device->complete && device->told.enabled &&
        device->version >= kFirstDeviceWithProfilePath) {
      outputs.push_back(device->id);
    }
  }
  return outputs;
}

std::vector<OutputInfo> OutputProfileScreen::Listing() {
  std::vector<OutputInfo> listing;
  for (const OutputId id : Outputs()) {
    const Device* device = state_->Find(id);
    listing.push_back(OutputInfo{id, device != nullptr ? device->told.name : std::string(),
                                 listing.empty(), kInputLevels});
  }
  return listing;
}

std::optional<GammaRamp> OutputProfileScreen::Capture(OutputId output) {
  Device* device = state_->Find(output);
  if (device == nullptr) {
    return std::nullopt;
  }
  if (!device->UsesProfile()) {
    device->base = ProfileBytes();
    return IdentityRamp();  // sRGB or the EDID's colours: no calibration
  }
  auto bytes = ReadWholeFile(device->told.iccPath, kProfileSizeLimit);
  if (!bytes) {
    Log("cannot read the profile of " + device->told.name + ": " + bytes.error());
    return std::nullopt;
  }
  auto ramp = ReadCalibration(*bytes);
  if (!ramp) {
    Log("cannot read the profile " + device->told.iccPath + ": " + ramp.error());
    return std::nullopt;
  }
  if (state_->folder->IsOurs(device->told.iccPath, device->told.name)) {
    device->currentFile = device->told.iccPath;
  }
  if (!device->base) {
    device->base = std::move(*bytes);
  }
  return *ramp;
}

std::vector<bool> OutputProfileScreen::ApplyEach(std::span<const OutputRamp> ramps) {
  std::vector<bool> accepted(ramps.size(), false);
  kde_output_configuration_v2* configuration =
      kde_output_management_v2_create_configuration(state_->management);
  Outcome outcome;
  kde_output_configuration_v2_add_listener(configuration, &kConfigurationListener, &outcome);
  std::vector<std::pair<std::size_t, std::string>> written;
  for (std::size_t i = 0; i < ramps.size(); ++i) {
    Device* device = state_->Find(ramps[i].output);
    if (device == nullptr || ramps[i].ramp == nullptr) {
      continue;
    }
    if (!device->base) {
      device->base = ProfileBytes();
      if (device->UsesProfile()) {
        if (auto bytes = ReadWholeFile(device->told.iccPath, kProfileSizeLimit)) {
          device->base = std::move(*bytes);
        }
      }
    }
    const auto ours = state_->folder->Make(device->told.name, *device->base, *ramps[i].ramp);
    if (!ours) {
      Log("cannot make the profile of " + device->told.name + ": " + ours.error());
      continue;
    }
    const std::string& path = ours->path;
    auto pending = state_->folder->WriteHidden(path, ours->bytes);
    if (!pending || rename(pending->hiddenPath.c_str(), path.c_str()) != 0) {
      Log("cannot write the profile of " + device->told.name + ": " +
          (pending ? "cannot rename " + pending->hiddenPath : pending.error()));
      if (pending) {
        unlink(pending->hiddenPath.c_str());
      }
      continue;
    }
    kde_output_configuration_v2_set_icc_profile_path(configuration, device->proxy, path.c_str());
    if (state_->managementVersion >= kFirstManagementWithSource) {
      kde_output_configuration_v2_set_color_profile_source(
          configuration, device->proxy, KDE_OUTPUT_CONFIGURATION_V2_COLOR_PROFILE_SOURCE_ICC);
    }
    written.emplace_back(i, path);
  }
  if (!written.empty()) {
    kde_output_configuration_v2_apply(configuration);
    // The devices' news of the new profiles come before the answer.
    while (!outcome.answered && state_->Roundtrip()) {
    }
  }
  kde_output_configuration_v2_destroy(configuration);
  if (!written.empty() && !outcome.applied) {
    Log(outcome.answered ? "the compositor did not apply the outputs' profiles"
                         : "the compositor went away before it applied the outputs' profiles");
  }
  for (const auto& [index, path] : written) {
    Device* device = state_->Find(ramps[index].output);
    if (device == nullptr) {
      continue;
    }
    if (!outcome.applied) {
      if (path != device->currentFile) {
        unlink(path.c_str());
      }
      continue;
    }
    accepted[index] = true;
    if (!device->currentFile.empty() && device->currentFile != path) {
      unlink(device->currentFile.c_str());
    }
    device->currentFile = path;
    if (!device->swept) {
      // Ours of earlier runs.
      device->swept = true;
      for (const std::string& file : state_->folder->OursFor(device->told.name)) {
        if (file != path) {
          unlink(file.c_str());
        }
      }
    }
  }
  state_->watch.Wake();
  return accepted;
}

ChangeSource OutputProfileScreen::Changes() const {
  return state_->watch ? ChangeSource(state_->watch.Descriptor()) : ChangeSource();
}

bool OutputProfileScreen::TakeChanges() {
  if (!state_->watch) {
    return false;
  }
  state_->watch.Drain();
  wl_display* display = state_->display.get();
  while (wl_display_prepare_read(display) != 0) {
    wl_display_dispatch_pending(display);
  }
  pollfd socket{wl_display_get_fd(display), POLLIN, 0};
  if (poll(&socket, 1, 0) > 0 && (socket.revents & POLLIN) != 0) {
    if (wl_display_read_events(display) < 0) {
      // The compositor has gone: nothing more will come, and no output is left.
      state_->watch.Forget(socket.fd);
      state_->devices.clear();
      return true;
    }
  } else {
    wl_display_cancel_read(display);
  }
  if (wl_display_dispatch_pending(display) < 0) {
    state_->watch.Forget(socket.fd);
    state_->devices.clear();
    return true;
  }
  // A new output tells its name and profile after it is bound: wait for that before telling.
  if (std::ranges::any_of(
          state_->devices,
          [](const std::unique_ptr<Device>& device) { return !device->complete; }) &&
      !state_->Roundtrip()) {
    state_->watch.Forget(socket.fd);
    state_->devices.clear();
    return true;
  }
  NameDevices(*state_);
  return std::exchange(state_->news, false);
}

}  // namespace dca::colour::kwin
