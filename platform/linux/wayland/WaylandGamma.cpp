#include "platform/linux/wayland/WaylandGamma.hpp"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "platform/UniqueHandle.hpp"
#include "platform/linux/posix/FileDescriptor.hpp"
#include "platform/linux/wayland/GammaTable.hpp"
#include "wlr-gamma-control-unstable-v1-client-protocol.h"

namespace dca::wayland {
namespace {

using DisplayPtr = std::unique_ptr<wl_display, FreeWith<&wl_display_disconnect>>;
using RegistryPtr = std::unique_ptr<wl_registry, FreeWith<&wl_registry_destroy>>;
using ManagerPtr = std::unique_ptr<zwlr_gamma_control_manager_v1,
                                   FreeWith<&zwlr_gamma_control_manager_v1_destroy>>;
using ControlPtr = std::unique_ptr<zwlr_gamma_control_v1, FreeWith<&zwlr_gamma_control_v1_destroy>>;

// wl_output has a destructor request only from version 3 on; older ones are only forgotten.
void ReleaseOutput(wl_output* output) {
  if (wl_output_get_version(output) >= WL_OUTPUT_RELEASE_SINCE_VERSION) {
    wl_output_release(output);
  } else {
    wl_output_destroy(output);
  }
}
using OutputPtr = std::unique_ptr<wl_output, FreeWith<&ReleaseOutput>>;

// Version 4 tells the output's name ("DP-1").
constexpr std::uint32_t kOutputVersion = 4;
const char* DisplayNameOrNull(const std::string& name) {
  return name.empty() ? nullptr : name.c_str();
}

}  // namespace

struct WaylandScreenGamma::State {
  struct Output {
    State* state = nullptr;
    std::uint32_t globalName = 0;
    OutputId id = 0;
    OutputPtr output;
    std::string name;  // empty until the compositor tells it (version 4 on)
    ControlPtr control;
    std::uint32_t gammaSize = 0;
    bool failed = false;
    std::optional<GammaRamp> lastRamp;
    std::vector<std::uint16_t> table;  // the last table sent, made from tableRamp
    std::optional<GammaRamp> tableRamp;
  };

  systemd::LogSink* log = nullptr;
  DisplayPtr display;
  RegistryPtr registry;
  ManagerPtr manager;
  std::list<Output> outputs;  // in the order they appeared; listeners hold their addresses
  OutputId nextId = 1;
  // Each name's id for the run, so that an output that goes and comes back keeps its id.
  std::vector<std::pair<std::string, OutputId>> named;
  bool changed = false;
  bool lost = false;

  void TakeControl(Output& output);
  Output* Find(OutputId id);
  const Output* Find(OutputId id) const;

  static void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                     std::uint32_t version);
  static void GlobalRemove(void* data, wl_registry* registry, std::uint32_t name);
  static void OutputName(void* data, wl_output* output, const char* name);
  static void GammaSize(void* data, zwlr_gamma_control_v1* control, std::uint32_t size);
  static void Failed(void* data, zwlr_gamma_control_v1* control);
};

namespace {

const wl_registry_listener kRegistryListener{&WaylandScreenGamma::State::Global,
                                             &WaylandScreenGamma::State::GlobalRemove};
const zwlr_gamma_control_v1_listener kControlListener{&WaylandScreenGamma::State::GammaSize,
                                                      &WaylandScreenGamma::State::Failed};

// Of an output's description only its name matters here.
void IgnoreGeometry(void* /*data*/, wl_output* /*output*/, std::int32_t /*x*/, std::int32_t /*y*/,
                    std::int32_t /*width*/, std::int32_t /*height*/, std::int32_t /*subpixel*/,
                    const char* /*make*/, const char* /*model*/, std::int32_t /*transform*/) {}
void IgnoreMode(void* /*data*/, wl_output* /*output*/, std::uint32_t /*flags*/,
                std::int32_t /*width*/, std::int32_t /*height*/, std::int32_t /*refresh*/) {}
void IgnoreDone(void* /*data*/, wl_output* /*output*/) {}
void IgnoreScale(void* /*data*/, wl_output* /*output*/, std::int32_t /*factor*/) {}
void IgnoreDescription(void* /*data*/, wl_output* /*output*/, const char* /*description*/) {}
const wl_output_listener kOutputListener{&IgnoreGeometry,
                                         &IgnoreMode,
                                         &IgnoreDone,
                                         &IgnoreScale,
                                         &WaylandScreenGamma::State::OutputName,
                                         &IgnoreDescription};

}  // namespace

