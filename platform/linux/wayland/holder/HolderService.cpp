/*
 * Serves a ScreenGamma to other processes as an object on the session bus. Register ties three
 * static handlers to one service, and Run then drives everything from a single loop: dispatch bus
 * messages, announce output changes, wait on the bus and the screen together. Handlers run inside
 * that loop, so a call that waits for the compositor holds up the others. An output's failure
 * travels as a what and a why in an ordinary reply, while a call that cannot be read gets a bus
 * error.
 */
#include "platform/linux/wayland/holder/HolderService.hpp"

#include <poll.h>
#include <time.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/linux/wayland/holder/HolderBus.hpp"

namespace dca::holder {
namespace {

// Carries the handlers from Register into Vtable, in the order in which Vtable unpacks them.
struct Handlers {
  sd_bus_message_handler_t listing;
  sd_bus_message_handler_t capture;
  sd_bus_message_handler_t applyEach;
};

const sd_bus_vtable* Vtable(const Handlers& handlers) {
  const auto [listing, capture, applyEach] = handlers;
  // sd-bus keeps using this table after registration, so it must be static. It is filled on the
  // first call, and handlers passed by a later call would be ignored. The signatures must match
  // what the handlers read and append, and what the client expects.
  static const std::array<sd_bus_vtable, 6> vtable{
      sd_bus_vtable SD_BUS_VTABLE_START(0),
      sd_bus_vtable SD_BUS_METHOD(kListingMethod, "", "a(su)", listing, SD_BUS_VTABLE_UNPRIVILEGED),
      sd_bus_vtable SD_BUS_METHOD(kCaptureMethod, "s", "ssan", capture, SD_BUS_VTABLE_UNPRIVILEGED),
      sd_bus_vtable SD_BUS_METHOD(kApplyEachMethod, "a(san)", "a(ss)", applyEach,
                                  SD_BUS_VTABLE_UNPRIVILEGED),
      sd_bus_vtable SD_BUS_SIGNAL(kOutputsChangedSignal, "", 0),
      sd_bus_vtable SD_BUS_VTABLE_END,
  };
  return vtable.data();
}

// Milliseconds until sd-bus's absolute CLOCK_MONOTONIC deadline, rounded up; -1 for none.
int PollTimeout(sd_bus* bus) {
  std::uint64_t deadline = 0;
  // UINT64_MAX is how sd-bus says that it has no deadline; poll then waits for a descriptor alone.
  if (sd_bus_get_timeout(bus, &deadline) < 0 || deadline == UINT64_MAX) {
    return -1;
  }
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const std::uint64_t nowUsec = static_cast<std::uint64_t>(now.tv_sec) * 1000000U +
                                static_cast<std::uint64_t>(now.tv_nsec) / 1000U;
  // A deadline already past means no waiting. The test also keeps the unsigned subtraction below
  // from wrapping round to a huge wait.
  if (deadline <= nowUsec) {
    return 0;
  }
  // With 1500 microseconds left this gives (1500 + 999) / 1000 = 2 ms. Rounding down to 1 ms would
  // wake the loop before the deadline, with nothing to do yet.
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
  // With a null bus, sd-bus sends on the connection the message belongs to. A negative result goes
  // back through the handler to sd-bus, which answers the caller with an error.
  return result < 0 ? result : sd_bus_send(nullptr, reply.get(), nullptr);
}

std::string Sender(sd_bus_message* call) {
  const char* sender = sd_bus_message_get_sender(call);
  return sender != nullptr ? sender : "an unnamed caller";
}

// An answer as the interface sends it, a what and a why (`types` "ss" or "(ss)"): both empty
// where the call did what it was asked.
int AppendAnswer(sd_bus_message* reply, const char* types, const Applied& answer) {
  static const Error kNone;
  // An Error whose two texts are both empty would reach the client as success, so a screen must
  // put something in at least one of them.
  const Error& failed = answer ? kNone : answer.error();
  return sd_bus_message_append(reply, types, failed.what.c_str(), failed.why.c_str());
}

// What ApplyEach asks for: the names and their ramps, kept until the answer.
struct AskedRamps {
  // Both vectors grow together: names[i] is the output for ramps[i].
  std::vector<std::string> names;
  std::vector<GammaRamp> ramps;
};

// Reads one (san) entry of ApplyEach into `asked`; > 0 when one was read, 0 at the end, an
// error below, or the refusal of a ramp that is not 768 words.
std::expected<int, Error> ReadRampEntry(sd_bus_message* call, AskedRamps& asked) {
  int result = sd_bus_message_enter_container(call, 'r', "san");
  // 0 is the end of the array and goes back unchanged, which ends the loop in ReadRamps.
  if (result <= 0) {
    return result;
  }
  const char* name = nullptr;
  const void* words = nullptr;
  std::size_t size = 0;
  result = sd_bus_message_read(call, "s", &name);
  result = result < 0 ? result : sd_bus_message_read_array(call, 'n', &words, &size);
  // Checked before the copy below, which takes a fixed kRampBytes from `words`. The message counts
  // words of 2 bytes, so an array of 512 bytes is reported as 256 words.
  if (result >= 0 && size != kRampBytes) {
    return std::unexpected(
        Error{"ApplyEach from " + Sender(call),
              "a ramp of " + std::to_string(size / 2) + " words for output " + name + ", not 768"});
  }
  // The struct must be left before the next entry can be entered.
  result = result < 0 ? result : sd_bus_message_exit_container(call);
  if (result >= 0) {
    // Stored only after the whole entry was read, so a failure does not leave a name without its
    // ramp.
    asked.names.emplace_back(name);
    std::memcpy(asked.ramps.emplace_back().words.data(), words, kRampBytes);
  }
  return result < 0 ? result : 1;
}

// Reads the whole call before anything is applied: one bad entry refuses all of them, and no
// output is changed.
std::expected<AskedRamps, Error> ReadRamps(sd_bus_message* call) {
  AskedRamps asked;
  int result = sd_bus_message_enter_container(call, 'a', "(san)");
  while (result > 0) {
    const std::expected<int, Error> entry = ReadRampEntry(call, asked);
    if (!entry) {
      return std::unexpected(entry.error());
    }
    result = *entry;
  }
  result = result < 0 ? result : sd_bus_message_exit_container(call);
  if (result < 0) {
    return std::unexpected(Error{"ApplyEach from " + Sender(call), systemd::ErrnoText(result)});
  }
  return asked;
}

}  // namespace

// The bus and the screen stay the caller's and must outlive the service.
HolderService::HolderService(sd_bus* bus, ScreenGamma& screen, Log& log)
    : bus_(bus), screen_(screen), log_(log) {}

HolderService::~HolderService() = default;

std::expected<std::unique_ptr<HolderService>, Error> HolderService::Register(Log& log, sd_bus* bus,
                                                                             ScreenGamma& screen) {
  // The service's address becomes the handlers' `self`. Returning the unique_ptr moves only the
  // pointer, so that address stays valid.
  std::unique_ptr<HolderService> service(new HolderService(bus, screen, log));
  sd_bus_slot* slot = nullptr;
  const int result = sd_bus_add_object_vtable(
      bus, &slot, kObjectPath, kInterface, Vtable({&Listing, &Capture, &ApplyEach}), service.get());
  if (result < 0) {
    return std::unexpected(Error{"sd_bus_add_object_vtable", systemd::ErrnoText(result)});
  }
  // The registration lasts as long as the slot, so the service holds it and no handler is called
  // for a service that has gone.
  service->slot_.reset(slot);
  return service;
}

int HolderService::Listing(sd_bus_message* call, void* self, sd_bus_error* /*error*/) {
  auto& service = *static_cast<HolderService*>(self);
  return Reply(call, [&service](sd_bus_message* reply) {
    int result = sd_bus_message_open_container(reply, 'a', "(su)");
    for (const OutputInfo& output : service.screen_.Listing()) {
      if (result >= 0) {
        // The arguments are variadic, so the size must be exactly the 32 bits that "u" reads. The
        // screen's order is kept, since the client takes the first entry as the primary.
        result = sd_bus_message_append(reply, "(su)", output.name.c_str(),
                                       static_cast<std::uint32_t>(output.gammaSize));
      }
    }
    return result < 0 ? result : sd_bus_message_close_container(reply);
  });
}

int HolderService::Capture(sd_bus_message* call, void* self, sd_bus_error* /*error*/) {
  auto& service = *static_cast<HolderService*>(self);
  const char* name = nullptr;
  const int result = sd_bus_message_read(call, "s", &name);
  if (result < 0) {
    return result;
  }
  const std::expected<GammaRamp, Error> ramp = service.screen_.Capture(name);
  return Reply(call, [&ramp](sd_bus_message* reply) {
    // A screen that has no ramp to give still gets a regular reply, with an empty array after the
    // two texts. A bus error instead would make the client give the whole holder up.
    const Applied answer = ramp ? Applied() : Applied(std::unexpected(ramp.error()));
    const int appended = AppendAnswer(reply, "ss", answer);
    return appended < 0
               ? appended
               : sd_bus_message_append_array(reply, 'n', ramp ? ramp->words.data() : nullptr,
                                             ramp ? kRampBytes : 0);
  });
}

int HolderService::ApplyEach(sd_bus_message* call, void* self, sd_bus_error* error) {
  return static_cast<HolderService*>(self)->ReplyToApplyEach(call, error);
}

int HolderService::ReplyToApplyEach(sd_bus_message* call, sd_bus_error* error) {
  const std::expected<AskedRamps, Error> asked = ReadRamps(call);
  if (!asked) {
    log_.Write(asked.error().Text());
    // The value returned is the negative errno for the error just set, which tells sd-bus to send
    // it as the reply.
    return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, asked.error().Text().c_str());
  }
  std::vector<OutputRamp> entries;
  entries.reserve(asked->names.size());
  for (std::size_t i = 0; i < asked->names.size(); ++i) {
    // Each entry points into `asked`, which therefore must stay alive and unchanged until the
    // screen has answered.
    entries.push_back(OutputRamp{asked->names[i], &asked->ramps[i]});
  }
  std::vector<Applied> answers = screen_.ApplyEach(entries);
  // The client matches answers to ramps by position and refuses a reply that is too short. If the
  // screen answers 2 of 3 entries, the third is filled with this error; surplus answers are cut
  // off.
  answers.resize(entries.size(), std::unexpected(Error{"ApplyEach", "the screen gave no answer"}));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!answers[i]) {
      log_.Write(asked->names[i] + " refused the ramp from " + Sender(call) + ": " +
                 answers[i].error().Text());
    }
  }
  return Reply(call, [&answers](sd_bus_message* reply) {
    int appended = sd_bus_message_open_container(reply, 'a', "(ss)");
    for (const Applied& answer : answers) {
      appended = appended < 0 ? appended : AppendAnswer(reply, "(ss)", answer);
    }
    return appended < 0 ? appended : sd_bus_message_close_container(reply);
  });
}

