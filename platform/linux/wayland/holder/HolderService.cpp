#include "platform/linux/wayland/holder/HolderService.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <systemd/sd-id128.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "platform/linux/posix/FileDescriptor.hpp"
#include "platform/linux/wayland/holder/HolderBus.hpp"

namespace dca::holder {
namespace {

constexpr std::size_t kRampBytes = sizeof(GammaRamp::words);

struct Handlers {
  sd_bus_message_handler_t connect;
  sd_bus_message_handler_t listing;
  sd_bus_message_handler_t capture;
  sd_bus_message_handler_t applyEach;
};

const sd_bus_vtable* Vtable(const Handlers& handlers) {
  const auto [connect, listing, capture, applyEach] = handlers;
  static const std::array<sd_bus_vtable, 7> vtable{
      sd_bus_vtable SD_BUS_VTABLE_START(0),
      sd_bus_vtable SD_BUS_METHOD(kConnectMethod, "", "h", connect, SD_BUS_VTABLE_UNPRIVILEGED),
      sd_bus_vtable SD_BUS_METHOD(kListingMethod, "", "a(tus)", listing,
                                  SD_BUS_VTABLE_UNPRIVILEGED),
      sd_bus_vtable SD_BUS_METHOD(kCaptureMethod, "t", "an", capture, SD_BUS_VTABLE_UNPRIVILEGED),
      sd_bus_vtable SD_BUS_METHOD(kApplyEachMethod, "a(tan)", "ab", applyEach,
                                  SD_BUS_VTABLE_UNPRIVILEGED),
      sd_bus_vtable SD_BUS_SIGNAL(kOutputsChangedSignal, "", 0),
      sd_bus_vtable SD_BUS_VTABLE_END,
  };
  return vtable.data();
}

// Milliseconds until sd-bus's absolute CLOCK_MONOTONIC deadline, rounded up; -1 for none.
int PollTimeout(sd_bus* bus) {
  std::uint64_t deadline = 0;
  if (sd_bus_get_timeout(bus, &deadline) < 0 || deadline == UINT64_MAX) {
    return -1;
  }
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const std::uint64_t nowUsec = static_cast<std::uint64_t>(now.tv_sec) * 1000000U +
                                static_cast<std::uint64_t>(now.tv_nsec) / 1000U;
  if (deadline <= nowUsec) {
    return 0;
  }
  const std::uint64_t ms = (deadline - nowUsec + 999U) / 1000U;
  return ms > static_cast<std::uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(ms);
}

// Answers `call` with the arguments `append` adds.
template <class Append>
int Reply(sd_bus_message* call, const Append& append) {
  sd_bus_message* made = nullptr;
  int result = sd_bus_message_new_method_return(call, &made);
  const systemd::MessagePtr reply(made);
  result = result < 0 ? result : append(reply.get());
  return result < 0 ? result : sd_bus_send(nullptr, reply.get(), nullptr);
}

std::string Sender(sd_bus_message* call) {
  const char* sender = sd_bus_message_get_sender(call);
  return sender != nullptr ? sender : "a private connection";
}

}  // namespace

HolderService::HolderService(sd_bus* bus, ScreenGamma& screen, GammaSizeOf gammaSize,
                             systemd::LogSink& log)
    : bus_(bus), screen_(screen), gammaSize_(std::move(gammaSize)), log_(log) {
  sd_bus_slot* slot = nullptr;
  const int result =
      sd_bus_add_object_vtable(bus_, &slot, kObjectPath, kInterface,
                               Vtable({&Connect, &Listing, &Capture, &ApplyEach}), this);
  if (result < 0) {
    problem_ = "sd_bus_add_object_vtable: " + systemd::ErrnoText(result);
  } else {
    slot_.reset(slot);
  }
}

int HolderService::Connect(sd_bus_message* call, void* self, sd_bus_error* error) {
  auto& service = *static_cast<HolderService*>(self);
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pair) != 0) {
    return sd_bus_error_set_errno(error, errno);
  }
  const posix::FileDescriptor theirs(pair[1]);
  sd_bus* made = nullptr;
  int result = sd_bus_new(&made);
  systemd::BusPtr peer(made);
  if (result < 0) {
    close(pair[0]);
    return result;
  }
  sd_id128_t id{};
  result = sd_bus_set_fd(peer.get(), pair[0], pair[0]);
  if (result < 0) {
    close(pair[0]);
  }
  result = result < 0 ? result : sd_id128_randomize(&id);
  result = result < 0 ? result : sd_bus_set_server(peer.get(), 1, id);
  // The same object, with the same handlers, on the private connection.
  result = result < 0
               ? result
               : sd_bus_add_object_vtable(peer.get(), nullptr, kObjectPath, kInterface,
                                          Vtable({&Connect, &Listing, &Capture, &ApplyEach}), self);
  result = result < 0 ? result : sd_bus_start(peer.get());
  if (result < 0) {
    service.log_.Write(systemd::Priority::Warning, "a private connection for " + Sender(call) +
                                                       ": " + systemd::ErrnoText(result));
    return result;
  }
  service.peers_.push_back(std::move(peer));
  return sd_bus_reply_method_return(call, "h", theirs.get());
}

int HolderService::Listing(sd_bus_message* call, void* self, sd_bus_error* /*error*/) {
  auto& service = *static_cast<HolderService*>(self);
  return Reply(call, [&service](sd_bus_message* reply) {
    int result = sd_bus_message_open_container(reply, 'a', "(tus)");
    for (const OutputInfo& output : service.screen_.Listing()) {
      if (result >= 0) {
        result = sd_bus_message_append(reply, "(tus)", static_cast<std::uint64_t>(output.id),
                                       service.gammaSize_(output.id), output.name.c_str());
      }
    }
    return result < 0 ? result : sd_bus_message_close_container(reply);
  });
}

