#include "platform/linux/wayland/WaylandGamma.hpp"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <list>
#include <optional>
#include <string>
#include <string_view>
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
// The name of an output whose compositor tells none, and how the log calls one not named yet:
// the global's number, which stands for the run.
std::string GlobalOutputName(std::uint32_t globalName) {
  return "wl_output-" + std::to_string(globalName);
}

const char* DisplayNameOrNull(const std::string& name) {
  return name.empty() ? nullptr : name.c_str();
}

}  // namespace

struct WaylandScreenGamma::State {
  struct Output {
    State* state = nullptr;
    std::uint32_t globalName = 0;
    OutputPtr output;
    // The compositor's name (version 4 on: empty until it tells it), else made from the global.
    std::string name;
    ControlPtr control;
    std::uint32_t gammaSize = 0;
    // Once failed, the compositor's own ramp is on the output; why, for every later answer.
    bool failed = false;
    std::string failure;
    // A table is on its way: a failed now is the compositor refusing it.
    bool tableSent = false;
    std::optional<GammaRamp> lastRamp;
    std::vector<std::uint16_t> table;  // the last table sent, made from tableRamp
    std::optional<GammaRamp> tableRamp;
  };

  Log* log = nullptr;
  DisplayPtr display;
  RegistryPtr registry;
  ManagerPtr manager;
  std::list<Output> outputs;  // in the order they appeared; listeners hold their addresses
  bool changed = false;
  bool lost = false;

  void TakeControl(Output& output);
  Output* Find(std::string_view name);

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
    const std::uint32_t bound = std::min(version, kOutputVersion);
    output.output.reset(
        static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, bound)));
    wl_output_add_listener(output.output.get(), &kOutputListener, &output);
    // Before version 4 the compositor tells no name.
    if (bound < WL_OUTPUT_NAME_SINCE_VERSION) {
      output.name = GlobalOutputName(name);
    }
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
  output.name = name;
  // The output joins the listing with its name.
  output.state->changed = true;
}

void WaylandScreenGamma::State::GammaSize(void* data, zwlr_gamma_control_v1* /*control*/,
                                          std::uint32_t size) {
  Output& output = *static_cast<Output*>(data);
  output.gammaSize = size;
  output.state->changed = true;
}

void WaylandScreenGamma::State::Failed(void* data, zwlr_gamma_control_v1* /*control*/) {
  Output& output = *static_cast<Output*>(data);
  // The control is no longer valid: the compositor's own ramp is back on this output. The
  // protocol does not say why; when it came tells the likely reason.
  if (output.tableSent) {
    output.failure = "the compositor refused the table";
  } else if (output.gammaSize == 0) {
    output.failure = "another client holds the output, or it has no gamma";
  } else {
    output.failure = "the compositor withdrew it (another client may hold the output now)";
  }
  // A refused table is told to the caller that sent it; the rest happened unasked.
  if (!output.tableSent) {
    const std::string label =
        output.name.empty() ? GlobalOutputName(output.globalName) : output.name;
    output.state->log->Write(label + ": zwlr_gamma_control_v1 failed: " + output.failure);
  }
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

WaylandScreenGamma::State::Output* WaylandScreenGamma::State::Find(std::string_view name) {
  const auto it = std::find_if(outputs.begin(), outputs.end(), [name](const Output& o) {
    return !o.name.empty() && o.name == name;
  });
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

Error HungUp() {
  return Error{"the Wayland connection", "the compositor hung up"};
}

Error Unknown(std::string_view name) {
  return Error{"output " + std::string(name), "the compositor lists no such output"};
}

// The table in an unlinked memory file: the compositor maps or reads it, and it goes when both
// close it.
std::expected<posix::FileDescriptor, Error> TableFile(const std::vector<std::uint16_t>& table) {
  posix::FileDescriptor file(memfd_create("gamma-ramp", MFD_CLOEXEC));
  if (!file) {
    return std::unexpected(Error{"memfd_create for a gamma table", std::strerror(errno)});
  }
  // pwrite leaves the file offset at 0, where a compositor that reads rather than maps starts.
  const auto* bytes = reinterpret_cast<const unsigned char*>(table.data());
  const std::size_t size = table.size() * sizeof(std::uint16_t);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t written = pwrite(file.get(), bytes + done, size - done, static_cast<off_t>(done));
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return std::unexpected(Error{"writing a gamma table", std::strerror(errno)});
    }
    done += static_cast<std::size_t>(written);
  }
  return file;
}

}  // namespace