std::expected<void, Error> HolderService::ProcessBus() {
  // The method handlers are run from here, on the thread that called Run.
  if (const int processed = systemd::ProcessPending(bus_); processed < 0) {
    return std::unexpected(Error{"the session bus connection", systemd::ErrnoText(processed)});
  }
  return {};
}

void HolderService::TellChanges() {
  // A call may have brought the compositor's news in; look at them every time.
  if (screen_.TakeChanges()) {
    const int emitted =
        sd_bus_emit_signal(bus_, kObjectPath, kInterface, kOutputsChangedSignal, nullptr);
    // A signal that could not be sent is only logged; a connection that is really broken shows up
    // in the next ProcessBus and ends Run there.
    if (emitted < 0) {
      log_.Write("emitting " + std::string(kOutputsChangedSignal) + ": " +
                 systemd::ErrnoText(emitted));
    }
  }
}

std::expected<void, Error> HolderService::WaitForWork(const ChangeSource& changes) {
  // Asked anew before each poll, because the events change with sd-bus's state: unsent output adds
  // POLLOUT.
  const int events = sd_bus_get_events(bus_);
  if (events < 0) {
    return std::unexpected(Error{"the session bus connection", systemd::ErrnoText(events)});
  }
  std::array<pollfd, 2> polled{
      {{changes.Descriptor(), POLLIN, 0}, {sd_bus_get_fd(bus_), static_cast<short>(events), 0}}};
  // An interrupted poll counts as a normal wake-up, like a timeout. Which descriptor was ready is
  // not looked at, since the next turn of Run checks both the bus and the screen anyway.
  if (poll(polled.data(), polled.size(), PollTimeout(bus_)) < 0 && errno != EINTR) {
    return std::unexpected(Error{"poll", std::strerror(errno)});
  }
  return {};
}

Error HolderService::Run() {
  // Remembered from the start, so that a screen which never had a change source is not mistaken
  // for one whose compositor has gone.
  const bool watchScreen = !screen_.Changes().Empty();
  for (;;) {
    if (const auto processed = ProcessBus(); !processed) {
      return processed.error();
    }
    TellChanges();
    // Fetched after TellChanges, whose look at the screen may be what discovers the compositor's
    // end. An older copy could send the loop into poll with a descriptor that is no longer in use.
    const ChangeSource changes = screen_.Changes();
    if (watchScreen && changes.Empty()) {
      return Error{"the compositor", "it has gone"};
    }
    if (const auto waited = WaitForWork(changes); !waited) {
      return waited.error();
    }
  }
}

}  // namespace dca::holder
