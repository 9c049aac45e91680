#include "tests/support/wayland/RawGammaClient.hpp"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstring>
#include <list>

#include "wlr-gamma-control-unstable-v1-client-protocol.h"

namespace dca::wltest {

struct RawOutput {
  RawGammaClient::State* state = nullptr;
  std::uint32_t globalName = 0;
  wl_output* output = nullptr;
  std::string name;
  zwlr_gamma_control_v1* control = nullptr;
  std::optional<std::uint32_t> gammaSize;
  bool failed = false;
  bool gone = false;
};

struct RawGammaClient::State {
  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  zwlr_gamma_control_manager_v1* manager = nullptr;
  // A list: listeners keep pointers to its elements.
  std::list<RawOutput> outputs;

  RawOutput* Find(const std::string& name) {
    const auto found = std::find_if(outputs.begin(), outputs.end(),
                                    [&](const RawOutput& o) { return !o.gone && o.name == name; });
    return found == outputs.end() ? nullptr : &*found;
  }
};

namespace {

void OutputGeometry(void* data, wl_output* /*output*/, std::int32_t /*x*/, std::int32_t /*y*/,
                    std::int32_t /*width*/, std::int32_t /*height*/, std::int32_t /*subpixel*/,
                    const char* /*make*/, const char* model, std::int32_t /*transform*/) {
  auto* output = static_cast<RawOutput*>(data);
  // Before version 4 the model is the only name there is.
  if (output->name.empty()) {
    output->name = model;
  }
}
void OutputMode(void*, wl_output*, std::uint32_t, std::int32_t, std::int32_t, std::int32_t) {}
void OutputDone(void*, wl_output*) {}
void OutputScale(void*, wl_output*, std::int32_t) {}
void OutputName(void* data, wl_output* /*output*/, const char* name) {
  static_cast<RawOutput*>(data)->name = name;
}
void OutputDescription(void*, wl_output*, const char*) {}

const wl_output_listener kOutputListener = {
    .geometry = OutputGeometry,
    .mode = OutputMode,
    .done = OutputDone,
    .scale = OutputScale,
    .name = OutputName,
    .description = OutputDescription,
};

void ControlGammaSize(void* data, zwlr_gamma_control_v1* /*control*/, std::uint32_t size) {
  static_cast<RawOutput*>(data)->gammaSize = size;
}
void ControlFailed(void* data, zwlr_gamma_control_v1* /*control*/) {
  static_cast<RawOutput*>(data)->failed = true;
}

const zwlr_gamma_control_v1_listener kControlListener = {
    .gamma_size = ControlGammaSize,
    .failed = ControlFailed,
};

void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t version) {
  auto* state = static_cast<RawGammaClient::State*>(data);
  if (std::strcmp(interface, zwlr_gamma_control_manager_v1_interface.name) == 0) {
    state->manager = static_cast<zwlr_gamma_control_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_gamma_control_manager_v1_interface, 1));
  } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
    RawOutput& output = state->outputs.emplace_back();
    output.state = state;
    output.globalName = name;
    output.output = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface,
                                                             std::min<std::uint32_t>(version, 4)));
    wl_output_add_listener(output.output, &kOutputListener, &output);
  }
}

void GlobalRemove(void* data, wl_registry* /*registry*/, std::uint32_t name) {
  auto* state = static_cast<RawGammaClient::State*>(data);
  for (RawOutput& output : state->outputs) {
    if (output.globalName == name) {
      output.gone = true;
    }
  }
}

const wl_registry_listener kRegistryListener = {
    .global = Global,
    .global_remove = GlobalRemove,
};

}  // namespace

RawGammaClient::RawGammaClient(const std::string& socket) : state_(std::make_unique<State>()) {
  state_->display = wl_display_connect(socket.c_str());
  if (state_->display == nullptr) {
    return;
  }
  state_->registry = wl_display_get_registry(state_->display);
  wl_registry_add_listener(state_->registry, &kRegistryListener, state_.get());
  // The globals, then the outputs' names.
  Roundtrip();
  Roundtrip();
}

RawGammaClient::~RawGammaClient() {
  if (state_->display == nullptr) {
    return;
  }
  for (RawOutput& output : state_->outputs) {
    if (output.control != nullptr) {
      zwlr_gamma_control_v1_destroy(output.control);
    }
    wl_output_destroy(output.output);
  }
  if (state_->manager != nullptr) {
    zwlr_gamma_control_manager_v1_destroy(state_->manager);
  }
  wl_registry_destroy(state_->registry);
  wl_display_disconnect(state_->display);
}

bool RawGammaClient::Connected() const {
  return state_->display != nullptr && wl_display_get_error(state_->display) == 0;
}

bool RawGammaClient::Roundtrip() {
  return Connected() && wl_display_roundtrip(state_->display) >= 0;
}

bool RawGammaClient::HasManager() const {
  return state_->manager != nullptr;
}

std::vector<std::string> RawGammaClient::Outputs() const {
  std::vector<std::string> names;
  for (const RawOutput& output : state_->outputs) {
    if (!output.gone) {
      names.push_back(output.name);
    }
  }
  return names;
}

void RawGammaClient::GetControl(const std::string& name) {
  RawOutput* output = state_->Find(name);
  if (output == nullptr || state_->manager == nullptr) {
    return;
  }
  if (output->control != nullptr) {
    zwlr_gamma_control_v1_destroy(output->control);
  }
  output->gammaSize.reset();
  output->failed = false;
  output->control =
      zwlr_gamma_control_manager_v1_get_gamma_control(state_->manager, output->output);
  zwlr_gamma_control_v1_add_listener(output->control, &kControlListener, output);
}

std::optional<std::uint32_t> RawGammaClient::GammaSize(const std::string& name) const {
  RawOutput* output = state_->Find(name);
  return output == nullptr ? std::nullopt : output->gammaSize;
}

bool RawGammaClient::Failed(const std::string& name) const {
  RawOutput* output = state_->Find(name);
  return output != nullptr && output->failed;
}

bool RawGammaClient::SetGamma(const std::string& name, const std::vector<std::uint16_t>& words) {
  RawOutput* output = state_->Find(name);
  if (output == nullptr || output->control == nullptr) {
    return false;
  }
  const int fd = memfd_create("gamma", MFD_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  const std::size_t bytes = words.size() * sizeof(std::uint16_t);
  // pwrite leaves the offset at 0, where the compositor starts reading.
  const bool written = pwrite(fd, words.data(), bytes, 0) == static_cast<ssize_t>(bytes);
  if (written) {
    zwlr_gamma_control_v1_set_gamma(output->control, fd);
    wl_display_flush(state_->display);
  }
  close(fd);
  return written;
}

void RawGammaClient::DestroyControl(const std::string& name) {
  RawOutput* output = state_->Find(name);
  if (output == nullptr || output->control == nullptr) {
    return;
  }
  zwlr_gamma_control_v1_destroy(output->control);
  output->control = nullptr;
  wl_display_flush(state_->display);
}

}  // namespace dca::wltest
