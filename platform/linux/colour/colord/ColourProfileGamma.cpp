#include "platform/linux/colour/colord/ColourProfileGamma.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace dca::colour::colord {
namespace {

// Why an output did not get its ramp goes to standard error, which the desktop keeps in the
// user's journal; the window shows the notice.
void Log(const std::string& message) {
  std::fprintf(stderr, "display-colour-adjuster: %s\n", message.c_str());
}

}  // namespace

ColourProfileScreen::ColourProfileScreen(Colord colord, ProfileFolder folder, bool watched)
    : colord_(std::move(colord)), folder_(std::move(folder)), watched_(watched) {}

ColourProfileScreen::~ColourProfileScreen() = default;

std::expected<void, std::string> ColourProfileScreen::Start() {
  if (watched_) {
    sd_bus* bus = colord_.Bus();
    for (const char* signal : {"DeviceAdded", "DeviceRemoved"}) {
      sd_bus_slot* slot = nullptr;
      if (const int result = sd_bus_match_signal(bus, &slot, kColordService, kColordPath,
                                                 kColordService, signal, &OnNews, this);
          result < 0) {
        return std::unexpected(std::string("cannot watch colord's devices: ") + ErrnoText(result));
      }
      matches_.emplace_back(slot);
    }
    sd_bus_slot* slot = nullptr;
    // colord going away takes the devices with it.
    if (const int result =
            sd_bus_match_signal(bus, &slot, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                "org.freedesktop.DBus", "NameOwnerChanged", &OnNews, this);
        result < 0) {
      return std::unexpected(std::string("cannot watch colord: ") + ErrnoText(result));
    }
    matches_.emplace_back(slot);
    watch_ = posix::WakeableWatch(sd_bus_get_fd(bus));
  }
  return List();
}

int ColourProfileScreen::OnNews(sd_bus_message* message, void* screen, sd_bus_error* /*error*/) {
  const char* name = nullptr;
  if (std::string_view(sd_bus_message_get_member(message)) == "NameOwnerChanged" &&
      (sd_bus_message_read(message, "s", &name) < 0 || std::string_view(name) != kColordService)) {
    return 0;
  }
  static_cast<ColourProfileScreen*>(screen)->news_ = true;
  return 0;
}

std::expected<void, std::string> ColourProfileScreen::List() {
  auto devices = colord_.DisplayDevices();
  if (!devices) {
    outputs_.clear();
    return std::unexpected(devices.error());
  }
  // The desktop made the devices of its outputs as this user; other users' and colord's own
  // (made from its database) are no outputs of this session.
  const auto user = static_cast<std::uint32_t>(geteuid());
  std::erase_if(*devices, [user](const ColordDevice& device) {
    return device.connector.empty() || device.owner != user;
  });
  std::stable_partition(devices->begin(), devices->end(),
                        [](const ColordDevice& device) { return device.primary; });
  std::vector<Output> now;
  for (const ColordDevice& device : *devices) {
    const auto known = std::find_if(outputs_.begin(), outputs_.end(), [&](const Output& output) {
      return output.connector == device.connector;
    });
    if (known != outputs_.end()) {
      known->listed = device;
      known->device = device.path;  // made anew when the monitor came back
      now.push_back(std::move(*known));
      continue;
    }
    auto seen = std::find_if(ids_.begin(), ids_.end(),
                             [&](const auto& entry) { return entry.first == device.connector; });
    if (seen == ids_.end()) {
      ids_.emplace_back(device.connector, static_cast<OutputId>(ids_.size() + 1));
      seen = std::prev(ids_.end());
    }
    Output output;
    output.id = seen->second;
    output.connector = device.connector;
    output.listed = device;
    output.device = device.path;
    now.push_back(std::move(output));
  }
  outputs_ = std::move(now);
  return {};
}

ColourProfileScreen::Output* ColourProfileScreen::Find(OutputId id) {
  const auto found = std::find_if(outputs_.begin(), outputs_.end(),
                                  [id](const Output& output) { return output.id == id; });
  return found != outputs_.end() ? &*found : nullptr;
}

