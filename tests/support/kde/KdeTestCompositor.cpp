/*
 * Keeps a list of outputs, announces each one to Wayland clients as a global, and changes it when
 * a client applies a configuration. Binding a device sends the output's current settings. A
 * client's set requests only gather in a Pending until apply copies them into the outputs, tells
 * every bound device and answers. Outputs are touched only inside functions handed to the loop or
 * in its protocol callbacks, so they need no lock. The record of configurations has a mutex
 * instead, because tests read it directly.
 */
#include "tests/support/kde/KdeTestCompositor.hpp"

#include <unistd.h>
#include <wayland-server-core.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "kde-output-device-v2-server-protocol.h"
#include "kde-output-management-v2-server-protocol.h"
#include "tests/support/wayland/ServerLoop.hpp"

namespace dca::kdetest {

namespace {

// The address of an Output is the user data of its global and of every device resource bound to
// it, so it must stay put and outlive them all. That is why outputs are held by unique_ptr: the
// vector may grow without moving them.
struct Output {
  KdeTestCompositor::State* state = nullptr;
  std::string name;
  std::string iccPath;
  ColourSource source = ColourSource::Srgb;
  wl_global* global = nullptr;
  // One entry per live binding, across all clients; DeviceResourceGone takes an entry out when its
  // resource is destroyed, so Apply never sends to a dead one.
  std::vector<wl_resource*> resources;
};

// A configuration being filled in by its client.
struct Pending {
  // Lets Apply reach the outputs, since a request handler is given only the resource.
  KdeTestCompositor::State* state = nullptr;
  Configuration configuration;
};

}  // namespace

struct KdeTestCompositor::State {
  explicit State(const std::string& socketPath) : loop(socketPath) {}

  std::uint32_t managementVersion = 0;
  std::uint32_t deviceVersion = 0;
  bool refuse = false;
  std::vector<std::unique_ptr<Output>> outputs;
  // Kept until the State itself goes: a client may still hold a device after its global is gone,
  // and both DeviceResourceGone and SettingFor follow that device's pointer to the Output.
  std::vector<std::unique_ptr<Output>> removed;  // their resources may still send requests

