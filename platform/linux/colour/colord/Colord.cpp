#include "platform/linux/colour/colord/Colord.hpp"

#include <cstring>
#include <utility>

namespace dca::colour::colord {
namespace {

constexpr const char* kManager = "org.freedesktop.ColorManager";
constexpr const char* kDevice = "org.freedesktop.ColorManager.Device";
constexpr const char* kProfile = "org.freedesktop.ColorManager.Profile";

std::string Unreadable(const char* what, int result) {
  return std::string("unreadable answer to ") + what + ": " + ErrnoText(result);
}

// A call of `method` of `interface` on colord's object `path`, filled with `arguments` as
// sd_bus_message_append takes them after `types`; what failed otherwise.
template <class... Arguments>
std::expected<MessagePtr, std::string> MethodCall(sd_bus* bus, const char* path,
                                                  const char* interface, const char* method,
                                                  const char* types, Arguments... arguments) {
  auto call = NewCall(bus, kColordService, path, interface, method);
  if (!call) {
    return std::unexpected(call.error());
  }
  if (const int result = sd_bus_message_append(call->get(), types, arguments...); result < 0) {
    return std::unexpected(ErrnoText(result));
  }
  return call;
}

// Reads an "ao" that the message is at.
int ReadPaths(sd_bus_message* message, std::vector<std::string>& paths) {
  int result = sd_bus_message_enter_container(message, 'a', "o");
  if (result < 0) {
    return result;
  }
  const char* path = nullptr;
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

// Reads the device's properties out of a GetAll answer.
int ReadDeviceProperties(sd_bus_message* message, ColordDevice& device) {
  int result = sd_bus_message_enter_container(message, 'a', "{sv}");
  if (result < 0) {
    return result;
  }
  while ((result = sd_bus_message_enter_container(message, 'e', "sv")) > 0) {
    const char* name = nullptr;
    result = sd_bus_message_read(message, "s", &name);
    if (result < 0) {
      return result;
    }
    if (std::strcmp(name, "Profiles") == 0) {
      result = sd_bus_message_enter_container(message, 'v', "ao");
      if (result >= 0) {
        result = ReadPaths(message, device.profiles);
      }
      if (result >= 0) {
        result = sd_bus_message_exit_container(message);
      }
    } else if (std::strcmp(name, "Metadata") == 0) {
      result = sd_bus_message_enter_container(message, 'v', "a{ss}");
      if (result >= 0) {
        result = ReadMetadata(message, device);
      }
      if (result >= 0) {
        result = sd_bus_message_exit_container(message);
      }
    } else if (std::strcmp(name, "DeviceId") == 0) {
      const char* id = nullptr;
      result = sd_bus_message_read(message, "v", "s", &id);
      if (result >= 0) {
        device.id = id;
      }
    } else if (std::strcmp(name, "Owner") == 0) {
      result = sd_bus_message_read(message, "v", "u", &device.owner);
    } else {
      result = sd_bus_message_skip(message, "v");
    }
    if (result < 0 || (result = sd_bus_message_exit_container(message)) < 0) {
      return result;
    }
  }
  return result < 0 ? result : sd_bus_message_exit_container(message);
}

}  // namespace

std::expected<Colord, std::string> Colord::Connect() {
  std::expected<BusPtr, std::string> bus = OpenSystemBus();
  if (!bus) {
    return std::unexpected(bus.error());
  }
  return Colord(std::move(*bus));
}

std::expected<ColordDevice, std::string> Colord::Device(const std::string& path) const {
  const auto call = MethodCall(bus_.get(), path.c_str(), "org.freedesktop.DBus.Properties",
                               "GetAll", "s", kDevice);
  if (!call) {
    return std::unexpected(call.error());
  }
  const auto reply = Call(bus_.get(), call->get());
  if (!reply) {
    return std::unexpected("device " + path + ": " + reply.error());
  }
  ColordDevice device;
  device.path = path;
  if (const int result = ReadDeviceProperties(reply->get(), device); result < 0) {
    return std::unexpected(Unreadable("the device's properties", result));
  }
  return device;
}

std::expected<std::vector<ColordDevice>, std::string> Colord::DisplayDevices() const {
  const auto call =
      MethodCall(bus_.get(), kColordPath, kManager, "GetDevicesByKind", "s", "display");
  if (!call) {
    return std::unexpected(call.error());
  }
  const auto reply = Call(bus_.get(), call->get());
  if (!reply) {
    return std::unexpected(reply.error());
  }
  std::vector<std::string> paths;
  if (const int result = ReadPaths(reply->get(), paths); result < 0) {
    return std::unexpected(Unreadable("GetDevicesByKind", result));
  }
  std::vector<ColordDevice> devices;
  for (const std::string& path : paths) {
    auto device = Device(path);
    if (!device) {
      return std::unexpected(device.error());
    }
    if (device->connector.empty()) {
      device->connector = device->id;
    }
    devices.push_back(std::move(*device));
  }
  return devices;
}

std::expected<ColordDevice, std::string> Colord::FindDevice(const ColordDevice& listed) const {
  const auto call =
      listed.xrandrName
          ? MethodCall(bus_.get(), kColordPath, kManager, "FindDeviceByProperty", "ss",
                       "XRANDR_name", listed.connector.c_str())
          : MethodCall(bus_.get(), kColordPath, kManager, "FindDeviceById", "s", listed.id.c_str());
  if (!call) {
    return std::unexpected(call.error());
  }
  const auto reply = Call(bus_.get(), call->get());
  if (!reply) {
    return std::unexpected(reply.error());
  }
  const char* path = nullptr;
  if (const int result = sd_bus_message_read(reply->get(), "o", &path); result < 0) {
    return std::unexpected(Unreadable("FindDevice", result));
  }
  auto device = Device(path);
  if (device && device->connector.empty()) {
    device->connector = device->id;
  }
  return device;
}

std::expected<std::vector<std::string>, std::string> Colord::DeviceProfiles(
    const std::string& device) const {
  const auto call = MethodCall(bus_.get(), device.c_str(), "org.freedesktop.DBus.Properties", "Get",
                               "ss", kDevice, "Profiles");
  if (!call) {
    return std::unexpected(call.error());
  }
  const auto reply = Call(bus_.get(), call->get());
  if (!reply) {
    return std::unexpected("device " + device + ": " + reply.error());
  }
  std::vector<std::string> profiles;
  int result = sd_bus_message_enter_container(reply->get(), 'v', "ao");
  if (result >= 0) {
    result = ReadPaths(reply->get(), profiles);
  }
  if (result < 0) {
    return std::unexpected(Unreadable("the device's profiles", result));
  }
  return profiles;
}

std::expected<std::string, std::string> Colord::ProfileFilename(const std::string& profile) const {
  const auto call = MethodCall(bus_.get(), profile.c_str(), "org.freedesktop.DBus.Properties",
                               "Get", "ss", kProfile, "Filename");
  if (!call) {
    return std::unexpected(call.error());
  }
  const auto reply = Call(bus_.get(), call->get());
  if (!reply) {
    return std::unexpected("profile " + profile + ": " + reply.error());
  }
  const char* filename = nullptr;
  if (const int result = sd_bus_message_read(reply->get(), "v", "s", &filename); result < 0) {
    return std::unexpected(Unreadable("the profile's file name", result));
  }
  return std::string(filename);
}

namespace {

// A call on colord's manager taking one string and answering with an object path.
std::expected<std::string, std::string> FindBy(sd_bus* bus, const char* method,
                                               const std::string& argument) {
  const auto call = MethodCall(bus, kColordPath, kManager, method, "s", argument.c_str());
  if (!call) {
    return std::unexpected(call.error());
  }
  const auto reply = Call(bus, call->get());
  if (!reply) {
    return std::unexpected(reply.error());
  }
  const char* path = nullptr;
  if (const int result = sd_bus_message_read(reply->get(), "o", &path); result < 0) {
    return std::unexpected(Unreadable(method, result));
  }
  return std::string(path);
}

// A call on `path` of `interface` whose answer carries nothing; `types` and the arguments as
// sd_bus_message_append takes them.
template <class... Arguments>
std::expected<void, std::string> CallWithoutAnswer(sd_bus* bus, const char* path,
                                                   const char* interface, const char* method,
                                                   const char* types, Arguments... arguments) {
  const auto call = MethodCall(bus, path, interface, method, types, arguments...);
  if (!call) {
    return std::unexpected(call.error());
  }
  const auto reply = Call(bus, call->get());
  if (!reply) {
    return std::unexpected(reply.error());
  }
  return {};
}

}  // namespace

std::expected<std::string, std::string> Colord::CreateProfile(const std::string& id, int descriptor,
                                                              const std::string& filename) const {
  // Scope "normal": the profile outlives this connection (a command line ends at once) but not
  // colord; the file in the user's ICC folder brings it back after a restart.
  const auto call = MethodCall(bus_.get(), kColordPath, kManager, "CreateProfileWithFd", "ssha{ss}",
                               id.c_str(), "normal", descriptor, 1, "Filename", filename.c_str());
  if (!call) {
    return std::unexpected(call.error());
  }
  const auto reply = Call(bus_.get(), call->get());
  if (!reply) {
    // Someone registered these very bytes first (Mutter does so for files in the ICC folder).
    if (auto existing = FindBy(bus_.get(), "FindProfileById", id)) {
      return existing;
    }
    return std::unexpected(reply.error());
  }
  const char* path = nullptr;
  if (const int result = sd_bus_message_read(reply->get(), "o", &path); result < 0) {
    return std::unexpected(Unreadable("CreateProfileWithFd", result));
  }
  return std::string(path);
}

std::expected<void, std::string> Colord::AddProfile(const std::string& device,
                                                    const std::string& profile) const {
  // "hard": the user's own choice, which colord keeps for the device across sessions.
  return CallWithoutAnswer(bus_.get(), device.c_str(), kDevice, "AddProfile", "so", "hard",
                           profile.c_str());
}

std::expected<void, std::string> Colord::MakeProfileDefault(const std::string& device,
                                                            const std::string& profile) const {
  return CallWithoutAnswer(bus_.get(), device.c_str(), kDevice, "MakeProfileDefault", "o",
                           profile.c_str());
}

std::expected<void, std::string> Colord::DeleteProfile(const std::string& profile) const {
  return CallWithoutAnswer(bus_.get(), kColordPath, kManager, "DeleteProfile", "o",
                           profile.c_str());
}

std::expected<std::string, std::string> Colord::FindProfileByFilename(
    const std::string& filename) const {
  return FindBy(bus_.get(), "FindProfileByFilename", filename);
}

}  // namespace dca::colour::colord
