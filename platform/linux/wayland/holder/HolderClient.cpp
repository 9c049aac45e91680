#include "platform/linux/wayland/holder/HolderClient.hpp"

#include <fcntl.h>
#include <sys/eventfd.h>

#include <cstring>

#include "platform/linux/wayland/holder/HolderBus.hpp"

namespace dca::holder {
namespace {

// Long enough for a compositor that is busy; a hung holder must not hang the window for ever.
constexpr std::uint64_t kAnswerTimeoutUsec = 5'000'000;
constexpr std::size_t kRampBytes = sizeof(GammaRamp::words);

// Makes the number `fd` stand for a new event counter: readable (`readable`) or never.
void ReplaceWithCounter(posix::FileDescriptor& fd, bool readable) {
  const posix::FileDescriptor counter(eventfd(readable ? 1 : 0, EFD_CLOEXEC));
  if (!counter || !fd || dup3(counter.get(), fd.get(), O_CLOEXEC) < 0) {
    fd.reset();
  }
}

// Calls `method` on the holder's private connection with the arguments `append` adds; the
// reply, or null.
template <class Append>
systemd::MessagePtr Call(sd_bus* bus, const char* method, const Append& append) {
  sd_bus_message* made = nullptr;
  if (sd_bus_message_new_method_call(bus, &made, nullptr, kObjectPath, kInterface, method) < 0) {
    return nullptr;
  }
  const systemd::MessagePtr call(made);
  if (append(call.get()) < 0) {
    return nullptr;
  }
  systemd::BusError error;
  sd_bus_message* reply = nullptr;
  if (sd_bus_call(bus, call.get(), kAnswerTimeoutUsec, error.get(), &reply) < 0) {
    return nullptr;
  }
  return systemd::MessagePtr(reply);
}

}  // namespace

HolderScreenGamma::HolderScreenGamma(systemd::BusPtr bus, std::string owner)
    : bus_(std::move(bus)), owner_(std::move(owner)) {}

HolderScreenGamma::~HolderScreenGamma() = default;

std::expected<std::unique_ptr<HolderScreenGamma>, std::string> HolderScreenGamma::Connect(
    systemd::BusPtr bus, const std::string& name, const std::string& owner, bool watched) {
  // A holder answers once it holds the controls; one that took the name and then failed to take
  // them ends without an answer. Its answer is a private connection for the calls.
  systemd::BusError error;
  sd_bus_message* reply = nullptr;
  const int answered = sd_bus_call_method(bus.get(), owner.c_str(), kObjectPath, kInterface,
                                          kConnectMethod, error.get(), &reply, "");
  const systemd::MessagePtr connectReply(reply);
  if (answered < 0) {
    return std::unexpected("the holder " + name + " did not answer (" + error.Text(answered) +
                           "); journalctl --user says why");
  }
  int given = -1;
  int result = sd_bus_message_read(connectReply.get(), "h", &given);
  posix::FileDescriptor fd(result < 0 ? -1 : fcntl(given, F_DUPFD_CLOEXEC, 3));
  sd_bus* made = nullptr;
  result = fd ? sd_bus_new(&made) : -EBADF;
  systemd::BusPtr peer(made);
  result = result < 0 ? result : sd_bus_set_fd(peer.get(), fd.get(), fd.get());
  if (result >= 0) {
    static_cast<void>(fd.release());  // the connection owns it now
    result = sd_bus_start(peer.get());
  }
  if (result < 0) {
    return std::unexpected("a private connection to the holder " + name + ": " +
                           systemd::ErrnoText(result));
  }
  std::unique_ptr<HolderScreenGamma> screen(new HolderScreenGamma(std::move(peer), owner));
  if (!watched) {
    return screen;
  }
  // The bus connection makes no calls from here on: it only hears the news.
  screen->watch_ = std::move(bus);
  sd_bus_slot* slot = nullptr;
  result = sd_bus_match_signal(screen->watch_.get(), &slot, owner.c_str(), kObjectPath, kInterface,
                               kOutputsChangedSignal, &OnOutputsChanged, screen.get());
  screen->changedMatch_.reset(slot);
  if (result < 0) {
    return std::unexpected("matching " + std::string(kOutputsChangedSignal) + ": " +
                           systemd::ErrnoText(result));
  }
  const std::string rule =
      "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
      "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='" +
      name + "'";
  slot = nullptr;
  result =
      sd_bus_add_match(screen->watch_.get(), &slot, rule.c_str(), &OnOwnerChanged, screen.get());
  screen->ownerMatch_.reset(slot);
  if (result < 0) {
    return std::unexpected("matching NameOwnerChanged: " + systemd::ErrnoText(result));
  }
  screen->watchFd_.reset(fcntl(sd_bus_get_fd(screen->watch_.get()), F_DUPFD_CLOEXEC, 3));
  if (!screen->watchFd_) {
    return std::unexpected("duplicating the bus descriptor: " + std::string(std::strerror(errno)));
  }
  // A holder that ended before the match was in place sent its news to nobody.
  const std::expected<std::string, std::string> now =
      systemd::NameOwner(screen->watch_.get(), name.c_str());
  // News read off the socket meanwhile is older than the screen's first Outputs().
  int processed = 0;
  do {
    processed = sd_bus_process(screen->watch_.get(), nullptr);
  } while (processed > 0);
  screen->changed_ = false;
  if (!now || *now != owner || processed < 0 || screen->lostByNews_) {
    screen->Lose();
  }
  return screen;
}

void HolderScreenGamma::Lose() {
  if (lost_) {
    return;
  }
  lost_ = true;
  changed_ = true;
  changedMatch_.reset();
  ownerMatch_.reset();
  watch_.reset();
  ReplaceWithCounter(watchFd_, true);
}

int HolderScreenGamma::OnOutputsChanged(sd_bus_message* /*signal*/, void* self,
                                        sd_bus_error* /*error*/) {
  static_cast<HolderScreenGamma*>(self)->changed_ = true;
  return 0;
}

int HolderScreenGamma::OnOwnerChanged(sd_bus_message* signal, void* self, sd_bus_error* /*error*/) {
  auto& screen = *static_cast<HolderScreenGamma*>(self);
  const char* name = nullptr;
  const char* oldOwner = nullptr;
  const char* newOwner = nullptr;
  if (sd_bus_message_read(signal, "sss", &name, &oldOwner, &newOwner) >= 0 &&
      screen.owner_ == oldOwner) {
    screen.lostByNews_ = true;
  }
  return 0;
}

std::vector<OutputId> HolderScreenGamma::Outputs() {
  std::vector<OutputId> outputs;
  for (const OutputInfo& output : Listing()) {
    outputs.push_back(output.id);
  }
  return outputs;
}

std::vector<OutputInfo> HolderScreenGamma::Listing() {
  if (lost_) {
    return {};
  }
  const systemd::MessagePtr reply =
      Call(bus_.get(), kListingMethod, [](sd_bus_message*) { return 0; });
  std::vector<OutputInfo> listing;
  int result = reply ? sd_bus_message_enter_container(reply.get(), 'a', "(tus)") : -1;
  while (result > 0) {
    std::uint64_t id = 0;
    std::uint32_t gammaSize = 0;
    const char* name = nullptr;
    result = sd_bus_message_read(reply.get(), "(tus)", &id, &gammaSize, &name);
    if (result > 0) {
      listing.push_back(OutputInfo{id, name, listing.empty(), gammaSize});
    }
  }
  if (result < 0) {
    Lose();
    return {};
  }
  return listing;
}

std::optional<GammaRamp> HolderScreenGamma::Capture(OutputId output) {
  if (lost_) {
    return std::nullopt;
  }
  const systemd::MessagePtr reply =
      Call(bus_.get(), kCaptureMethod, [output](sd_bus_message* call) {
        return sd_bus_message_append(call, "t", static_cast<std::uint64_t>(output));
      });
  const void* words = nullptr;
  std::size_t size = 0;
  if (!reply || sd_bus_message_read_array(reply.get(), 'n', &words, &size) < 0 ||
      (size != 0 && size != kRampBytes)) {
    Lose();
    return std::nullopt;
  }
  if (size == 0) {
    return std::nullopt;
  }
  GammaRamp ramp;
  std::memcpy(ramp.words.data(), words, kRampBytes);
  return ramp;
}

std::vector<bool> HolderScreenGamma::ApplyEach(std::span<const OutputRamp> ramps) {
  std::vector<bool> accepted(ramps.size(), false);
  std::vector<std::size_t> places;
  for (std::size_t i = 0; i < ramps.size(); ++i) {
    if (ramps[i].ramp != nullptr) {
      places.push_back(i);
    }
  }
  if (lost_ || places.empty()) {
    return accepted;
  }
  const systemd::MessagePtr reply = Call(bus_.get(), kApplyEachMethod, [&](sd_bus_message* call) {
    int result = sd_bus_message_open_container(call, 'a', "(tan)");
    for (const std::size_t i : places) {
      if (result >= 0) {
        result = sd_bus_message_open_container(call, 'r', "tan");
      }
      if (result >= 0) {
        result = sd_bus_message_append(call, "t", static_cast<std::uint64_t>(ramps[i].output));
      }
      if (result >= 0) {
        result = sd_bus_message_append_array(call, 'n', ramps[i].ramp->words.data(), kRampBytes);
      }
      if (result >= 0) {
        result = sd_bus_message_close_container(call);
      }
    }
    return result < 0 ? result : sd_bus_message_close_container(call);
  });
  const void* results = nullptr;
  std::size_t size = 0;
  // The answer must have one result per ramp sent.
  if (!reply || sd_bus_message_read_array(reply.get(), 'b', &results, &size) < 0 ||
      size != places.size() * sizeof(int)) {
    Lose();
    return accepted;
  }
  const auto* taken = static_cast<const int*>(results);
  for (std::size_t k = 0; k < places.size(); ++k) {
    accepted[places[k]] = taken[k] != 0;
  }
  return accepted;
}

ChangeSource HolderScreenGamma::Changes() const {
  return watchFd_ ? ChangeSource(watchFd_.get()) : ChangeSource();
}

bool HolderScreenGamma::TakeChanges() {
  if (watch_ != nullptr) {
    int processed = 0;
    do {
      processed = sd_bus_process(watch_.get(), nullptr);
    } while (processed > 0);
    if (processed < 0 || lostByNews_) {
      Lose();  // the bus or the holder has gone
    }
  }
  if (lost_ && watchFd_) {
    ReplaceWithCounter(watchFd_, false);
  }
  return std::exchange(changed_, false);
}

}  // namespace dca::holder
