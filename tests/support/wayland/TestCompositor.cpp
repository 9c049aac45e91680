/*
 * Runs a small Wayland server that offers outputs and wlroots' gamma control, and records what
 * clients do as time-stamped events. Calls that change outputs or controls run as tasks on the
 * server loop's thread, where the protocol callbacks run too, so that state needs no lock. The
 * events are shared with the test's thread under State's mutex, and its condition variable wakes
 * WaitFor. An Output and the Control that holds it point at each other; EndControl cuts both links
 * at once, so a late set_gamma finds no output and is ignored.
 */
#include "tests/support/wayland/TestCompositor.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wayland-server-core.h>
#include <wayland-server-protocol.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "platform/linux/posix/FileDescriptor.hpp"
#include "tests/support/wayland/ServerLoop.hpp"
#include "wlr-gamma-control-unstable-v1-server-protocol.h"

namespace dca::wltest {

struct Output;
struct Control;

// What the protocol callbacks share. They reach it through raw pointers, so it has to outlive the
// loop's last callback.
struct TestCompositor::State {
  explicit State(const std::string& socketPath) : loop(socketPath) {}

  wl_global* manager = nullptr;
  // Listeners come back as the wl_listener pointer; the watch keeps the state next to it.
  struct CreatedWatch {
    // Has to stay the first member: ClientCreated casts the listener's address to the watch's.
    wl_listener listener{};
    State* state = nullptr;
  } clientCreated;
  // Held by pointer so that an Output keeps its address when it moves to `removed`; its global,
  // resources and control refer to it by that address.
  std::map<std::string, std::unique_ptr<Output>> outputs;
  // Outputs whose global was removed; kept until the end so late requests find them.
  std::vector<std::unique_ptr<Output>> removed;
  // When false, SetGamma events are still recorded but without their tables, which keeps long runs
  // small.
  bool keepWords = true;
  // The wl_output version offered; clients get an output's name only from version 4 on.
  std::uint32_t outputVersion = 4;

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::vector<GammaEvent> events;
  // Last, so that it stops before the rest goes: disconnecting clients still records.
  ServerLoop loop;