std::vector<OutputId> ColourProfileScreen::Outputs() {
  std::vector<OutputId> ids;
  for (const Output& output : outputs_) {
    ids.push_back(output.id);
  }
  return ids;
}

std::vector<OutputInfo> ColourProfileScreen::Listing() {
  std::vector<OutputInfo> listing;
  for (const Output& output : outputs_) {
    listing.push_back(OutputInfo{output.id, output.connector, output.listed.primary, kInputLevels});
  }
  return listing;
}

std::optional<GammaRamp> ColourProfileScreen::Capture(OutputId id) {
  Output* output = Find(id);
  if (output == nullptr) {
    return std::nullopt;
  }
  const auto device = colord_.FindDevice(output->listed);
  if (!device) {
    Log("no colord device for " + output->connector + ": " + device.error());
    return std::nullopt;
  }
  output->device = device->path;
  // Without a default profile the desktop leaves the ramp alone: no calibration.
  if (device->profiles.empty()) {
    output->base = ProfileBytes();
    return IdentityRamp();
  }
  const auto file = colord_.ProfileFilename(device->profiles.front());
  if (!file) {
    Log("cannot read the profile of " + output->connector + ": " + file.error());
    return std::nullopt;
  }
  if (file->empty()) {
    return IdentityRamp();  // a profile without a file, which the desktop cannot apply either
  }
  auto bytes = ReadWholeFile(*file, kProfileSizeLimit);
  if (!bytes) {
    Log("cannot read the profile of " + output->connector + ": " + bytes.error());
    return std::nullopt;
  }
  auto ramp = ReadCalibration(*bytes);
  if (!ramp) {
    Log("cannot read the profile " + *file + ": " + ramp.error());
    return std::nullopt;
  }
  if (!output->swept && !output->seen) {
    output->seen = device->profiles;
  }
  if (folder_.IsOurs(*file, output->connector)) {
    output->current = device->profiles.front();
    output->currentFile = *file;
  }
  if (!output->base) {
    output->base = std::move(*bytes);
  }
  return *ramp;
}

std::vector<bool> ColourProfileScreen::ApplyEach(std::span<const OutputRamp> ramps) {
  std::vector<bool> accepted;
  for (const OutputRamp& entry : ramps) {
    Output* output = Find(entry.output);
    if (output == nullptr || entry.ramp == nullptr) {
      accepted.push_back(false);
      continue;
    }
    const auto applied = Apply(*output, *entry.ramp);
    if (!applied) {
      Log("the ramp of " + output->connector + " is not in force: " + applied.error());
    }
    accepted.push_back(applied.has_value());
  }
  // Every output has its new default before the old profiles go: the desktop works on the
  // screen while this tidies up.
  for (const OutputRamp& entry : ramps) {
    if (Output* output = Find(entry.output)) {
      Tidy(*output);
    }
  }
  // Signals that came with the answers wait in the connection's queue, not on its socket.
  watch_.Wake();
  return accepted;
}

std::expected<void, std::string> ColourProfileScreen::Meet(Output& output) {
  const auto device = colord_.FindDevice(output.listed);
  if (!device) {
    return std::unexpected("no colord device: " + device.error());
  }
  output.device = device->path;
  if (!output.swept && !output.seen) {
    output.seen = device->profiles;
  }
  if (!output.base) {
    output.base = ProfileBytes();
    if (!device->profiles.empty()) {
      if (const auto file = colord_.ProfileFilename(device->profiles.front());
          file && !file->empty()) {
        if (auto bytes = ReadWholeFile(*file, kProfileSizeLimit)) {
          output.base = std::move(*bytes);
        }
      }
    }
  }
  return {};
}

