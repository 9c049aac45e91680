/*
 * Speaks to colord over the system bus: lists and reads its devices and profiles, registers
 * profile files and assigns them to devices. A public method builds its requests with MethodCall,
 * mostly through Ask or AskPath, and waits for the answer before it returns. The Read helpers walk
 * an answer in sequence and share one convention: a negative errno on failure, and on success the
 * message stands just past what they read, where the next read goes on. To put a new profile in
 * force, CreateProfile gives the object path that AddProfile and then MakeProfileDefault take.
 */
#include "platform/linux/colour/colord/Colord.hpp"

#include <cstring>
#include <utility>

namespace dca::colour::colord {
namespace {

constexpr const char* kManager = "org.freedesktop.ColorManager";
constexpr const char* kDevice = "org.freedesktop.ColorManager.Device";
constexpr const char* kProfile = "org.freedesktop.ColorManager.Profile";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";

Error Unreadable(const std::string& what, int result) {
  return Error{"read the answer to " + what, ErrnoText(result)};
}

// The error of a call on `object`, which it names.
Error On(Error error, const std::string& object) {
  error.what += " " + object;
  return error;
}

// A call of `method` of `interface` on colord's object `path`, filled with `arguments` as
// sd_bus_message_append takes them after `types`; what failed otherwise.
template <class... Arguments>
std::expected<MessagePtr, Error> MethodCall(sd_bus* bus, const char* path, const char* interface,
                                            const char* method, const char* types,
                                            Arguments... arguments) {
  auto call = NewCall(bus, kColordService, path, interface, method);
  if (!call) {
    return std::unexpected(call.error());
  }
  // sd-bus copies strings into the message and duplicates a descriptor passed as 'h', so the
  // arguments need only last until this returns. Their number and C types must match the type
  // string, which the compiler does not check.
  if (const int result = sd_bus_message_append(call->get(), types, arguments...); result < 0) {
    return std::unexpected(Error{std::string("fill a call of ") + method, ErrnoText(result)});
  }
  return call;
}

// The answer to a call as MethodCall makes it.
template <class... Arguments>
std::expected<MessagePtr, Error> Ask(sd_bus* bus, const char* path, const char* interface,
                                     const char* method, const char* types,
                                     Arguments... arguments) {
  const auto call = MethodCall(bus, path, interface, method, types, arguments...);
  if (!call) {
    return std::unexpected(call.error());
  }
  return Call(bus, call->get());
}

// A call whose answer is one object path.
template <class... Arguments>
std::expected<std::string, Error> AskPath(sd_bus* bus, const char* path, const char* interface,
                                          const char* method, const char* types,
                                          Arguments... arguments) {
  const auto reply = Ask(bus, path, interface, method, types, arguments...);
  if (!reply) {
    return std::unexpected(reply.error());
  }
  // The string read points into the reply, which is released when this function returns, hence the
  // copy handed back.
  const char* object = nullptr;
  if (const int result = sd_bus_message_read(reply->get(), "o", &object); result < 0) {
    return std::unexpected(Unreadable(method, result));
  }
  return std::string(object);
}

// Reads an "ao" that the message is at.
int ReadPaths(sd_bus_message* message, std::vector<std::string>& paths) {
  int result = sd_bus_message_enter_container(message, 'a', "o");
  if (result < 0) {
    return result;
  }
  const char* path = nullptr;
  // sd-bus returns a positive number for each element, 0 at the end of the array and a negative
  // errno on failure; the loop ends on either of the last two and the test below tells them apart.
  while ((result = sd_bus_message_read(message, "o", &path)) > 0) {
    paths.emplace_back(path);
  }
  return result < 0 ? result : sd_bus_message_exit_container(message);
}

// Reads the "a{ss}" metadata that the message is at, keeping the two entries we use.
int ReadMetadata(sd_bus_message* message, ColordDevice& device) {
  int result = sd_bus_message_enter_container(message, 'a', "{ss}");
  if (result < 0) {
    return result;
  }
  const char* key = nullptr;
  const char* value = nullptr;
  // Other keys are read and passed over, since the array can be left only once it is read to its
  // end. Without an XRANDR_name entry neither connector nor xrandrName is touched, and Device puts
  // the id in place of the connector.
  while ((result = sd_bus_message_read(message, "{ss}", &key, &value)) > 0) {
    if (std::strcmp(key, "XRANDR_name") == 0) {
      device.connector = value;
      device.xrandrName = true;
    } else if (std::strcmp(key, "OutputPriority") == 0) {
      device.primary = std::strcmp(value, "primary") == 0;
    }
  }
  return result < 0 ? result : sd_bus_message_exit_container(message);
}

// Reads the variant that the message is at with `read`, which takes its contents of `type`.
template <class Read>
int ReadVariant(sd_bus_message* message, const char* type, Read read) {
  // Entering fails when the variant holds another type than the one asked for. The reader must
  // take the whole content, because sd-bus refuses to leave a container that is only partly read.
  int result = sd_bus_message_enter_container(message, 'v', type);
  if (result >= 0) {
    result = read();
  }
  return result < 0 ? result : sd_bus_message_exit_container(message);
}

// Reads one property of a device, the message at its value.
int ReadDeviceProperty(sd_bus_message* message, const char* name, ColordDevice& device) {
  if (std::strcmp(name, "Profiles") == 0) {
    return ReadVariant(message, "ao", [&] { return ReadPaths(message, device.profiles); });
  }
  if (std::strcmp(name, "Metadata") == 0) {
    return ReadVariant(message, "a{ss}", [&] { return ReadMetadata(message, device); });
  }
  if (std::strcmp(name, "DeviceId") == 0) {
    const char* id = nullptr;
    // For a variant, sd_bus_message_read takes the type of the content as an extra argument before
    // the place for the value.
    const int result = sd_bus_message_read(message, "v", "s", &id);
    if (result >= 0) {
      device.id = id;
    }
    return result;
  }
  if (std::strcmp(name, "Owner") == 0) {
    return sd_bus_message_read(message, "v", "u", &device.owner);
  }
  // An unwanted property must still be stepped over, or ReadProperties could not leave its entry.
  return sd_bus_message_skip(message, "v");
}

// Reads one property of a profile, the message at its value.
int ReadProfileProperty(sd_bus_message* message, const char* name, ColordProfile& profile) {
  // Both wanted properties are strings, so the name only chooses the field to fill; null stands
  // for a property to skip.
  std::string* text = std::strcmp(name, "ProfileId") == 0  ? &profile.id
                      : std::strcmp(name, "Filename") == 0 ? &profile.filename
                                                           : nullptr;
  if (text == nullptr) {
    return sd_bus_message_skip(message, "v");
  }
  const char* value = nullptr;
  const int result = sd_bus_message_read(message, "v", "s", &value);
  if (result >= 0) {
    *text = value;
  }
  return result;
}

// Reads the properties of a GetAll answer, each with `read(message, name)`.
template <class Read>
int ReadProperties(sd_bus_message* message, Read read) {
  int result = sd_bus_message_enter_container(message, 'a', "{sv}");
  if (result < 0) {
    return result;
  }
  // An entry is a name and a variant: enter it, read the name, let the reader take the variant,
  // leave it. A reader that left the value unread would make the exit fail and end the whole
  // reading.
  while ((result = sd_bus_message_enter_container(message, 'e', "sv")) > 0) {
    const char* name = nullptr;
    result = sd_bus_message_read(message, "s", &name);
    if (result < 0 || (result = read(message, name)) < 0 ||
        (result = sd_bus_message_exit_container(message)) < 0) {
      return result;
    }
  }
  return result < 0 ? result : sd_bus_message_exit_container(message);
}

// Asks the object at `path` for every property of `interface`, each read with `read`.
template <class Read>
std::expected<void, Error> GetAll(sd_bus* bus, const std::string& path, const char* interface,
                                  Read read) {
  // The call goes to the standard Properties interface; the interface whose properties are wanted
  // is its argument.
  const auto reply = Ask(bus, path.c_str(), kProperties, "GetAll", "s", interface);
  if (!reply) {
    return std::unexpected(On(reply.error(), path));
  }
  // Fields filled before an error stay filled, so callers return the error and drop the half-read
  // object.
  if (const int result = ReadProperties(reply->get(), read); result < 0) {
    return std::unexpected(Unreadable("GetAll " + path, result));
  }
  return {};
}

// Appends the "a{ss}" of CreateProfileWithFd: the file's name, then the metadata.
int AppendProperties(sd_bus_message* call, const std::string& filename,
                     const ProfileMetadata& metadata) {
  // These entries follow the arguments that MethodCall has appended, which makes the body "ssh"
  // and then "a{ss}", so this must run after it. Once a step fails the remaining ones are skipped
  // and its error is returned.
  int result = sd_bus_message_open_container(call, 'a', "{ss}");
  if (result >= 0) {
    result = sd_bus_message_append(call, "{ss}", "Filename", filename.c_str());
  }
  for (const auto& [name, value] : metadata) {
    if (result >= 0) {
      result = sd_bus_message_append(call, "{ss}", name.c_str(), value.c_str());
    }
  }
  return result < 0 ? result : sd_bus_message_close_container(call);
}

}  // namespace

std::expected<Colord, Error> Colord::Connect() {
  std::expected<BusPtr, Error> bus = OpenSystemBus();
  if (!bus) {
    return std::unexpected(bus.error());
  }
  return Colord(std::move(*bus));
}

std::expected<ColordDevice, Error> Colord::Device(const std::string& path) const {
  ColordDevice device;
  device.path = path;
  if (auto read = GetAll(bus_.get(), path, kDevice,
                         [&](sd_bus_message* message, const char* name) {
                           return ReadDeviceProperty(message, name, device);
                         });
      !read) {
    return std::unexpected(read.error());
  }
  // Checked after all properties are in, because the answer may bring Metadata before or after
  // DeviceId.
  if (device.connector.empty()) {
    device.connector = device.id;
  }
  return device;
}

std::expected<std::vector<ColordDevice>, Error> Colord::DisplayDevices() const {
  const auto reply = Ask(bus_.get(), kColordPath, kManager, "GetDevicesByKind", "s", "display");
  if (!reply) {
    return std::unexpected(reply.error());
  }
  std::vector<std::string> paths;
  if (const int result = ReadPaths(reply->get(), paths); result < 0) {
    return std::unexpected(Unreadable("GetDevicesByKind", result));
  }
  std::vector<ColordDevice> devices;
  // One call for the list, then one for each device: two displays take three. If a device cannot
  // be read, for instance because it went away in between, the whole listing fails rather than
  // come back short.
  for (const std::string& path : paths) {
    auto device = Device(path);
    if (!device) {
      return std::unexpected(device.error());
    }
    devices.push_back(std::move(*device));
  }
  return devices;
}

std::expected<ColordDevice, Error> Colord::FindDevice(const ColordDevice& listed) const {
  // The object path in listed is not used: the device is looked up anew by its output name or id
  // and then read afresh, so the result shows its present profiles.
  const auto path =
      listed.xrandrName
          ? AskPath(bus_.get(), kColordPath, kManager, "FindDeviceByProperty", "ss", "XRANDR_name",
                    listed.connector.c_str())
          : AskPath(bus_.get(), kColordPath, kManager, "FindDeviceById", "s", listed.id.c_str());
  if (!path) {
    return std::unexpected(path.error());
  }
  return Device(*path);
}

std::expected<std::vector<std::string>, Error> Colord::DeviceProfiles(
    const std::string& device) const {
  // Reads the one property rather than the whole device; the answer to Get is a bare variant, with
  // no dictionary round it.
  const auto reply = Ask(bus_.get(), device.c_str(), kProperties, "Get", "ss", kDevice, "Profiles");
  if (!reply) {
    return std::unexpected(On(reply.error(), device));
  }
  std::vector<std::string> profiles;
  const int result =
      ReadVariant(reply->get(), "ao", [&] { return ReadPaths(reply->get(), profiles); });
  if (result < 0) {
    return std::unexpected(Unreadable("Get Profiles " + device, result));
  }
  return profiles;
}

std::expected<ColordProfile, Error> Colord::Profile(const std::string& path) const {
  ColordProfile profile;
  profile.path = path;
  if (auto read = GetAll(bus_.get(), path, kProfile,
                         [&](sd_bus_message* message, const char* name) {
                           return ReadProfileProperty(message, name, profile);
                         });
      !read) {
    return std::unexpected(read.error());
  }
  return profile;
}

std::expected<std::vector<std::string>, Error> Colord::AllProfiles() const {
  const auto reply = Ask(bus_.get(), kColordPath, kManager, "GetProfiles", "");
  if (!reply) {
    return std::unexpected(reply.error());
  }
  std::vector<std::string> paths;
  if (const int result = ReadPaths(reply->get(), paths); result < 0) {
    return std::unexpected(Unreadable("GetProfiles", result));
  }
  return paths;
}

// The descriptor stays the caller's to close. The duplicate that is sent shares its file offset,
// so it should stand at the start of the file, as WriteHidden leaves it.
std::expected<std::string, Error> Colord::CreateProfile(const std::string& id, int descriptor,
                                                        const std::string& filename,
                                                        const ProfileMetadata& metadata) const {
  // Scope "normal": the profile outlives this connection (a command line ends at once) but not
  // colord; the file in the user's ICC folder brings it back after a restart.
  const auto call = MethodCall(bus_.get(), kColordPath, kManager, "CreateProfileWithFd", "ssh",
                               id.c_str(), "normal", descriptor);
  if (!call) {
    return std::unexpected(call.error());
  }
  if (const int result = AppendProperties(call->get(), filename, metadata); result < 0) {
    return std::unexpected(Error{"fill a call of CreateProfileWithFd", ErrnoText(result)});
  }
  const auto reply = Call(bus_.get(), call->get());
  if (!reply) {
    // Someone registered these very bytes first (Mutter does so for files in the ICC folder).
    if (auto existing = FindProfileById(id)) {
      // Any failed call gets here, a time-out included. A profile found by its id counts as
      // created, but the filename and metadata given here are not applied to it.
      return existing;
    }
    // The error returned is that of the creation, not that of the search.
    return std::unexpected(On(reply.error(), filename));
  }
  const char* path = nullptr;
  if (const int result = sd_bus_message_read(reply->get(), "o", &path); result < 0) {
    return std::unexpected(Unreadable("CreateProfileWithFd", result));
  }
  return std::string(path);
}

// Both arguments are colord object paths, such as CreateProfile returns for a profile, not ids or
// file names.
std::expected<void, Error> Colord::AddProfile(const std::string& device,
                                              const std::string& profile) const {
  // "hard": the user's own choice, which colord keeps for the device across sessions.
  if (auto reply =
          Ask(bus_.get(), device.c_str(), kDevice, "AddProfile", "so", "hard", profile.c_str());
      !reply) {
    return std::unexpected(On(reply.error(), device));
  }
  return {};
}

// The profile must have been added to the device before: colord refuses as default one that the
// device does not hold.
std::expected<void, Error> Colord::MakeProfileDefault(const std::string& device,
                                                      const std::string& profile) const {
  if (auto reply =
          Ask(bus_.get(), device.c_str(), kDevice, "MakeProfileDefault", "o", profile.c_str());
      !reply) {
    return std::unexpected(On(reply.error(), device));
  }
  return {};
}

// Ends colord's registration of the profile; no file is touched here, so removing that takes
// RemoveFile as well.
std::expected<void, Error> Colord::DeleteProfile(const std::string& profile) const {
  if (auto reply = Ask(bus_.get(), kColordPath, kManager, "DeleteProfile", "o", profile.c_str());
      !reply) {
    return std::unexpected(On(reply.error(), profile));
  }
  return {};
}

// An id that colord does not know comes back as an error, and CreateProfile relies on that to tell
// whether the profile exists after all.
std::expected<std::string, Error> Colord::FindProfileById(const std::string& id) const {
  return AskPath(bus_.get(), kColordPath, kManager, "FindProfileById", "s", id.c_str());
}

std::expected<std::string, Error> Colord::FindProfileByFilename(const std::string& filename) const {
  return AskPath(bus_.get(), kColordPath, kManager, "FindProfileByFilename", "s", filename.c_str());
}

}  // namespace dca::colour::colord