void WaylandScreenGamma::State::Global(void* data, wl_registry* registry, std::uint32_t name,
                                       const char* interface, std::uint32_t version) {
  State& state = *static_cast<State*>(data);
  if (std::strcmp(interface, zwlr_gamma_control_manager_v1_interface.name) == 0) {
    if (state.manager == nullptr) {
      state.manager.reset(static_cast<zwlr_gamma_control_manager_v1*>(
          wl_registry_bind(registry, name, &zwlr_gamma_control_manager_v1_interface, 1)));
      for (Output& output : state.outputs) {
        state.TakeControl(output);
      }
    }
  } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
    Output& output = state.outputs.emplace_back();
    output.state = &state;
    output.globalName = name;
    output.id = state.nextId++;
    output.output.reset(static_cast<wl_output*>(
        wl_registry_bind(registry, name, &wl_output_interface, std::min(version, kOutputVersion))));
    wl_output_add_listener(output.output.get(), &kOutputListener, &output);
    state.TakeControl(output);
    state.changed = true;
  }
}

void WaylandScreenGamma::State::GlobalRemove(void* data, wl_registry* /*registry*/,
                                             std::uint32_t name) {
  State& state = *static_cast<State*>(data);
  const auto gone = std::find_if(state.outputs.begin(), state.outputs.end(),
                                 [name](const Output& o) { return o.globalName == name; });
  if (gone != state.outputs.end()) {
    state.outputs.erase(gone);
    state.changed = true;
  }
}

void WaylandScreenGamma::State::OutputName(void* data, wl_output* /*output*/, const char* name) {
  Output& output = *static_cast<Output*>(data);
  State& state = *output.state;
  output.name = name;
  // The listing changes with the name: the output's id becomes the one its name has for the run.
  state.changed = true;
  // The name comes with the first round trip after the output.
  const auto known = std::find_if(state.named.begin(), state.named.end(),
                                  [name](const auto& entry) { return entry.first == name; });
  if (known == state.named.end()) {
    state.named.emplace_back(name, output.id);
  } else {
    output.id = known->second;
  }
}

void WaylandScreenGamma::State::GammaSize(void* data, zwlr_gamma_control_v1* /*control*/,
                                          std::uint32_t size) {
  Output& output = *static_cast<Output*>(data);
  output.gammaSize = size;
  output.state->changed = true;
}

void WaylandScreenGamma::State::Failed(void* data, zwlr_gamma_control_v1* /*control*/) {
  Output& output = *static_cast<Output*>(data);
  // The control is no longer valid: the compositor's own ramp is back on this output.
  output.state->log->Write(
      systemd::Priority::Warning,
      "output " + std::to_string(output.id) +
          ": the compositor refused or withdrew its gamma control (another program holds it, the "
          "output has no gamma, or the compositor refused the table)");
  output.control.reset();
  output.failed = true;
  output.gammaSize = 0;
  output.state->changed = true;
}

void WaylandScreenGamma::State::TakeControl(Output& output) {
  if (manager == nullptr || output.control != nullptr || output.failed) {
    return;
  }
  output.control.reset(
      zwlr_gamma_control_manager_v1_get_gamma_control(manager.get(), output.output.get()));
  zwlr_gamma_control_v1_add_listener(output.control.get(), &kControlListener, &output);
}

WaylandScreenGamma::State::Output* WaylandScreenGamma::State::Find(OutputId id) {
  const auto it =
      std::find_if(outputs.begin(), outputs.end(), [id](const Output& o) { return o.id == id; });
  return it == outputs.end() ? nullptr : &*it;
}

const WaylandScreenGamma::State::Output* WaylandScreenGamma::State::Find(OutputId id) const {
  const auto it =
      std::find_if(outputs.begin(), outputs.end(), [id](const Output& o) { return o.id == id; });
  return it == outputs.end() ? nullptr : &*it;
}

namespace {

// The probe only lists the globals: a control it asked for would be exclusive, and its end would
// put the compositor's own ramp back (or, with some compositors, take the control from the holder).
void ProbeGlobal(void* data, wl_registry* /*registry*/, std::uint32_t /*name*/,
                 const char* interface, std::uint32_t /*version*/) {
  if (std::strcmp(interface, zwlr_gamma_control_manager_v1_interface.name) == 0) {
    *static_cast<bool*>(data) = true;
  }
}
void ProbeGlobalRemove(void* /*data*/, wl_registry* /*registry*/, std::uint32_t /*name*/) {}
const wl_registry_listener kProbeListener{&ProbeGlobal, &ProbeGlobalRemove};

}  // namespace

