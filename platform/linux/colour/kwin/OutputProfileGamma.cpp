#include "platform/linux/colour/kwin/OutputProfileGamma.hpp"

#include <poll.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "kde-output-device-v2-client-protocol.h"
#include "kde-output-management-v2-client-protocol.h"
#include "platform/UniqueHandle.hpp"
#include "platform/linux/colour/IccProfile.hpp"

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

struct Device;

}  // namespace

struct OutputProfileScreen::State {
  DisplayPtr display;
  wl_registry* registry = nullptr;
  kde_output_management_v2* management = nullptr;
  std::uint32_t managementVersion = 0;
  std::uint32_t managementName = 0;
  std::vector<std::unique_ptr<Device>> devices;
  std::optional<ProfileFolder> folder;
  Log* log = nullptr;
  bool watched = false;
  bool gone = false;  // the compositor went away
  bool news = false;

  ~State();
  /// The output called `name`, as listed.
  [[nodiscard]] Device* Find(std::string_view name) const;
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
  /// The profile ours replace, read once; our profile in force.
  std::optional<Baseline> base;
  bool swept = false;
  std::string currentFile;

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
  // An output whose profile can be set, switched on or not.
  [[nodiscard]] bool Settable() const {
    return complete && version >= kFirstDeviceWithProfilePath && !told.name.empty();
  }
  // One that drives a display.
  [[nodiscard]] bool Listed() const { return Settable() && told.enabled; }
  // What the output has now, as our first profile on it would record it.
  [[nodiscard]] Replaced Theirs() const {
    return Replaced{
        .id = {},
        .file = told.iccPath,
        .source = version >= kFirstDeviceWithSource ? std::to_string(told.source) : std::string()};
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

// One configuration of the outputs, and the compositor's answer to it.
class Configuration {
 public:
  explicit Configuration(const OutputProfileScreen::State& state)
      : state_(state), proxy_(kde_output_management_v2_create_configuration(state.management)) {
    kde_output_configuration_v2_add_listener(proxy_, &kConfigurationListener, &outcome_);
  }
  Configuration(const Configuration&) = delete;
  Configuration& operator=(const Configuration&) = delete;
  ~Configuration() { kde_output_configuration_v2_destroy(proxy_); }

  // The output's profile, and with it where its colours come from when the compositor takes it.
  void SetProfile(const Device& device, const std::string& path,
                  std::optional<std::uint32_t> source) {
    kde_output_configuration_v2_set_icc_profile_path(proxy_, device.proxy, path.c_str());
    if (source && state_.managementVersion >= kFirstManagementWithSource) {
      kde_output_configuration_v2_set_color_profile_source(proxy_, device.proxy, *source);
    }
  }

  // Applies it and waits for the answer; the devices' news of their new settings come first.
  [[nodiscard]] Outcome Apply() {
    kde_output_configuration_v2_apply(proxy_);
    while (!outcome_.answered && state_.Roundtrip()) {
    }
    return outcome_;
  }

 private:
  const OutputProfileScreen::State& state_;
  kde_output_configuration_v2* proxy_;
  Outcome outcome_;
};

// Why a configuration did not take, for the output called `name`.
Error Refused(const Outcome& outcome, std::string_view name) {
  return Error{"apply the profile of " + std::string(name),
               outcome.answered ? "the compositor answered failed"
                                : "the compositor went away before it answered"};
}

// Connects and learns the globals; the management's version, 0 when there is none.
std::expected<std::uint32_t, Error> Connect(OutputProfileScreen::State& state) {
  state.display.reset(wl_display_connect(nullptr));
  if (state.display == nullptr) {
    return std::unexpected(Error{"connect to the Wayland display", std::strerror(errno)});
  }
  state.registry = wl_display_get_registry(state.display.get());
  wl_registry_add_listener(state.registry, &kRegistryListener, &state);
  if (!state.Roundtrip()) {
    return std::unexpected(Error{"wl_display_roundtrip", "the Wayland display did not answer"});
  }
  return state.managementVersion;
}

// Fills in the baseline of a device that has none: the profile in use, or sRGB's tags when there
// is none or it cannot be read. A profile of ours that is set but not in use still hands on what
// it recorded.
void EnsureBase(const OutputProfileScreen::State& state, Device& device) {
  if (device.base) {
    return;
  }
  const std::string& path = device.told.iccPath;
  ProfileBytes bytes;
  if (device.UsesProfile() || state.folder->IsOurs(path, device.told.name)) {
    if (auto read = ReadWholeFile(path, kProfileSizeLimit); read && ReadCalibration(*read)) {
      bytes = std::move(*read);
    }
  }
  device.base = state.folder->BaselineOf(device.told.name, path, std::move(bytes), device.Theirs());
}

// Puts our profile into the ICC folder under its own name.
std::expected<void, Error> Place(const ProfileFolder& folder, const OurProfile& ours) {
  auto pending = folder.WriteHidden(ours.path, ours.bytes);
  if (!pending) {
    return std::unexpected(pending.error());
  }
  if (rename(pending->hiddenPath.c_str(), ours.path.c_str()) != 0) {
    const Error failed{"rename " + pending->hiddenPath, std::strerror(errno)};
    unlink(pending->hiddenPath.c_str());
    return std::unexpected(failed);
  }
  return {};
}

// A profile of ours set in a configuration, for the entry at `index`.
struct Written {
  std::size_t index = 0;
  std::string name;
  std::string path;
};

// Makes and places each entry's profile and sets it in `configuration`; an entry that fails has
// its answer.
std::vector<Written> WriteProfiles(OutputProfileScreen::State& state,
                                   std::span<const OutputRamp> ramps, Configuration& configuration,
                                   std::vector<Applied>& answers) {
  std::vector<Written> written;
  for (std::size_t i = 0; i < ramps.size(); ++i) {
    const std::string name(ramps[i].name);
    Device* device = state.Find(name);
    if (device == nullptr || ramps[i].ramp == nullptr) {
      answers[i] =
          std::unexpected(Error{"apply the ramp of " + name,
                                device == nullptr ? "KWin lists no such output" : "no ramp"});
      continue;
    }
    EnsureBase(state, *device);
    auto ours = state.folder->Make(name, *device->base, *ramps[i].ramp);
    const auto placed = ours ? Place(*state.folder, *ours) : std::unexpected(ours.error());
    if (!placed) {
      answers[i] = std::unexpected(Error{placed.error().what + " for " + name, placed.error().why});
      continue;
    }
    configuration.SetProfile(*device, ours->path,
                             KDE_OUTPUT_CONFIGURATION_V2_COLOR_PROFILE_SOURCE_ICC);
    written.push_back(Written{i, name, ours->path});
  }
  return written;
}

// Removes a file of ours, saying what failed.
void RemoveOurFile(const OutputProfileScreen::State& state, const std::string& path) {
  if (const auto removed = RemoveFile(path); !removed) {
    state.log->Write(removed.error().Text());
  }
}

// Our files for the device's output other than the one in force: of earlier runs.
void SweepEarlierRuns(const OutputProfileScreen::State& state, Device& device) {
  if (device.swept) {
    return;
  }
  device.swept = true;
  for (const std::string& file : state.folder->OursFor(device.told.name)) {
    if (file != device.currentFile) {
      RemoveOurFile(state, file);
    }
  }
}

// After the compositor's answer: each written profile in force or gone, and the ones it
// replaced gone.
void Settle(OutputProfileScreen::State& state, const std::vector<Written>& written,
            const Outcome& outcome, std::vector<Applied>& answers) {
  for (const Written& entry : written) {
    Device* device = state.Find(entry.name);
    if (!outcome.applied || device == nullptr) {
      answers[entry.index] =
          std::unexpected(device == nullptr ? Error{"apply the profile of " + entry.name,
                                                    "the output went away meanwhile"}
                                            : Refused(outcome, entry.name));
      if (device == nullptr || entry.path != device->currentFile) {
        RemoveOurFile(state, entry.path);
      }
      continue;
    }
    if (!device->currentFile.empty() && device->currentFile != entry.path) {
      RemoveOurFile(state, device->currentFile);
    }
    device->currentFile = entry.path;
    SweepEarlierRuns(state, *device);
  }
}

// What the device had before our first profile, as its profile of ours records it; none when
// the record cannot be read.
Replaced RecordOf(const Device& device) {
  const auto bytes = ReadWholeFile(device.told.iccPath, kProfileSizeLimit);
  const auto metadata = bytes ? ReadMetadata(*bytes) : std::unexpected(bytes.error());
  const std::optional<Replaced> replaced =
      metadata ? ReplacedIn(*metadata) : std::optional<Replaced>();
  return replaced.value_or(Replaced{});
}

// Sets in `configuration` what each output whose profile is ours had before; whether any is.
bool SetReplaced(const OutputProfileScreen::State& state, Configuration& configuration) {
  bool any = false;
  for (const std::unique_ptr<Device>& device : state.devices) {
    // A switched-off output keeps its settings for when it is on again.
    if (!device->Settable() || !state.folder->IsOurs(device->told.iccPath)) {
      continue;
    }
    const Replaced replaced = RecordOf(*device);
    // A record without a source comes from a device that had none to tell; an output that had
    // no profile takes its colours from sRGB.
    std::optional<std::uint32_t> source;
    if (!replaced.source.empty()) {
      source = static_cast<std::uint32_t>(std::strtoul(replaced.source.c_str(), nullptr, 10));
    } else if (replaced.file.empty()) {
      source = KDE_OUTPUT_CONFIGURATION_V2_COLOR_PROFILE_SOURCE_SRGB;
    }
    configuration.SetProfile(*device, replaced.file, source);
    any = true;
  }
  return any;
}

// Every file of ours off the disk; the first failure.
std::expected<void, Error> RemoveOurFiles(const ProfileFolder& folder) {
  std::expected<void, Error> result;
  for (const std::string& file : folder.AllOurs()) {
    if (auto removed = RemoveFile(file); !removed && result) {
      result = std::move(removed);
    }
  }
  return result;
}

// Reads what the connection has without waiting, then what earlier roundtrips left queued;
// false when the compositor has gone.
bool ReadEvents(wl_display* display) {
  while (wl_display_prepare_read(display) != 0) {
    if (wl_display_dispatch_pending(display) < 0) {
      return false;
    }
  }
  pollfd socket{wl_display_get_fd(display), POLLIN, 0};
  if (poll(&socket, 1, 0) > 0 && (socket.revents & POLLIN) != 0) {
    if (wl_display_read_events(display) < 0) {
      return false;
    }
  } else {
    wl_display_cancel_read(display);
  }
  return wl_display_dispatch_pending(display) >= 0;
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

Device* OutputProfileScreen::State::Find(std::string_view name) const {
  const auto found = std::ranges::find_if(devices, [name](const std::unique_ptr<Device>& device) {
    return device->Listed() && device->told.name == name;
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

std::expected<std::unique_ptr<OutputProfileScreen>, Error> OutputProfileScreen::Open(
    ProfileFolder folder, ChangeWatch watch, Log& log) {
  auto state = std::make_unique<State>();
  state->folder = std::move(folder);
  state->log = &log;
  state->watched = watch == ChangeWatch::Watched;
  const auto version = Connect(*state);
  if (!version) {
    return std::unexpected(version.error());
  }
  if (*version < kFirstManagementWithProfiles) {
    return std::unexpected(Error{"set ICC profiles through kde_output_management_v2",
                                 "the compositor offers no version that does"});
  }
  // The devices' properties follow their binding.
  if (!state->Roundtrip()) {
    return std::unexpected(Error{"wl_display_roundtrip", "the Wayland display did not answer"});
  }
  state->news = false;
  return std::unique_ptr<OutputProfileScreen>(new OutputProfileScreen(std::move(state)));
}

std::vector<OutputInfo> OutputProfileScreen::Listing() {
  std::vector<OutputInfo> listing;
  for (const std::unique_ptr<Device>& device : state_->devices) {
    if (device->Listed()) {
      listing.push_back(OutputInfo{
          .name = device->told.name, .primary = listing.empty(), .gammaSize = kInputLevels});
    }
  }
  return listing;
}

std::expected<GammaRamp, Error> OutputProfileScreen::Capture(std::string_view name) {
  Device* device = state_->Find(name);
  if (device == nullptr) {
    return std::unexpected(Error{"capture " + std::string(name), "KWin lists no such output"});
  }
  if (!device->UsesProfile()) {
    EnsureBase(*state_, *device);
    return IdentityRamp();  // sRGB or the EDID's colours: no calibration
  }
  const std::string& path = device->told.iccPath;
  auto bytes = ReadWholeFile(path, kProfileSizeLimit);
  if (!bytes) {
    return std::unexpected(
        Error{bytes.error().what + " for " + std::string(name), bytes.error().why});
  }
  const auto ramp = ReadCalibration(*bytes);
  if (!ramp) {
    return std::unexpected(Error{"read " + path, ramp.error().why});
  }
  if (state_->folder->IsOurs(path, name)) {
    device->currentFile = path;
  }
  if (!device->base) {
    device->base = state_->folder->BaselineOf(name, path, std::move(*bytes), device->Theirs());
  }
  return *ramp;
}

std::vector<Applied> OutputProfileScreen::ApplyEach(std::span<const OutputRamp> ramps) {
  std::vector<Applied> answers(ramps.size());
  Configuration configuration(*state_);
  const std::vector<Written> written = WriteProfiles(*state_, ramps, configuration, answers);
  if (!written.empty()) {
    Settle(*state_, written, configuration.Apply(), answers);
  }
  return answers;
}

std::expected<void, Error> OutputProfileScreen::Forget() {
  {
    Configuration configuration(*state_);
    if (SetReplaced(*state_, configuration)) {
      // While the compositor keeps our files in use they stay, so that another try can do it.
      if (const Outcome outcome = configuration.Apply(); !outcome.applied) {
        return std::unexpected(Error{
            "give the outputs back their profiles",
            outcome.answered ? "the compositor answered failed" : "the compositor went away"});
      }
    }
  }
  // Nothing of ours is left to stand in for.
  for (const std::unique_ptr<Device>& device : state_->devices) {
    device->base.reset();
    device->currentFile.clear();
    device->swept = false;
  }
  return RemoveOurFiles(*state_->folder);
}

ChangeSource OutputProfileScreen::Changes() const {
  return state_->watched && !state_->gone ? ChangeSource(wl_display_get_fd(state_->display.get()))
                                          : ChangeSource();
}

bool OutputProfileScreen::TakeChanges() {
  if (!state_->watched || state_->gone) {
    return false;
  }
  // A new output tells its name and profile after it is bound: wait for that before telling.
  const bool read = ReadEvents(state_->display.get()) &&
                    (std::ranges::all_of(
                         state_->devices,
                         [](const std::unique_ptr<Device>& device) { return device->complete; }) ||
                     state_->Roundtrip());
  if (!read) {
    // The compositor has gone: nothing more will come, and no output is left.
    state_->gone = true;
    state_->devices.clear();
    return true;
  }
  return std::exchange(state_->news, false);
}

}  // namespace dca::colour::kwin
