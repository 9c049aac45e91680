#include "platform/linux/colour/colord/ColourProfileGamma.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace dca::colour::colord {
namespace {

// The error of a step for the output called `name`.
Error For(Error error, std::string_view name) {
  error.what += " for " + std::string(name);
  return error;
}

}  // namespace

ColourProfileScreen::ColourProfileScreen(Colord colord, ProfileFolder folder, ChangeWatch watch,
                                         Log& log)
    : colord_(std::move(colord)),
      folder_(std::move(folder)),
      watched_(watch == ChangeWatch::Watched),
      log_(log) {}

ColourProfileScreen::~ColourProfileScreen() {
  // The end of the run: registrations that came after the last apply go too.
  for (const Output& output : outputs_) {
    SweepLateRegistrations(output);
  }
}

std::expected<void, Error> ColourProfileScreen::Start() {
  sd_bus* bus = colord_.Bus();
  sd_bus_slot* added = nullptr;
  if (const int result = sd_bus_match_signal(bus, &added, kColordService, kColordPath,
                                             kColordService, "ProfileAdded", &OnProfileAdded, this);
      result < 0) {
    return std::unexpected(Error{"watch colord's profiles", ErrnoText(result)});
  }
  matches_.emplace_back(added);
  if (watched_) {
    for (const char* signal : {"DeviceAdded", "DeviceRemoved"}) {
      sd_bus_slot* slot = nullptr;
      if (const int result = sd_bus_match_signal(bus, &slot, kColordService, kColordPath,
                                                 kColordService, signal, &OnNews, this);
          result < 0) {
        return std::unexpected(Error{"watch colord's devices", ErrnoText(result)});
      }
      matches_.emplace_back(slot);
    }
    sd_bus_slot* slot = nullptr;
    // colord going away takes the devices with it.
    if (const int result =
            sd_bus_match_signal(bus, &slot, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                "org.freedesktop.DBus", "NameOwnerChanged", &OnNews, this);
        result < 0) {
      return std::unexpected(Error{"watch colord", ErrnoText(result)});
    }
    matches_.emplace_back(slot);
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

int ColourProfileScreen::OnProfileAdded(sd_bus_message* message, void* screen,
                                        sd_bus_error* /*error*/) {
  auto* self = static_cast<ColourProfileScreen*>(screen);
  const char* path = nullptr;
  // Our own new defaults need no sweep; any other may be a late registration of one of ours.
  if (sd_bus_message_read(message, "o", &path) < 0 ||
      std::ranges::none_of(self->outputs_,
                           [path](const Output& output) { return output.current == path; })) {
    self->profileAdded_ = true;
  }
  return 0;
}

std::expected<void, Error> ColourProfileScreen::List() {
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
    Output* known = Find(device.connector);
    Output output;
    if (known != nullptr) {
      output = std::move(*known);
    }
    output.connector = device.connector;
    output.listed = device;
    output.device = device.path;  // made anew when the monitor came back
    now.push_back(std::move(output));
  }
  outputs_ = std::move(now);
  return {};
}

ColourProfileScreen::Output* ColourProfileScreen::Find(std::string_view name) {
  const auto found = std::ranges::find_if(
      outputs_, [name](const Output& output) { return output.connector == name; });
  return found != outputs_.end() ? &*found : nullptr;
}

std::vector<OutputInfo> ColourProfileScreen::Listing() {
  std::vector<OutputInfo> listing;
  for (const Output& output : outputs_) {
    listing.push_back(OutputInfo{
        .name = output.connector, .primary = output.listed.primary, .gammaSize = kInputLevels});
  }
  return listing;
}

std::expected<ColordDevice, Error> ColourProfileScreen::Locate(Output& output) {
  auto device = colord_.FindDevice(output.listed);
  if (!device) {
    return device;
  }
  output.device = device->path;
  if (!output.swept && !output.seen) {
    output.seen = device->profiles;
  }
  return device;
}

std::expected<ColordProfile, Error> ColourProfileScreen::DefaultOf(
    const ColordDevice& device) const {
  if (device.profiles.empty()) {
    return ColordProfile{};
  }
  return colord_.Profile(device.profiles.front());
}

void ColourProfileScreen::Learn(Output& output, const ColordProfile& found, ProfileBytes bytes) {
  if (folder_.IsOurs(found.filename, output.connector)) {
    output.current = found.path;
    output.currentFile = found.filename;
  }
  if (!output.base) {
    // Without a default profile the output had none: its record says so.
    output.base =
        folder_.BaselineOf(output.connector, found.filename, std::move(bytes),
                           Replaced{.id = found.id, .file = found.filename, .source = {}});
  }
}

std::expected<GammaRamp, Error> ColourProfileScreen::Capture(std::string_view name) {
  Output* output = Find(name);
  if (output == nullptr) {
    return std::unexpected(Error{"capture " + std::string(name), "colord lists no such output"});
  }
  const auto device = Locate(*output);
  const auto found = device ? DefaultOf(*device) : std::unexpected(device.error());
  if (!found) {
    return std::unexpected(For(found.error(), name));
  }
  // Without a default profile, or with one without a file (which the desktop cannot apply
  // either), the desktop leaves the ramp alone: no calibration.
  if (found->filename.empty()) {
    Learn(*output, *found, {});
    return IdentityRamp();
  }
  auto bytes = ReadWholeFile(found->filename, kProfileSizeLimit);
  if (!bytes) {
    return std::unexpected(For(bytes.error(), name));
  }
  const auto ramp = ReadCalibration(*bytes);
  if (!ramp) {
    return std::unexpected(Error{"read " + found->filename, ramp.error().why});
  }
  Learn(*output, *found, std::move(*bytes));
  return *ramp;
}

std::vector<Applied> ColourProfileScreen::ApplyEach(std::span<const OutputRamp> ramps) {
  std::vector<Applied> answers;
  for (const OutputRamp& entry : ramps) {
    Output* output = Find(entry.name);
    if (output == nullptr || entry.ramp == nullptr) {
      answers.emplace_back(
          std::unexpected(Error{"apply the ramp of " + std::string(entry.name),
                                output == nullptr ? "colord lists no such output" : "no ramp"}));
      continue;
    }
    Applied applied = Apply(*output, *entry.ramp);
    answers.push_back(applied ? applied : std::unexpected(For(applied.error(), entry.name)));
  }
  // Every output has its new default before the old profiles go: the desktop works on the
  // screen while this tidies up.
  const bool added = TakeProfilesAdded();
  for (const OutputRamp& entry : ramps) {
    if (Output* output = Find(entry.name)) {
      Tidy(*output, added);
    }
  }
  return answers;
}

bool ColourProfileScreen::TakeProfilesAdded() {
  // colord's signals that came with its answers wait in the connection's queue, the rest on its
  // socket; a connection that cannot read them may have missed one.
  sd_bus* bus = colord_.Bus();
  int result = 0;
  while ((result = sd_bus_process(bus, nullptr)) > 0) {
  }
  return std::exchange(profileAdded_, false) || result < 0;
}

std::expected<void, Error> ColourProfileScreen::Meet(Output& output) {
  const auto device = Locate(output);
  if (!device) {
    return std::unexpected(device.error());
  }
  if (output.base) {
    return {};
  }
  const auto found = DefaultOf(*device);
  if (!found) {
    return std::unexpected(found.error());
  }
  // A file that cannot be read or is no profile gives ours sRGB's tags.
  ProfileBytes bytes;
  if (!found->filename.empty()) {
    if (auto read = ReadWholeFile(found->filename, kProfileSizeLimit);
        read && ReadCalibration(*read)) {
      bytes = std::move(*read);
    }
  }
  Learn(output, *found, std::move(bytes));
  return {};
}

Applied ColourProfileScreen::Apply(Output& output, const GammaRamp& ramp) {
  if (output.device.empty() || !output.base) {
    if (auto met = Meet(output); !met) {
      return met;
    }
  }
  const auto ours = folder_.Make(output.connector, *output.base, ramp);
  if (!ours) {
    return std::unexpected(ours.error());
  }
  if (InForce(output, ours->path)) {
    return {};
  }
  const auto profile = Register(*ours, *output.base);
  if (!profile) {
    return std::unexpected(profile.error());
  }
  if (auto made = MakeDefaultAgain(output, *profile); !made) {
    if (*profile != output.current) {
      Remove(*profile, ours->path);
    }
    return made;
  }
  if (!output.current.empty() && output.current != *profile) {
    output.stale.emplace_back(output.current, output.currentFile);
  }
  output.current = *profile;
  output.currentFile = ours->path;
  return {};
}

bool ColourProfileScreen::InForce(const Output& output, const std::string& path) const {
  if (path != output.currentFile) {
    return false;
  }
  // The same ramp again: in force as long as nobody chose another default meanwhile.
  const auto profiles = colord_.DeviceProfiles(output.device);
  return profiles && !profiles->empty() && profiles->front() == output.current;
}

std::expected<std::string, Error> ColourProfileScreen::Register(const OurProfile& ours,
                                                                const Baseline& base) {
  auto pending = folder_.WriteHidden(ours.path, ours.bytes);
  if (!pending) {
    return std::unexpected(pending.error());
  }
  // The id Mutter gives a file of the ICC folder, so that both name the same profile. colord
  // shows the record of what ours replaced as the profile's metadata, as the file has it.
  auto profile =
      colord_.CreateProfile("icc-" + ours.md5, pending->readable.get(), ours.path,
                            base.replaced ? MetadataOf(*base.replaced) : ProfileMetadata());
  if (!profile) {
    unlink(pending->hiddenPath.c_str());
    return profile;
  }
  if (rename(pending->hiddenPath.c_str(), ours.path.c_str()) != 0) {
    const Error failed{"rename " + pending->hiddenPath, std::strerror(errno)};
    unlink(pending->hiddenPath.c_str());
    Remove(*profile, ours.path);
    return std::unexpected(failed);
  }
  return profile;
}

std::expected<void, Error> ColourProfileScreen::MakeDefaultAgain(Output& output,
                                                                 const std::string& profile) {
  auto made = MakeDefault(output, profile);
  // A device made anew since (the monitor came back) has another path.
  if (!made && Locate(output)) {
    made = MakeDefault(output, profile);
  }
  return made;
}

std::expected<void, Error> ColourProfileScreen::MakeDefault(const Output& output,
                                                            const std::string& profile) {
  // Added with the time of now, colord puts it first: the default, which it keeps for the device
  // across sessions. One it has already needs to be made the default.
  if (colord_.AddProfile(output.device, profile)) {
    return {};
  }
  return colord_.MakeProfileDefault(output.device, profile);
}

void ColourProfileScreen::Remove(const std::string& profile, const std::string& file) {
  // The file goes first: a desktop that has not read it yet cannot register it again once its
  // profile is gone.
  if (const auto removed = RemoveFile(file); !removed) {
    log_.Write(removed.error().Text());
  }
  // colord takes a deleted profile off every device itself.
  if (const auto deleted = colord_.DeleteProfile(profile); !deleted) {
    log_.Write(deleted.error().Text());
  }
}

void ColourProfileScreen::Tidy(Output& output, bool profilesAdded) {
  DropStale(output);
  SweepEarlierRuns(output);
  // A late registration is a profile colord adds: without one the device holds no more of ours.
  if (profilesAdded) {
    SweepLateRegistrations(output);
  }
}

void ColourProfileScreen::DropStale(Output& output) {
  for (const auto& [profile, file] : output.stale) {
    Remove(profile, file);
  }
  output.stale.clear();
}

void ColourProfileScreen::SweepEarlierRuns(Output& output) {
  if (output.swept || output.current.empty()) {
    return;
  }
  // Ours of earlier runs: on the device as it was first seen, and in the folder.
  output.swept = true;
  for (const std::string& profile : output.seen.value_or(std::vector<std::string>())) {
    if (profile == output.current) {
      continue;
    }
    if (const auto found = colord_.Profile(profile);
        found && folder_.IsOurs(found->filename, output.connector)) {
      Remove(profile, found->filename);
    }
  }
  output.seen.reset();
  for (const std::string& file : folder_.OursFor(output.connector)) {
    if (file == output.currentFile) {
      continue;
    }
    if (const auto profile = colord_.FindProfileByFilename(file)) {
      Remove(*profile, file);
    } else if (const auto removed = RemoveFile(file); !removed) {
      log_.Write(removed.error().Text());
    }
  }
}

void ColourProfileScreen::SweepLateRegistrations(const Output& output) {
  if (output.current.empty() || output.device.empty()) {
    return;
  }
  // colord puts a profile it was once told belongs to the device back on it when that profile
  // is registered again, so the device's list shows them all.
  const auto profiles = colord_.DeviceProfiles(output.device);
  if (!profiles) {
    log_.Write(For(profiles.error(), output.connector).Text());
    return;
  }
  for (const std::string& profile : *profiles) {
    if (profile == output.current) {
      continue;
    }
    if (const auto found = colord_.Profile(profile);
        found && folder_.IsOurs(found->filename, output.connector)) {
      Remove(profile, found->filename);
    }
  }
}

std::expected<void, Error> ColourProfileScreen::Forget() {
  std::vector<Error> failures;
  for (Output& output : outputs_) {
    if (auto given = GiveBack(output); !given) {
      failures.push_back(For(given.error(), output.connector));
    }
  }
  if (auto removed = RemoveOurs(); !removed) {
    failures.push_back(removed.error());
  }
  // Nothing of ours is left to stand in for or to tidy.
  for (Output& output : outputs_) {
    Output fresh;
    fresh.connector = std::move(output.connector);
    fresh.listed = std::move(output.listed);
    output = std::move(fresh);
  }
  if (failures.empty()) {
    return {};
  }
  for (std::size_t i = 1; i < failures.size(); ++i) {
    log_.Write(failures[i].Text());
  }
  return std::unexpected(failures.front());
}

std::expected<void, Error> ColourProfileScreen::GiveBack(Output& output) {
  const auto device = Locate(output);
  const auto found = device ? DefaultOf(*device) : std::unexpected(device.error());
  if (!found) {
    return std::unexpected(found.error());
  }
  // A default the user chose since is theirs: it stays.
  if (!folder_.IsOurs(found->filename)) {
    return {};
  }
  const auto bytes = ReadWholeFile(found->filename, kProfileSizeLimit);
  if (!bytes) {
    return std::unexpected(bytes.error());
  }
  const auto metadata = ReadMetadata(*bytes);
  if (!metadata) {
    return std::unexpected(Error{"read " + found->filename, metadata.error().why});
  }
  // An output that had no profile has none once ours are gone; so has one whose profile of
  // ours keeps no record, which gets what colord gives it next.
  const std::optional<Replaced> replaced = ReplacedIn(*metadata);
  if (!replaced || (replaced->id.empty() && replaced->file.empty())) {
    return {};
  }
  const auto profile = FindReplaced(*replaced);
  if (!profile) {
    return std::unexpected(profile.error());
  }
  return MakeDefault(output, *profile);
}

std::expected<std::string, Error> ColourProfileScreen::FindReplaced(
    const Replaced& replaced) const {
  if (auto found = colord_.FindProfileById(replaced.id); found || replaced.file.empty()) {
    return found;
  }
  if (auto found = colord_.FindProfileByFilename(replaced.file)) {
    return found;
  }
  // colord lost it (it restarted, and nobody registered the file since): its file brings it
  // back under its old id.
  const posix::FileDescriptor file(open(replaced.file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) {
    return std::unexpected(Error{"open " + replaced.file, std::strerror(errno)});
  }
  return colord_.CreateProfile(replaced.id, file.get(), replaced.file, {});
}

std::expected<void, Error> ColourProfileScreen::RemoveOurs() {
  std::expected<void, Error> result;
  const auto note = [&result](const Error& error) {
    if (result) {
      result = std::unexpected(error);
    }
  };
  // The files go first, as in Remove: a late registration finds none.
  for (const std::string& file : folder_.AllOurs()) {
    if (const auto removed = RemoveFile(file); !removed) {
      note(removed.error());
    }
  }
  const auto profiles = colord_.AllProfiles();
  for (const std::string& path : profiles.value_or(std::vector<std::string>())) {
    const auto profile = colord_.Profile(path);
    if (!profile) {
      note(profile.error());
    } else if (folder_.IsOurs(profile->filename)) {
      if (const auto deleted = colord_.DeleteProfile(path); !deleted) {
        note(deleted.error());
      }
    }
  }
  if (!profiles) {
    note(profiles.error());
  }
  return result;
}

ChangeSource ColourProfileScreen::Changes() const {
  return watched_ && !closed_ ? ChangeSource(sd_bus_get_fd(colord_.Bus())) : ChangeSource();
}

bool ColourProfileScreen::TakeChanges() {
  if (!watched_ || closed_) {
    return false;
  }
  // Signals that came with earlier answers wait in the connection's queue; the rest on its
  // socket.
  sd_bus* bus = colord_.Bus();
  int result = 0;
  while ((result = sd_bus_process(bus, nullptr)) > 0) {
  }
  if (result < 0) {
    // The system bus went away: nothing more will come from it.
    closed_ = true;
    news_ = true;
  }
  if (!std::exchange(news_, false)) {
    return false;
  }
  if (const auto listed = List(); !listed) {
    log_.Write("colord does not list the outputs: " + listed.error().Text());
  }
  return true;
}

}  // namespace dca::colour::colord
