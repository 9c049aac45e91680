/*
 * Speaks the gamma-control protocol as a plain Wayland client. The constructor connects, binds the
 * manager and the outputs that the registry announces, and waits for the outputs' names; after
 * that, callers address an output by name, and it has at most one control at a time. The
 * compositor's answers are written into RawOutput by listeners that run inside Roundtrip, so
 * GammaSize and Failed learn something new only there. Nothing is locked, so a client must not be
 * used from two threads at once.
 */
#include "tests/support/wayland/RawGammaClient.hpp"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstring>
#include <list>

#include "platform/UniqueHandle.hpp"
#include "platform/linux/posix/FileDescriptor.hpp"
#include "wlr-gamma-control-unstable-v1-client-protocol.h"

namespace dca::wltest {
namespace {

using DisplayPtr = UniqueHandle<wl_display*, &wl_display_disconnect>;
using RegistryPtr = UniqueHandle<wl_registry*, &wl_registry_destroy>;
using OutputPtr = UniqueHandle<wl_output*, &wl_output_destroy>;
using ManagerPtr =
    UniqueHandle<zwlr_gamma_control_manager_v1*, &zwlr_gamma_control_manager_v1_destroy>;
using ControlPtr = UniqueHandle<zwlr_gamma_control_v1*, &zwlr_gamma_control_v1_destroy>;

}  // namespace

// Its address is the listeners' user data, so an entry stays in the list, marked `gone`, after its
// output has disappeared.
struct RawOutput {
  RawGammaClient::State* state = nullptr;
  std::uint32_t globalName = 0;
  OutputPtr output;
  std::string name;
  // Declared after the output: a control goes before its output does.
  ControlPtr control;
  std::optional<std::uint32_t> gammaSize;
  bool failed = false;
  bool gone = false;
};

struct RawGammaClient::State {
  // Declared in the order of creation, so that the proxies go before their display.
  DisplayPtr display;
  RegistryPtr registry;
  ManagerPtr manager;
  // A list: listeners keep pointers to its elements.
  std::list<RawOutput> outputs;

  // Skipping the gone ones lets a name that was unplugged and came back lead to the new output.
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
// libwayland aborts when an event meets a null listener entry, so events of no interest need
// functions too.
void OutputMode(void*, wl_output*, std::uint32_t, std::int32_t, std::int32_t, std::int32_t) {}
void OutputDone(void*, wl_output*) {}
void OutputScale(void*, wl_output*, std::int32_t) {}
// Overwrites the model that geometry may have stored; as geometry fills only an empty name, this
// one wins in either order.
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
    state->manager.reset(static_cast<zwlr_gamma_control_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_gamma_control_manager_v1_interface, 1)));
  } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
    RawOutput& output = state->outputs.emplace_back();
    output.state = state;
    output.globalName = name;
    // Binds no higher than the compositor offers nor than kOutputListener covers: version 2 stays
    // 2, version 5 becomes 4.
    output.output.reset(static_cast<wl_output*>(wl_registry_bind(
        registry, name, &wl_output_interface, std::min<std::uint32_t>(version, 4))));
    // Added before anything more is dispatched, so the output's first events are not lost.
    wl_output_add_listener(output.output.get(), &kOutputListener, &output);
  }
}

void GlobalRemove(void* data, wl_registry* /*registry*/, std::uint32_t name) {
  auto* state = static_cast<RawGammaClient::State*>(data);
  for (RawOutput& output : state->outputs) {
    // Compares the registry's number, not the output's name, which an earlier, gone entry may
    // share.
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
  // After a failed connect the state stays empty: Connected() is false, and there is no manager
  // and no output.
  state_->display.reset(wl_display_connect(socket.c_str()));
  if (!state_->display) {
    return;
  }
  state_->registry.reset(wl_display_get_registry(state_->display.get()));
  wl_registry_add_listener(state_->registry.get(), &kRegistryListener, state_.get());
  // The globals, then the outputs' names.
  Roundtrip();
  // The binds are made while the first roundtrip handles the globals, so the outputs' own events
  // need a second one.
  Roundtrip();
}

RawGammaClient::~RawGammaClient() = default;

bool RawGammaClient::Connected() const {
  // A display error is fatal to the connection and stays set, so a broken client does not become
  // connected again.
  return state_->display && wl_display_get_error(state_->display.get()) == 0;
}

bool RawGammaClient::Roundtrip() {
  return Connected() && wl_display_roundtrip(state_->display.get()) >= 0;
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
  // The old control goes first: its destroy request then reaches the compositor ahead of the new
  // request, which would be refused while the output is held. Clearing the size and the failure
  // keeps the old control's answers from passing as the new one's.
  output->control.reset();
  output->gammaSize.reset();
  output->failed = false;
  // Still buffered on return; a Roundtrip sends it and brings back gamma_size or failed.
  output->control.reset(
      zwlr_gamma_control_manager_v1_get_gamma_control(state_->manager.get(), output->output.get()));
  zwlr_gamma_control_v1_add_listener(output->control.get(), &kControlListener, output);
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
  if (output == nullptr || !output->control) {
    return false;
  }
  const posix::FileDescriptor fd(memfd_create("gamma", MFD_CLOEXEC));
  if (!fd) {
    return false;
  }
  // A gamma size of 256 takes 3 x 256 = 768 words, which are 1536 bytes. The count is not compared
  // with GammaSize here; judging it is left to the compositor.
  const std::size_t bytes = words.size() * sizeof(std::uint16_t);
  // pwrite leaves the offset at 0, where the compositor starts reading.
  const bool written = pwrite(fd.get(), words.data(), bytes, 0) == static_cast<ssize_t>(bytes);
  if (written) {
    // libwayland duplicates the descriptor when it queues the request, so `fd` may close on
    // return. The true returned below means sent, not accepted: a refusal shows in Failed or
    // Connected after a Roundtrip.
    zwlr_gamma_control_v1_set_gamma(output->control.get(), fd.get());
    wl_display_flush(state_->display.get());
  }
  return written;
}

void RawGammaClient::DestroyControl(const std::string& name) {
  RawOutput* output = state_->Find(name);
  if (output == nullptr || !output->control) {
    return;
  }
  output->control.reset();
  // Without the flush the request would wait in the client's buffer until a later flush or
  // Roundtrip.
  wl_display_flush(state_->display.get());
}

}  // namespace dca::wltest