  void Record(GammaEvent event) {
    event.time = std::chrono::steady_clock::now();
    {
      const std::lock_guard<std::mutex> lock(mutex);
      events.push_back(std::move(event));
    }
    // Notified after the lock is released, so a woken WaitFor can take the mutex at once.
    changed.notify_all();
  }
  void RecordOutput(GammaEventKind kind, const std::string& output) {
    GammaEvent event;
    event.kind = kind;
    event.output = output;
    Record(std::move(event));
  }
  void RecordClient(GammaEventKind kind, wl_client* client, const std::string& output = {}) {
    GammaEvent event;
    event.kind = kind;
    event.output = output;
    gid_t gid = 0;
    // The pid and uid come from the client's socket connection, not from anything the client says
    // in the protocol.
    wl_client_get_credentials(client, &event.pid, &event.uid, &gid);
    Record(std::move(event));
  }
};

struct Output {
  TestCompositor::State* state = nullptr;
  std::string name;
  // Entries per colour channel; 0 makes an output without gamma, for which a request for control
  // gets failed.
  std::uint32_t gammaSize = 0;
  bool refuseTables = false;
  wl_global* global = nullptr;
  // One for each bind, as several clients, or one client several times, may bind the output.
  // RemoveOutput needs them all to detach them.
  std::vector<wl_resource*> resources;
  Control* control = nullptr;
};

// Lives as long as its protocol resource, which may be longer than its hold on the output: after
// failed it waits here for the client to destroy it.
struct Control {
  Output* output = nullptr;  // null once the control has ended
  wl_resource* resource = nullptr;
};

// One per client, freed by ClientDestroyed. The listener has to stay first, as that function casts
// its address back to the watch.
struct ClientWatch {
  wl_listener destroyed{};
  TestCompositor::State* state = nullptr;
};

namespace {

// The control no longer holds its output; the output goes back to the compositor's own ramp.
void EndControl(Control& control, bool restore) {
  Output* output = control.output;
  // A control that got failed or lost its output comes here again when its resource is destroyed;
  // returning early keeps a second Restore from being recorded.
  if (output == nullptr) {
    return;
  }
  control.output = nullptr;
  // Frees the output for the next control, which ManagerGetControl would otherwise refuse.
  output->control = nullptr;
  if (restore) {
    output->state->RecordClient(GammaEventKind::Restore, wl_resource_get_client(control.resource),
                                output->name);
  }
}

void SendFailed(Control& control) {
  Output* output = control.output;
  if (output == nullptr) {
    return;
  }
  // Recorded while the output's name is still at hand. A test sees ControlFailed first, then the
  // Restore from EndControl.
  output->state->RecordClient(GammaEventKind::ControlFailed,
                              wl_resource_get_client(control.resource), output->name);
  zwlr_gamma_control_v1_send_failed(control.resource);
  EndControl(control, true);
}

Control* ControlOf(wl_resource* resource) {
  return static_cast<Control*>(wl_resource_get_user_data(resource));
}

// Runs however the resource ends, by the client's destroy request or by its disconnection, so a
// client that is killed also gives its output back.
void ControlResourceDestroyed(wl_resource* resource) {
  Control* control = ControlOf(resource);
  EndControl(*control, true);
  delete control;
}

void ControlDestroy(wl_client* /*client*/, wl_resource* resource) {
  wl_resource_destroy(resource);
}

// As Debian's wlroots: the table is read from the descriptor's current offset without blocking,
// and anything but exactly 3 x gamma_size words is a protocol error.
void ControlSetGamma(wl_client* client, wl_resource* resource, std::int32_t fd) {
  // The descriptor belongs to this handler from here on; the wrapper closes it on each way out.
  const posix::FileDescriptor table(fd);
  Control* control = ControlOf(resource);
  Output* output = control->output;
  // The client may have sent this before it learned that its control had ended, so it is not
  // treated as an error.
  if (output == nullptr) {
    return;
  }
  // The read below runs on the loop's thread: a blocking one on an empty pipe would stall the
  // whole compositor. Non-blocking, it fails and the control gets failed.
  const int flags = fcntl(table.get(), F_GETFL, 0);
  if (flags == -1 || fcntl(table.get(), F_SETFL, flags | O_NONBLOCK) == -1) {
    SendFailed(*control);
    return;
  }
  // For a gamma size of 256 this is 768 words, or 1536 bytes. The size_t factor keeps the product
  // from being computed in 32 bits.
  std::vector<std::uint16_t> words(std::size_t{3} * output->gammaSize);
  const std::size_t bytes = words.size() * sizeof(std::uint16_t);
  const ssize_t got = read(table.get(), words.data(), bytes);
  if (got < 0) {
    SendFailed(*control);
    return;
  }
  // A client that wrote its table and did not rewind the descriptor ends here with 0 bytes. Unlike
  // failed, which ends just the control, a protocol error costs the client its connection.
  if (static_cast<std::size_t>(got) != bytes) {
    output->state->RecordClient(GammaEventKind::ProtocolError, client, output->name);
    wl_resource_post_error(resource, ZWLR_GAMMA_CONTROL_V1_ERROR_INVALID_GAMMA,
                           "the gamma table has %zd bytes, not %zu", got, bytes);
    return;
  }
  // Checked after the size, so a short table is a protocol error even while tables are refused.
  if (output->refuseTables) {
    SendFailed(*control);
    return;
  }
  GammaEvent event;
  event.kind = GammaEventKind::SetGamma;
  event.output = output->name;
  gid_t gid = 0;
  wl_client_get_credentials(client, &event.pid, &event.uid, &gid);
  if (output->state->keepWords) {
    event.words = std::move(words);
  }
  output->state->Record(std::move(event));
}

const struct zwlr_gamma_control_v1_interface kControlImplementation = {
    .set_gamma = ControlSetGamma,
    .destroy = ControlDestroy,
};

void ManagerGetControl(wl_client* client, wl_resource* manager, std::uint32_t id,
                       wl_resource* outputResource) {
  // Made before the output is checked, because the client's new id needs an object even if that
  // object only gets failed.
  auto* control = new Control;
  control->resource = wl_resource_create(client, &zwlr_gamma_control_v1_interface,
                                         wl_resource_get_version(manager), id);
  if (control->resource == nullptr) {
    delete control;
    wl_client_post_no_memory(client);
    return;
  }
  wl_resource_set_implementation(control->resource, &kControlImplementation, control,
                                 ControlResourceDestroyed);
  auto* output = static_cast<Output*>(wl_resource_get_user_data(outputResource));
  auto* state = static_cast<TestCompositor::State*>(wl_resource_get_user_data(manager));
  // An output that is gone, has no gamma or is held by another control: failed, as wlroots.
  if (output == nullptr || output->gammaSize == 0 || output->control != nullptr) {
    // A removed output has left no name in its resource, so this event's output is empty and
    // EventsOf finds it only without an output filter.
    state->RecordClient(GammaEventKind::ControlFailed, client,
                        output != nullptr ? output->name : std::string());
    zwlr_gamma_control_v1_send_failed(control->resource);
    return;
  }
  // Both links are set together; EndControl relies on the pair.
  control->output = output;
  output->control = control;
  state->RecordClient(GammaEventKind::ControlCreated, client, output->name);
  zwlr_gamma_control_v1_send_gamma_size(control->resource, output->gammaSize);
}

void ManagerDestroy(wl_client* /*client*/, wl_resource* resource) {
  // Controls already handed out are resources of their own and go on without the manager.
  wl_resource_destroy(resource);
}

const struct zwlr_gamma_control_manager_v1_interface kManagerImplementation = {
    .get_gamma_control = ManagerGetControl,
    .destroy = ManagerDestroy,
};

void BindManager(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
  wl_resource* resource =
      wl_resource_create(client, &zwlr_gamma_control_manager_v1_interface,
                         static_cast<int>(std::min<std::uint32_t>(version, 1)), id);
  if (resource == nullptr) {
    wl_client_post_no_memory(client);
    return;
  }
  // No destroy callback: the data is the shared State, which the manager's resource does not own.
  wl_resource_set_implementation(resource, &kManagerImplementation, data, nullptr);
}

void OutputRelease(wl_client* /*client*/, wl_resource* resource) {
  wl_resource_destroy(resource);
}

const struct wl_output_interface kOutputImplementation = {
    .release = OutputRelease,
};

void OutputResourceDestroyed(wl_resource* resource) {
  auto* output = static_cast<Output*>(wl_resource_get_user_data(resource));
  // Null once RemoveOutput has detached the resource. Otherwise it must leave the list, or
  // RemoveOutput would later touch a freed resource.
  if (output != nullptr) {
    std::erase(output->resources, resource);
  }
}

void BindOutput(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
  auto* output = static_cast<Output*>(data);
  // The version in use decides which events may follow: at version 2 the client gets scale and
  // done, but no name.
  const auto used = std::min(version, output->state->outputVersion);
  wl_resource* resource =
      wl_resource_create(client, &wl_output_interface, static_cast<int>(used), id);
  if (resource == nullptr) {
    wl_client_post_no_memory(client);
    return;
  }
  wl_resource_set_implementation(resource, &kOutputImplementation, output, OutputResourceDestroyed);
  output->resources.push_back(resource);
  // Each output reports the same made-up screen, 340 x 190 mm with 1280 x 720 at 60 Hz (the rate
  // is in mHz); only the name differs.
  wl_output_send_geometry(resource, 0, 0, 340, 190, WL_OUTPUT_SUBPIXEL_UNKNOWN, "test",
                          output->name.c_str(), WL_OUTPUT_TRANSFORM_NORMAL);
  wl_output_send_mode(resource, WL_OUTPUT_MODE_CURRENT, 1280, 720, 60000);
  if (used >= WL_OUTPUT_SCALE_SINCE_VERSION) {
    wl_output_send_scale(resource, 1);
  }
  if (used >= WL_OUTPUT_NAME_SINCE_VERSION) {
    wl_output_send_name(resource, output->name.c_str());
  }
  if (used >= WL_OUTPUT_DONE_SINCE_VERSION) {
    // Last, as done tells the client that the output's description is complete.
    wl_output_send_done(resource);
  }
}

void ClientDestroyed(wl_listener* listener, void* data) {
  auto* watch = reinterpret_cast<ClientWatch*>(listener);
  watch->state->RecordClient(GammaEventKind::ClientDisconnected, static_cast<wl_client*>(data));
  // The listener has to leave the client's list before its memory goes.
  wl_list_remove(&watch->destroyed.link);
  delete watch;
}

// Called for each new connection, before any of its requests is handled, so ClientConnected comes
// ahead of the client's other events.
void ClientCreated(wl_listener* listener, void* data) {
  TestCompositor::State* state =
      reinterpret_cast<TestCompositor::State::CreatedWatch*>(listener)->state;
  auto* client = static_cast<wl_client*>(data);
  state->RecordClient(GammaEventKind::ClientConnected, client);
  auto* watch = new ClientWatch;
  watch->state = state;
  watch->destroyed.notify = ClientDestroyed;
  wl_client_add_destroy_listener(client, &watch->destroyed);
}

}  // namespace

TestCompositor::TestCompositor(Options options) {
  std::string pattern = (std::filesystem::temp_directory_path() / "dca-wl.XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  directory_ = pattern;
  // Programs under test may run as another user.
  chmod(directory_.c_str(), 0755);
  // Short: a session file named after the socket must still fit a Unix socket address.
  socketPath_ = directory_ + "/wl";

  state_ = std::make_unique<State>(socketPath_);
  State& s = *state_;
  // The loop's thread already runs, but nothing that reads these options is registered before the
  // task below.
  s.keepWords = options.keepWords;
  s.outputVersion = options.outputVersion;
  s.loop.Run([&] {
    if (options.gammaControl) {
      s.manager = wl_global_create(s.loop.Display(), &zwlr_gamma_control_manager_v1_interface, 1,
                                   &s, BindManager);
    }
    s.clientCreated.state = &s;
    s.clientCreated.listener.notify = ClientCreated;
    wl_display_add_client_created_listener(s.loop.Display(), &s.clientCreated.listener);
  });
}

TestCompositor::~TestCompositor() {
  // The loop goes first, as its socket lies in the directory removed next, and while state_ still
  // exists to take the events of clients being disconnected.
  Stop();
  std::error_code ignored;
  std::filesystem::remove_all(directory_, ignored);
}

void TestCompositor::AddOutput(const std::string& name, std::uint32_t gammaSize) {
  State& s = *state_;
  s.loop.Run([&] {
    auto output = std::make_unique<Output>();
    output->state = &s;
    output->name = name;
    output->gammaSize = gammaSize;
    // The global keeps the raw pointer; moving the unique_ptr into the map afterwards does not
    // move the Output itself.
    output->global = wl_global_create(s.loop.Display(), &wl_output_interface,
                                      static_cast<int>(s.outputVersion), output.get(), BindOutput);
    s.outputs[name] = std::move(output);
    s.RecordOutput(GammaEventKind::OutputAdded, name);
  });
}

void TestCompositor::RemoveOutput(const std::string& name) {
  State& s = *state_;
  s.loop.Run([&] {
    const auto found = s.outputs.find(name);
    // An unknown name changes nothing and records no event.
    if (found == s.outputs.end()) {
      return;
    }
    Output& output = *found->second;
    // As wlroots: the output's control ends without an event, and there is nothing to restore.
    if (output.control != nullptr) {
      EndControl(*output.control, false);
    }
    // Clients keep their wl_output objects after the output has gone. With null user data, a later
    // request for control gets failed and a later release has nothing to unlist.
    for (wl_resource* resource : output.resources) {
      wl_resource_set_user_data(resource, nullptr);
    }
    output.resources.clear();
    // Withdraws the global without destroying it: a bind already on its way still reaches
    // BindOutput, which needs the Output kept in `removed`.
    wl_global_remove(output.global);
    // Moved out before the erase, which would otherwise delete the Output.
    s.removed.push_back(std::move(found->second));
    s.outputs.erase(found);
    s.RecordOutput(GammaEventKind::OutputRemoved, name);
  });
}

void TestCompositor::FailControl(const std::string& name) {
  State& s = *state_;
  s.loop.Run([&] {
    const auto found = s.outputs.find(name);
    // Without a control on the output this does nothing; with one, the events are ControlFailed
    // and then Restore.
    if (found != s.outputs.end() && found->second->control != nullptr) {
      SendFailed(*found->second->control);
    }
  });
}

void TestCompositor::RefuseTables(const std::string& name, bool refuse) {
  State& s = *state_;
  s.loop.Run([&] {
    const auto found = s.outputs.find(name);
    if (found != s.outputs.end()) {
      // Holds until it is changed again. Each refused table also ends its control, so the client
      // has to ask for a new one.
      found->second->refuseTables = refuse;
    }
  });
}

void TestCompositor::Stop() {
  state_->loop.Stop();
}

std::vector<GammaEvent> TestCompositor::Events() const {
  const std::lock_guard<std::mutex> lock(state_->mutex);
  // A copy taken under the lock, so the test can go through it while clients cause more events.
  return state_->events;
}

bool TestCompositor::WaitFor(const std::function<bool(const std::vector<GammaEvent>&)>& done,
                             std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> lock(state_->mutex);
  // `done` is tried at once, so events from before the call count too. It runs with the mutex held
  // and must not call Events(), which would deadlock. The result is its last answer, false when
  // the limit passed first.
  return state_->changed.wait_for(lock, limit, [&] { return done(state_->events); });
}

void PrintTo(const GammaEvent& event, std::ostream* out) {
  // Indexed by the kind's number, so the order has to follow GammaEventKind; at() throws for a
  // kind beyond the table. A full line reads like "SetGamma DP-1 pid 42 uid 1000 768 words".
  static constexpr std::array<const char*, 9> kNames{
      "ClientConnected", "ClientDisconnected", "ControlCreated", "ControlFailed", "SetGamma",
      "Restore",         "ProtocolError",      "OutputAdded",    "OutputRemoved"};
  *out << kNames.at(static_cast<std::size_t>(event.kind));
  if (!event.output.empty()) {
    *out << " " << event.output;
  }
  if (event.pid != 0) {
    *out << " pid " << event.pid << " uid " << event.uid;
  }
  if (!event.words.empty()) {
    *out << " " << event.words.size() << " words";
  }
}

std::string Describe(const std::vector<GammaEvent>& events) {
  std::ostringstream text;
  for (const GammaEvent& event : events) {
    PrintTo(event, &text);
    text << "\n";
  }
  return text.str();
}

std::vector<GammaEvent> EventsOf(const std::vector<GammaEvent>& events, GammaEventKind kind,
                                 const std::string& output) {
  std::vector<GammaEvent> found;
  for (const GammaEvent& event : events) {
    // An empty `output` matches events of any output. The matches keep their order and are copied
    // with their tables.
    if (event.kind == kind && (output.empty() || event.output == output)) {
      found.push_back(event);
    }
  }
  return found;
}

}  // namespace dca::wltest