std::expected<void, std::string> ColourProfileScreen::Apply(Output& output, const GammaRamp& ramp) {
  if (output.device.empty() || !output.base) {
    if (auto met = Meet(output); !met) {
      return met;
    }
  }
  const auto ours = folder_.Make(output.connector, *output.base, ramp);
  if (!ours) {
    return std::unexpected("cannot make the profile: " + ours.error());
  }
  const auto& [bytes, md5, path] = *ours;
  if (path == output.currentFile) {
    // The same ramp again: in force as long as nobody chose another default meanwhile.
    const auto profiles = colord_.DeviceProfiles(output.device);
    if (profiles && !profiles->empty() && profiles->front() == output.current) {
      return {};
    }
  }
  auto pending = folder_.WriteHidden(path, bytes);
  if (!pending) {
    return std::unexpected(pending.error());
  }
  // The id Mutter gives a file of the ICC folder, so that both name the same profile.
  const auto profile = colord_.CreateProfile("icc-" + md5, pending->readable.get(), path);
  if (!profile) {
    unlink(pending->hiddenPath.c_str());
    return std::unexpected(profile.error());
  }
  if (rename(pending->hiddenPath.c_str(), path.c_str()) != 0) {
    unlink(pending->hiddenPath.c_str());
    static_cast<void>(colord_.DeleteProfile(*profile));
    return std::unexpected("cannot rename " + pending->hiddenPath);
  }
  auto made = MakeDefault(output, *profile);
  if (!made) {
    // A device made anew since (the monitor came back) has another path.
    if (Meet(output)) {
      made = MakeDefault(output, *profile);
    }
  }
  if (!made) {
    if (*profile != output.current) {
      static_cast<void>(colord_.DeleteProfile(*profile));
      unlink(path.c_str());
    }
    return made;
  }
  if (!output.current.empty() && output.current != *profile) {
    output.stale.emplace_back(output.current, output.currentFile);
  }
  output.current = *profile;
  output.currentFile = path;
  return {};
}

std::expected<void, std::string> ColourProfileScreen::MakeDefault(Output& output,
                                                                  const std::string& profile) {
  // Added with the time of now, colord puts it first: the default, which it keeps for the device
  // across sessions. One it has already needs to be made the default.
  if (colord_.AddProfile(output.device, profile)) {
    return {};
  }
  return colord_.MakeProfileDefault(output.device, profile);
}

void ColourProfileScreen::Tidy(Output& output) {
  // colord takes a deleted profile off every device itself.
  for (const auto& [profile, file] : output.stale) {
    if (const auto deleted = colord_.DeleteProfile(profile); !deleted) {
      Log("cannot remove the old profile " + file + ": " + deleted.error());
    }
    unlink(file.c_str());
  }
  output.stale.clear();
  if (output.swept || output.current.empty()) {
    return;
  }
  // Ours of earlier runs: on the device as it was first seen, and in the folder.
  output.swept = true;
  for (const std::string& profile : output.seen.value_or(std::vector<std::string>())) {
    if (profile == output.current) {
      continue;
    }
    if (const auto file = colord_.ProfileFilename(profile);
        file && folder_.IsOurs(*file, output.connector)) {
      static_cast<void>(colord_.DeleteProfile(profile));
      unlink(file->c_str());
    }
  }
  output.seen.reset();
  for (const std::string& file : folder_.OursFor(output.connector)) {
    if (file == output.currentFile) {
      continue;
    }
    if (const auto profile = colord_.FindProfileByFilename(file)) {
      static_cast<void>(colord_.DeleteProfile(*profile));
    }
    unlink(file.c_str());
  }
}

ChangeSource ColourProfileScreen::Changes() const {
  return watch_ ? ChangeSource(watch_.Descriptor()) : ChangeSource();
}

bool ColourProfileScreen::TakeChanges() {
  if (!watch_) {
    return false;
  }
  watch_.Drain();
  sd_bus* bus = colord_.Bus();
  int result = 0;
  while ((result = sd_bus_process(bus, nullptr)) > 0) {
  }
  if (result < 0) {
    // The system bus went away: nothing more will come from it.
    watch_.Forget(sd_bus_get_fd(bus));
    news_ = true;
  }
  if (!std::exchange(news_, false)) {
    return false;
  }
  if (const auto listed = List(); !listed) {
    Log("colord does not list the outputs: " + listed.error());
  }
  return true;
}

}  // namespace dca::colour::colord