WaylandGammaSupport ProbeWaylandGamma(Log& log, const std::string& displayName) {
  const DisplayPtr display(wl_display_connect(DisplayNameOrNull(displayName)));
  if (display == nullptr) {
    log.Write(Error{"wl_display_connect", std::strerror(errno)}.Text());
    return WaylandGammaSupport::NoConnection;
  }
  const RegistryPtr registry(wl_display_get_registry(display.get()));
  bool offered = false;
  wl_registry_add_listener(registry.get(), &kProbeListener, &offered);
  if (wl_display_roundtrip(display.get()) < 0) {
    log.Write(HungUp().Text());
    return WaylandGammaSupport::NoConnection;
  }
  return offered ? WaylandGammaSupport::Offered : WaylandGammaSupport::NoProtocol;
}

std::expected<std::unique_ptr<WaylandScreenGamma>, NoWaylandScreen> WaylandScreenGamma::Open(
    Log& log, const std::string& displayName) {
  auto state = std::make_unique<State>();
  state->log = &log;
  state->display.reset(wl_display_connect(DisplayNameOrNull(displayName)));
  if (state->display == nullptr) {
    return std::unexpected(NoWaylandScreen{WaylandGammaSupport::NoConnection,
                                           Error{"wl_display_connect", std::strerror(errno)}});
  }
  state->registry.reset(wl_display_get_registry(state->display.get()));
  wl_registry_add_listener(state->registry.get(), &kRegistryListener, state.get());
  // The first round trip lists the globals, the second brings each output's name and each
  // control's gamma size.
  if (wl_display_roundtrip(state->display.get()) < 0) {
    return std::unexpected(NoWaylandScreen{WaylandGammaSupport::NoConnection, HungUp()});
  }
  if (state->manager == nullptr) {
    return std::unexpected(
        NoWaylandScreen{WaylandGammaSupport::NoProtocol,
                        Error{"zwlr_gamma_control_manager_v1", "the compositor offers none"}});
  }
  if (wl_display_roundtrip(state->display.get()) < 0) {
    return std::unexpected(NoWaylandScreen{WaylandGammaSupport::NoConnection, HungUp()});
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
    state_->log->Write(std::string("the Wayland connection: ") + why);
  }
  // Everything the compositor held for us is gone with it.
  state_->lost = true;
  state_->changed = true;
  state_->outputs.clear();
}

std::vector<OutputInfo> WaylandScreenGamma::Listing() {
  std::vector<OutputInfo> listing;
  for (const State::Output& output : state_->outputs) {
    if (!output.name.empty()) {
      listing.push_back(OutputInfo{
          .name = output.name, .primary = listing.empty(), .gammaSize = output.gammaSize});
    }
  }
  return listing;
}

std::expected<GammaRamp, Error> WaylandScreenGamma::Capture(std::string_view name) {
  const State::Output* found = state_->Find(name);
  if (state_->lost) {
    return std::unexpected(HungUp());
  }
  if (found == nullptr) {
    return std::unexpected(Unknown(name));
  }
  if (found->failed) {
    return std::unexpected(Error{"zwlr_gamma_control_v1 failed", found->failure});
  }
  if (!found->lastRamp) {
    return std::unexpected(Error{"zwlr_gamma_control_v1",
                                 "the protocol reads no ramp, and none was sent to the output"});
  }
  return *found->lastRamp;
}