  // Guards only `configurations`, which the protocol callbacks append to while a test may be
  // copying it.
  mutable std::mutex mutex;
  std::vector<Configuration> configurations;
  // Last, so that it stops before the outputs its clients' resources point to go.
  wltest::ServerLoop loop;
};

namespace {

// The output's settings as a device tells them, ending with done.
void SendSettings(const Output& output, wl_resource* resource) {
  // An event newer than the version a client bound must not be sent to it, so each is held back by
  // version. A device bound at version 5 gets name, enabled, path and done, but no colour source.
  const int version = wl_resource_get_version(resource);
  if (version >= 2) {
    kde_output_device_v2_send_name(resource, output.name.c_str());
  }
  kde_output_device_v2_send_enabled(resource, 1);
  if (version >= 5) {
    kde_output_device_v2_send_icc_profile_path(resource, output.iccPath.c_str());
  }
  if (version >= 7) {
    kde_output_device_v2_send_color_profile_source(resource,
                                                   static_cast<std::uint32_t>(output.source));
  }
  kde_output_device_v2_send_done(resource);
}

void DeviceResourceGone(wl_resource* resource) {
  auto* output = static_cast<Output*>(wl_resource_get_user_data(resource));
  std::erase(output->resources, resource);
}

void BindDevice(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
  auto* output = static_cast<Output*>(data);
  wl_resource* resource =
      wl_resource_create(client, &kde_output_device_v2_interface, static_cast<int>(version), id);
  if (resource == nullptr) {
    wl_client_post_no_memory(client);
    return;
  }
  // The destroy handler also runs when the client disconnects, so the list is kept right without
  // an explicit request from the client.
  wl_resource_set_implementation(resource, nullptr, output, DeviceResourceGone);
  output->resources.push_back(resource);
  SendSettings(*output, resource);
}

Pending* PendingOf(wl_resource* resource) {
  return static_cast<Pending*>(wl_resource_get_user_data(resource));
}

// Finds or adds the one entry an output has in a configuration, so that a path and a source sent
// in separate requests end up in the same Setting. The reference lasts only until the next entry
// is added; callers assign through it at once.
Setting& SettingFor(wl_resource* configuration, wl_resource* device) {
  auto* output = static_cast<Output*>(wl_resource_get_user_data(device));
  std::vector<Setting>& settings = PendingOf(configuration)->configuration.settings;
  const auto found = std::ranges::find_if(
      settings, [output](const Setting& setting) { return setting.output == output->name; });
  if (found != settings.end()) {
    return *found;
  }
  // Both values start out unset, which Apply reads as "leave as it is".
  settings.push_back(Setting{output->name, std::nullopt, std::nullopt});
  return settings.back();
}

Output* OutputNamed(KdeTestCompositor::State& state, const std::string& name) {
  const auto found = std::ranges::find_if(
      state.outputs, [&](const std::unique_ptr<Output>& output) { return output->name == name; });
  return found != state.outputs.end() ? found->get() : nullptr;
}

void Apply(wl_client* /*client*/, wl_resource* resource) {
  Pending* pending = PendingOf(resource);
  KdeTestCompositor::State& state = *pending->state;
  // A copy, because the Pending belongs to the resource and stays until that is destroyed.
  // Applying the same resource again would replay its gathered settings.
  Configuration configuration = pending->configuration;
  configuration.applied = !state.refuse;
  if (configuration.applied) {
    for (const Setting& setting : configuration.settings) {
      Output* output = OutputNamed(state, setting.output);
      // An output removed after the client named it is skipped; the configuration still counts as
      // applied and is recorded with that setting.
      if (output == nullptr) {
        continue;
      }
      // Path and source change independently: a setting with only a path leaves the source alone,
      // even at Srgb.
      if (setting.iccPath) {
        output->iccPath = *setting.iccPath;
      }
      if (setting.source) {
        output->source = *setting.source;
      }
      // Devices are told before the answer, as KWin does.
      for (wl_resource* device : output->resources) {
        SendSettings(*output, device);
      }
    }
    kde_output_configuration_v2_send_applied(resource);
  } else {
    kde_output_configuration_v2_send_failed(resource);
  }
  // Refused configurations are recorded as well, with `applied` false.
  const std::lock_guard<std::mutex> lock(state.mutex);
  state.configurations.push_back(std::move(configuration));
}

// Requests outside the profile's part of the protocol change nothing here.
template <class... Arguments>
void Ignore(wl_client*, wl_resource*, Arguments...) {}

// libwayland calls through this table by request number, so every request a client may send needs
// a function here, even one that does nothing.
const struct kde_output_configuration_v2_interface kConfiguration = {
    .enable = Ignore<wl_resource*, std::int32_t>,
    .mode = Ignore<wl_resource*, wl_resource*>,
    .transform = Ignore<wl_resource*, std::int32_t>,
    .position = Ignore<wl_resource*, std::int32_t, std::int32_t>,
    .scale = Ignore<wl_resource*, wl_fixed_t>,
    .apply = Apply,
    .destroy = [](wl_client*, wl_resource* resource) { wl_resource_destroy(resource); },
    .overscan = Ignore<wl_resource*, std::uint32_t>,
    .set_vrr_policy = Ignore<wl_resource*, std::uint32_t>,
    .set_rgb_range = Ignore<wl_resource*, std::uint32_t>,
    .set_primary_output = Ignore<wl_resource*>,
    .set_priority = Ignore<wl_resource*, std::uint32_t>,
    .set_high_dynamic_range = Ignore<wl_resource*, std::uint32_t>,
    .set_sdr_brightness = Ignore<wl_resource*, std::uint32_t>,
    .set_wide_color_gamut = Ignore<wl_resource*, std::uint32_t>,
    .set_auto_rotate_policy = Ignore<wl_resource*, std::uint32_t>,
    .set_icc_profile_path = [](wl_client*, wl_resource* resource, wl_resource* device,
                               const char* path) { SettingFor(resource, device).iccPath = path; },
    .set_brightness_overrides = Ignore<wl_resource*, std::int32_t, std::int32_t, std::int32_t>,
    .set_sdr_gamut_wideness = Ignore<wl_resource*, std::uint32_t>,
    .set_color_profile_source =
        [](wl_client*, wl_resource* resource, wl_resource* device, std::uint32_t source) {
          SettingFor(resource, device).source = static_cast<ColourSource>(source);
        },
};

void CreateConfiguration(wl_client* client, wl_resource* management, std::uint32_t id) {
  // The configuration takes the version its management object was bound at, as Wayland requires of
  // objects made by a request.
  wl_resource* resource = wl_resource_create(client, &kde_output_configuration_v2_interface,
                                             wl_resource_get_version(management), id);
  if (resource == nullptr) {
    wl_client_post_no_memory(client);
    return;
  }
  // Owned by the resource from here on; the destroy handler below deletes it, whether the client
  // destroys the configuration or disconnects.
  auto* pending = new Pending{
      static_cast<KdeTestCompositor::State*>(wl_resource_get_user_data(management)), {}};
  wl_resource_set_implementation(resource, &kConfiguration, pending,
                                 [](wl_resource* gone) { delete PendingOf(gone); });
}

const struct kde_output_management_v2_interface kManagement = {
    .create_configuration = CreateConfiguration,
};

void BindManagement(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
  wl_resource* resource = wl_resource_create(client, &kde_output_management_v2_interface,
                                             static_cast<int>(version), id);
  if (resource == nullptr) {
    wl_client_post_no_memory(client);
    return;
  }
  // `data` is the State, passed on as user data for CreateConfiguration to read. The resource owns
  // nothing, hence no destroy handler.
  wl_resource_set_implementation(resource, &kManagement, data, nullptr);
}

}  // namespace

KdeTestCompositor::KdeTestCompositor(Options options) {
  std::string pattern = (std::filesystem::temp_directory_path() / "dca-kde.XXXXXX").string();
  // mkdtemp writes the final name over the X's in place, so the string must be writable and is the
  // directory's path only afterwards.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  directory_ = pattern;
  socketPath_ = directory_ + "/wl";
  // The directory has to exist by now, since the State's loop is given a socket path inside it.
  state_ = std::make_unique<State>(socketPath_);
  State& s = *state_;
  s.managementVersion = options.managementVersion;
  s.deviceVersion = options.deviceVersion;
  if (s.managementVersion > 0) {
    s.loop.Run([&s] {
      wl_global_create(s.loop.Display(), &kde_output_management_v2_interface,
                       static_cast<int>(s.managementVersion), &s, BindManagement);
    });
  }
}

KdeTestCompositor::~KdeTestCompositor() {
  // Stopped before the directory is removed, so that the loop no longer uses the socket in it. The
  // State is destroyed after this body.
  state_->loop.Stop();
  std::error_code ignored;
  // The error code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(directory_, ignored);
}

void KdeTestCompositor::AddOutput(const std::string& name, const std::string& iccPath,
                                  ColourSource source) {
  State& s = *state_;
  s.loop.Run([&] {
    auto output = std::make_unique<Output>();
    output->state = &s;
    output->name = name;
    output->iccPath = iccPath;
    output->source = source;
    // The global gets the raw pointer before ownership moves into the vector; the move leaves the
    // Output at the same address.
    output->global = wl_global_create(s.loop.Display(), &kde_output_device_v2_interface,
                                      static_cast<int>(s.deviceVersion), output.get(), BindDevice);
    s.outputs.push_back(std::move(output));
  });
}

void KdeTestCompositor::RemoveOutput(const std::string& name) {
  State& s = *state_;
  s.loop.Run([&] {
    const auto found = std::ranges::find_if(
        s.outputs, [&](const std::unique_ptr<Output>& output) { return output->name == name; });
    if (found == s.outputs.end()) {
      return;
    }
    wl_global_destroy((*found)->global);
    // Moved out before the erase, which then drops only an empty pointer. OutputNamed no longer
    // finds the output, so its name can be used again by AddOutput.
    s.removed.push_back(std::move(*found));
    s.outputs.erase(found);
  });
}

void KdeTestCompositor::RefuseConfigurations(bool refuse) {
  State& s = *state_;
  s.loop.Run([&] { s.refuse = refuse; });
}

std::vector<Configuration> KdeTestCompositor::Configurations() const {
  const std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->configurations;
}

// An unknown output gives an empty path, the same as an output without a profile. The lambda fills
// a local by reference, so this relies on Run returning only once it has run.
std::string KdeTestCompositor::IccPathOf(const std::string& output) const {
  std::string path;
  state_->loop.Run([&] {
    if (const Output* found = OutputNamed(*state_, output)) {
      path = found->iccPath;
    }
  });
  return path;
}

ColourSource KdeTestCompositor::SourceOf(const std::string& output) const {
  // Also the answer for an unknown output, so Srgb alone does not prove that the output exists.
  ColourSource source = ColourSource::Srgb;
  state_->loop.Run([&] {
    if (const Output* found = OutputNamed(*state_, output)) {
      source = found->source;
    }
  });
  return source;
}

}  // namespace dca::kdetest