WaylandGammaSupport ProbeWaylandGamma(const std::string& displayName) {
  const DisplayPtr display(wl_display_connect(DisplayNameOrNull(displayName)));
  if (display == nullptr) {
    return WaylandGammaSupport::NoConnection;
  }
  const RegistryPtr registry(wl_display_get_registry(display.get()));
  bool offered = false;
  wl_registry_add_listener(registry.get(), &kProbeListener, &offered);
  if (wl_display_roundtrip(display.get()) < 0) {
    return WaylandGammaSupport::NoConnection;
  }
  return offered ? WaylandGammaSupport::Offered : WaylandGammaSupport::NoProtocol;
}

std::expected<std::unique_ptr<WaylandScreenGamma>, NoWaylandScreen> WaylandScreenGamma::Open(
    systemd::LogSink& log, const std::string& displayName) {
  auto state = std::make_unique<State>();
  state->log = &log;
  state->display.reset(wl_display_connect(DisplayNameOrNull(displayName)));
  if (state->display == nullptr) {
    return std::unexpected(NoWaylandScreen{WaylandGammaSupport::NoConnection,
                                           "wl_display_connect: " + std::string(strerror(errno))});
  }
  state->registry.reset(wl_display_get_registry(state->display.get()));
  wl_registry_add_listener(state->registry.get(), &kRegistryListener, state.get());
  // The first round trip lists the globals, the second brings each control's gamma size.
  if (wl_display_roundtrip(state->display.get()) < 0) {
    return std::unexpected(
        NoWaylandScreen{WaylandGammaSupport::NoConnection, "the compositor hung up"});
  }
  if (state->manager == nullptr) {
    return std::unexpected(NoWaylandScreen{
        WaylandGammaSupport::NoProtocol, "the compositor offers no zwlr_gamma_control_manager_v1"});
  }
  if (wl_display_roundtrip(state->display.get()) < 0) {
    return std::unexpected(
        NoWaylandScreen{WaylandGammaSupport::NoConnection, "the compositor hung up"});
  }
  state->changed = false;
  return std::unique_ptr<WaylandScreenGamma>(new WaylandScreenGamma(std::move(state)));
}

WaylandScreenGamma::WaylandScreenGamma(std::unique_ptr<State> state) : state_(std::move(state)) {}

WaylandScreenGamma::~WaylandScreenGamma() {
  if (state_ != nullptr) {
    // Proxies go before the connection that owns them.
    state_->outputs.clear();
    state_->manager.reset();
    state_->registry.reset();
    state_->display.reset();
  }
}

bool WaylandScreenGamma::Roundtrip() {
  if (!state_->lost && wl_display_roundtrip(state_->display.get()) < 0) {
    Lose("the compositor hung up");
  }
  return !state_->lost;
}

void WaylandScreenGamma::Lose(const char* why) {
  if (!state_->lost) {
    state_->log->Write(systemd::Priority::Notice, why);
  }
  // Everything the compositor held for us is gone with it.
  state_->lost = true;
  state_->changed = true;
  state_->outputs.clear();
}

std::vector<OutputId> WaylandScreenGamma::Outputs() {
  std::vector<OutputId> ids;
  ids.reserve(state_->outputs.size());
  for (const State::Output& output : state_->outputs) {
    ids.push_back(output.id);
  }
  return ids;
}

std::vector<OutputInfo> WaylandScreenGamma::Listing() {
  std::vector<OutputInfo> listing;
  for (const State::Output& output : state_->outputs) {
    // Wayland has no primary output: the first one stands for it, as in Outputs().
    listing.push_back(OutputInfo{
        output.id, output.name.empty() ? "output-" + std::to_string(output.id) : output.name,
        listing.empty(), output.gammaSize});
  }
  return listing;
}

std::optional<GammaRamp> WaylandScreenGamma::Capture(OutputId output) {
  const State::Output* found = state_->Find(output);
  if (found == nullptr || found->failed) {
    return std::nullopt;
  }
  return found->lastRamp;
}