std::vector<Applied> WaylandScreenGamma::ApplyEach(std::span<const OutputRamp> ramps) {
  // An output that appeared since the last round trip may not have its gamma size yet.
  const bool sizeMissing = std::any_of(ramps.begin(), ramps.end(), [this](const OutputRamp& r) {
    const State::Output* found = state_->Find(r.name);
    return found != nullptr && found->control != nullptr && found->gammaSize == 0;
  });
  if (sizeMissing) {
    static_cast<void>(Roundtrip());
  }
  std::vector<Applied> answers;
  answers.reserve(ramps.size());
  for (const OutputRamp& ramp : ramps) {
    answers.push_back(Send(ramp));
  }
  // `failed` for a table the compositor could not apply arrives before the round trip's answer.
  static_cast<void>(Roundtrip());
  for (std::size_t i = 0; i < ramps.size(); ++i) {
    if (answers[i]) {
      answers[i] = Collect(ramps[i].name);
    }
  }
  for (State::Output& output : state_->outputs) {
    output.tableSent = false;
  }
  return answers;
}

Applied WaylandScreenGamma::Send(const OutputRamp& ramp) {
  State::Output* found = state_->Find(ramp.name);
  if (state_->lost) {
    return std::unexpected(HungUp());
  }
  if (found == nullptr) {
    return std::unexpected(Unknown(ramp.name));
  }
  if (ramp.ramp == nullptr) {
    return std::unexpected(Error{"a ramp for " + found->name, "none was given"});
  }
  if (found->failed) {
    return std::unexpected(Error{"zwlr_gamma_control_v1 failed", found->failure});
  }
  if (found->control == nullptr || found->gammaSize == 0) {
    return std::unexpected(
        Error{"zwlr_gamma_control_v1", "the compositor has not told the output's gamma size"});
  }
  UpdateGammaTable(*ramp.ramp, found->tableRamp ? &*found->tableRamp : nullptr, found->gammaSize,
                   found->table);
  found->tableRamp = *ramp.ramp;
  std::expected<posix::FileDescriptor, Error> file = TableFile(found->table);
  if (!file) {
    return std::unexpected(file.error());
  }
  zwlr_gamma_control_v1_set_gamma(found->control.get(), file->get());
  // The compositor reads this table while the next one is prepared.
  static_cast<void>(wl_display_flush(state_->display.get()));
  found->lastRamp = *ramp.ramp;
  found->tableSent = true;
  return {};
}

Applied WaylandScreenGamma::Collect(std::string_view name) const {
  if (state_->lost) {
    return std::unexpected(HungUp());
  }
  // The output may have gone during the round trip; look it up again.
  const State::Output* still = state_->Find(name);
  if (still == nullptr) {
    return std::unexpected(Error{"output " + std::string(name), "it went away"});
  }
  if (still->failed) {
    return std::unexpected(Error{"zwlr_gamma_control_v1 failed", still->failure});
  }
  return {};
}

ChangeSource WaylandScreenGamma::Changes() const {
  return state_->lost ? ChangeSource() : ChangeSource(wl_display_get_fd(state_->display.get()));
}

bool WaylandScreenGamma::ReadArrived() {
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
  return wl_display_dispatch_pending(display) >= 0 && wl_display_get_error(display) == 0 &&
         (ready.revents & (POLLHUP | POLLERR)) == 0;
}

bool WaylandScreenGamma::TakeChanges() {
  if (state_->lost) {
    return std::exchange(state_->changed, false);
  }
  if (!ReadArrived()) {
    Lose("the compositor hung up");
    return std::exchange(state_->changed, false);
  }
  // A new output's name and gamma size come with the next answer, and an output bound during a
  // round trip brings its own after that: ask again until an answer brings nothing new, so that
  // the listing the caller reads next is whole.
  bool changed = false;
  while (!state_->lost && std::exchange(state_->changed, false)) {
    changed = true;
    if (!Roundtrip()) {
      break;
    }
  }
  return changed || std::exchange(state_->changed, false);
}

}  // namespace dca::wayland