int HolderService::Capture(sd_bus_message* call, void* self, sd_bus_error* /*error*/) {
  auto& service = *static_cast<HolderService*>(self);
  std::uint64_t id = 0;
  const int result = sd_bus_message_read(call, "t", &id);
  if (result < 0) {
    return result;
  }
  const std::optional<GammaRamp> ramp = service.screen_.Capture(id);
  return Reply(call, [&ramp](sd_bus_message* reply) {
    return ramp ? sd_bus_message_append_array(reply, 'n', ramp->words.data(), kRampBytes)
                : sd_bus_message_append_array(reply, 'n', nullptr, 0);
  });
}

int HolderService::ApplyEach(sd_bus_message* call, void* self, sd_bus_error* error) {
  return static_cast<HolderService*>(self)->ReplyToApplyEach(call, error);
}

int HolderService::ReplyToApplyEach(sd_bus_message* call, sd_bus_error* error) {
  std::vector<OutputId> ids;
  std::vector<GammaRamp> ramps;
  int result = sd_bus_message_enter_container(call, 'a', "(tan)");
  while (result >= 0) {
    result = sd_bus_message_enter_container(call, 'r', "tan");
    if (result <= 0) {
      break;
    }
    std::uint64_t id = 0;
    const void* words = nullptr;
    std::size_t size = 0;
    result = sd_bus_message_read(call, "t", &id);
    if (result >= 0) {
      result = sd_bus_message_read_array(call, 'n', &words, &size);
    }
    if (result >= 0 && size != kRampBytes) {
      const std::string problem = "ApplyEach from " + Sender(call) + ": a ramp of " +
                                  std::to_string(size / 2) + " words for output " +
                                  std::to_string(id) + ", not 768";
      log_.Write(systemd::Priority::Warning, problem);
      return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, problem.c_str());
    }
    if (result >= 0) {
      result = sd_bus_message_exit_container(call);
    }
    if (result >= 0) {
      ids.push_back(id);
      std::memcpy(ramps.emplace_back().words.data(), words, kRampBytes);
    }
  }
  if (result >= 0) {
    result = sd_bus_message_exit_container(call);
  }
  if (result < 0) {
    log_.Write(systemd::Priority::Warning,
               "ApplyEach from " + Sender(call) + ": " + systemd::ErrnoText(result));
    return result;
  }
  std::vector<OutputRamp> entries;
  entries.reserve(ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    entries.push_back(OutputRamp{ids[i], &ramps[i]});
  }
  std::vector<bool> accepted = screen_.ApplyEach(entries);
  accepted.resize(entries.size(), false);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!accepted[i]) {
      log_.Write(systemd::Priority::Warning,
                 "output " + std::to_string(ids[i]) + " refused the ramp from " + Sender(call));
    }
  }
  return Reply(call, [&accepted](sd_bus_message* reply) {
    int appended = sd_bus_message_open_container(reply, 'a', "b");
    for (std::size_t i = 0; i < accepted.size() && appended >= 0; ++i) {
      appended = sd_bus_message_append(reply, "b", accepted[i] ? 1 : 0);
    }
    return appended < 0 ? appended : sd_bus_message_close_container(reply);
  });
}

std::string HolderService::Run(int stopFd) {
  const bool watchScreen = !screen_.Changes().Empty();
  const int busFd = sd_bus_get_fd(bus_);
  std::vector<pollfd> polled;
  for (;;) {
    int processed = 0;
    do {
      processed = sd_bus_process(bus_, nullptr);
    } while (processed > 0);
    if (processed < 0) {
      return "the session bus connection broke: " + systemd::ErrnoText(processed);
    }
    // A private connection ends when its caller goes (or breaks the protocol).
    std::erase_if(peers_, [](const systemd::BusPtr& peer) {
      int result = 0;
      do {
        result = sd_bus_process(peer.get(), nullptr);
      } while (result > 0);
      return result < 0;
    });
    // A call may have brought the compositor's events in; look at them every time.
    if (screen_.TakeChanges()) {
      const int emitted =
          sd_bus_emit_signal(bus_, kObjectPath, kInterface, kOutputsChangedSignal, nullptr);
      if (emitted < 0) {
        log_.Write(systemd::Priority::Warning,
                   "emitting OutputsChanged: " + systemd::ErrnoText(emitted));
      }
    }
    const ChangeSource changes = screen_.Changes();
    if (watchScreen && changes.Empty()) {
      return "the compositor has gone";
    }
    const int events = sd_bus_get_events(bus_);
    if (events < 0) {
      return "the session bus connection broke: " + systemd::ErrnoText(events);
    }
    polled.clear();
    polled.push_back({stopFd, POLLIN, 0});
    polled.push_back({changes.Descriptor(), POLLIN, 0});
    polled.push_back({busFd, static_cast<short>(events), 0});
    int timeout = PollTimeout(bus_);
    for (const systemd::BusPtr& peer : peers_) {
      polled.push_back({sd_bus_get_fd(peer.get()),
                        static_cast<short>(std::max(sd_bus_get_events(peer.get()), 0)), 0});
      const int peerTimeout = PollTimeout(peer.get());
      timeout = timeout < 0       ? peerTimeout
                : peerTimeout < 0 ? timeout
                                  : std::min(timeout, peerTimeout);
    }
    if (poll(polled.data(), polled.size(), timeout) < 0 && errno != EINTR) {
      return "poll: " + std::string(std::strerror(errno));
    }
    if (polled[0].revents != 0) {
      return "told to stop";
    }
  }
}

}  // namespace dca::holder