std::vector<bool> WaylandScreenGamma::ApplyEach(std::span<const OutputRamp> ramps) {
  std::vector<bool> accepted(ramps.size(), false);
  // An output that appeared since the last round trip may not have its gamma size yet.
  const bool sizeMissing = std::any_of(ramps.begin(), ramps.end(), [this](const OutputRamp& r) {
    const State::Output* found = state_->Find(r.output);
    return found != nullptr && found->control != nullptr && found->gammaSize == 0;
  });
  if (sizeMissing && !Roundtrip()) {
    return accepted;
  }
  std::vector<State::Output*> sent(ramps.size(), nullptr);
  for (std::size_t i = 0; i < ramps.size(); ++i) {
    State::Output* found = state_->Find(ramps[i].output);
    if (found == nullptr || found->control == nullptr || found->gammaSize == 0 ||
        ramps[i].ramp == nullptr) {
      continue;
    }
    UpdateGammaTable(*ramps[i].ramp, found->tableRamp ? &*found->tableRamp : nullptr,
                     found->gammaSize, found->table);
    found->tableRamp = *ramps[i].ramp;
    // An unlinked memory file: the compositor maps or reads it, and it goes when both close it.
    posix::FileDescriptor file(memfd_create("gamma-ramp", MFD_CLOEXEC));
    if (!file) {
      state_->log->Write(systemd::Priority::Error,
                         "memfd_create for a gamma table: " + std::string(strerror(errno)));
      continue;
    }
    // pwrite leaves the file offset at 0, where a compositor that reads rather than maps starts.
    const auto* bytes = reinterpret_cast<const unsigned char*>(found->table.data());
    const std::size_t size = found->table.size() * sizeof(std::uint16_t);
    std::size_t done = 0;
    while (done < size) {
      const ssize_t written =
          pwrite(file.get(), bytes + done, size - done, static_cast<off_t>(done));
      if (written < 0 && errno == EINTR) {
        continue;
      }
      if (written <= 0) {
        break;
      }
      done += static_cast<std::size_t>(written);
    }
    if (done < size) {
      state_->log->Write(systemd::Priority::Error,
                         "writing a gamma table: " + std::string(strerror(errno)));
      continue;
    }
    zwlr_gamma_control_v1_set_gamma(found->control.get(), file.get());
    // The compositor reads this table while the next one is prepared.
    static_cast<void>(wl_display_flush(state_->display.get()));
    found->lastRamp = *ramps[i].ramp;
    sent[i] = found;
  }
  // `failed` for a table the compositor could not apply arrives before the round trip's answer.
  if (!Roundtrip()) {
    return accepted;
  }
  for (std::size_t i = 0; i < ramps.size(); ++i) {
    if (sent[i] == nullptr) {
      continue;
    }
    // The output may have gone during the round trip; look it up again.
    const State::Output* still = state_->Find(ramps[i].output);
    accepted[i] = still != nullptr && !still->failed;
  }
  return accepted;
}

ChangeSource WaylandScreenGamma::Changes() const {
  return state_->lost ? ChangeSource() : ChangeSource(wl_display_get_fd(state_->display.get()));
}

bool WaylandScreenGamma::TakeChanges() {
  if (!state_->lost) {
    wl_display* display = state_->display.get();
    while (wl_display_prepare_read(display) != 0) {
      wl_display_dispatch_pending(display);
    }
    static_cast<void>(wl_display_flush(display));
    pollfd ready{wl_display_get_fd(display), POLLIN, 0};
    if (poll(&ready, 1, 0) > 0) {
      static_cast<void>(wl_display_read_events(display));
    } else {
      wl_display_cancel_read(display);
    }
    const bool broken = wl_display_dispatch_pending(display) < 0 ||
                        wl_display_get_error(display) != 0 ||
                        (ready.revents & (POLLHUP | POLLERR)) != 0;
    if (broken) {
      Lose("the compositor hung up");
      return std::exchange(state_->changed, false);
    }
    // A new output's name and gamma size come with the next answer, and an output bound during
    // a round trip brings its own after that: ask again until an answer brings nothing new, so
    // that the listing the caller reads next is whole and its ids final.
    bool changed = false;
    while (!state_->lost && std::exchange(state_->changed, false)) {
      changed = true;
      if (!Roundtrip()) {
        break;
      }
    }
    return changed || std::exchange(state_->changed, false);
  }
  return std::exchange(state_->changed, false);
}

std::uint32_t WaylandScreenGamma::GammaSize(OutputId output) const {
  const State::Output* found = state_->Find(output);
  return found == nullptr ? 0 : found->gammaSize;
}

}  // namespace dca::wayland
