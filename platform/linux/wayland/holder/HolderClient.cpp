/*
 * Stands in for the screen by asking another process over the session bus. Listing, Capture and
 * ApplyEach go through Call, which builds a message, waits for the reply and turns a failure into
 * an Error. Connect wants one answer before it hands the screen out, then subscribes to signals if
 * asked to. A failed call or a malformed reply ends in Lose, which sets lost_ and lostWhy_ for
 * good; later requests are answered from these without using the bus. Signal handlers run from
 * ProcessNews, and the owner learns of their news through TakeChanges.
 */
#include "platform/linux/wayland/holder/HolderClient.hpp"

#include <cstring>
#include <utility>

#include "platform/linux/wayland/holder/HolderBus.hpp"

namespace dca::holder {
namespace {

// Long enough for a compositor that is busy; a hung holder must not hang the window for ever.
constexpr std::uint64_t kAnswerTimeoutUsec = 5'000'000;

// Calls `method` on the holder `owner` with the arguments `append` adds; the reply, or what
// failed.
template <class Append>
std::expected<systemd::MessagePtr, Error> Call(sd_bus* bus, const std::string& owner,
                                               const char* method, const Append& append) {
  const std::string what = "the gamma holder's " + std::string(method);
  sd_bus_message* made = nullptr;
  int result =
      sd_bus_message_new_method_call(bus, &made, owner.c_str(), kObjectPath, kInterface, method);
  // Owned from here on, so every return below releases it. After a failed creation `made` is still
  // null, and the negative result keeps `append` from being called with it.
  const systemd::MessagePtr call(made);
  result = result < 0 ? result : append(call.get());
  if (result < 0) {
    return std::unexpected(Error{what, systemd::ErrnoText(result)});
  }
  systemd::BusError error;
  sd_bus_message* reply = nullptr;
  // Blocks for at most 5,000,000 microseconds, which is 5 seconds. sd-bus queues signals that
  // arrive meanwhile instead of dispatching them, so no handler changes the screen in the middle
  // of a call; ProcessNews gets to them later.
  result = sd_bus_call(bus, call.get(), kAnswerTimeoutUsec, error.get(), &reply);
  systemd::MessagePtr answer(reply);
  if (result < 0) {
    return std::unexpected(Error{what, error.Text(result)});
  }
  return answer;
}

// Serves as `append` for a method without arguments: 0 is no error, so Call goes on to send the
// empty message.
int NoArguments(sd_bus_message* /*call*/) {
  return 0;
}

// One (what, why) pair as the holder sends an answer: nothing when both are empty.
Applied ReadAnswer(const char* what, const char* why) {
  // One non-empty text is enough for a failure, so an error that has a what but no why is not
  // taken for success.
  if (*what == '\0' && *why == '\0') {
    return {};
  }
  return std::unexpected(Error{what, why});
}

// A negative `result` is an sd-bus error and is shown as its errno text. Zero or more means that
// the reply could be read but had the wrong form, such as too few answers.
Error Unreadable(const char* method, int result) {
  return Error{"the gamma holder's answer to " + std::string(method),
               result < 0 ? systemd::ErrnoText(result) : "not as the interface says"};
}

// The holder's answers to ApplyEach, one per ramp sent.
std::expected<std::vector<Applied>, Error> ReadAnswers(sd_bus_message* reply, std::size_t count) {
  std::vector<Applied> answers;
  int result = sd_bus_message_enter_container(reply, 'a', "(ss)");
  // A read gives 0 at the end of the array. With 3 ramps sent and 2 answers in the reply, the
  // third read gives 0, the loop ends with 2 answers, and the count check below refuses the reply.
  while (result > 0 && answers.size() < count) {
    const char* what = nullptr;
    const char* why = nullptr;
    result = sd_bus_message_read(reply, "(ss)", &what, &why);
    if (result > 0) {
      answers.push_back(ReadAnswer(what, why));
    }
  }
  if (result < 0 || answers.size() != count) {
    return std::unexpected(Unreadable(kApplyEachMethod, result));
  }
  return answers;
}

int AppendRamps(sd_bus_message* call, std::span<const OutputRamp> ramps,
                const std::vector<std::size_t>& sent) {
  // Once a step fails, its negative result passes through all the later ones untouched, so the
  // first error is the one returned. Each entry is a struct, opened and closed inside the array.
  int result = sd_bus_message_open_container(call, 'a', "(san)");
  for (const std::size_t i : sent) {
    result = result < 0 ? result : sd_bus_message_open_container(call, 'r', "san");
    result =
        result < 0 ? result : sd_bus_message_append(call, "s", std::string(ramps[i].name).c_str());
    // The size is in bytes, not words: 768 words of 2 bytes make 1536.
    result = result < 0
                 ? result
                 : sd_bus_message_append_array(call, 'n', ramps[i].ramp->words.data(), kRampBytes);
    result = result < 0 ? result : sd_bus_message_close_container(call);
  }
  return result < 0 ? result : sd_bus_message_close_container(call);
}

}  // namespace

// Watch hands `this` to sd-bus for the signal handlers, so the object must keep its address from
// then on; Connect creates it on the heap and passes only the pointer around.
HolderScreenGamma::HolderScreenGamma(systemd::BusPtr bus, std::string name, std::string owner,
                                     Log& log)
    : bus_(std::move(bus)), name_(std::move(name)), owner_(std::move(owner)), log_(log) {}

HolderScreenGamma::~HolderScreenGamma() = default;

std::expected<std::unique_ptr<HolderScreenGamma>, Error> HolderScreenGamma::Connect(
    Log& log, systemd::BusPtr bus, const std::string& name, const std::string& owner,
    ChangeWatch watch) {
  std::unique_ptr<HolderScreenGamma> screen(
      new HolderScreenGamma(std::move(bus), name, owner, log));
  // Greeting comes first because a holder may own its name before it has its controls; the matches
  // are worth setting up only for one that has answered.
  if (const auto greeted = screen->Greet(); !greeted) {
    return std::unexpected(greeted.error());
  }
  if (watch == ChangeWatch::Unwatched) {
    return screen;
  }
  if (const auto watching = screen->Watch(); !watching) {
    return std::unexpected(watching.error());
  }
  return screen;
}

std::expected<void, Error> HolderScreenGamma::Greet() {
  // A holder answers once it holds the controls; one that took the name and then failed to take
  // them ends without an answer.
  const auto answered = Call(bus_.get(), owner_, kListingMethod, &NoArguments);
  if (!answered) {
    return std::unexpected(Error{"the gamma holder " + name_ + " did not answer",
                                 answered.error().why + "; journalctl --user says why"});
  }
  return {};
}

std::expected<void, Error> HolderScreenGamma::Watch() {
  watched_ = true;
  sd_bus_slot* slot = nullptr;
  const int matched =
      sd_bus_match_signal(bus_.get(), &slot, owner_.c_str(), kObjectPath, kInterface,
                          kOutputsChangedSignal, &OnOutputsChanged, this);
  changedMatch_.reset(slot);
  if (matched < 0) {
    return std::unexpected(
        Error{"matching " + std::string(kOutputsChangedSignal), systemd::ErrnoText(matched)});
  }
  std::expected<systemd::SlotPtr, Error> ownerMatch =
      systemd::MatchOwnerChanges(bus_.get(), name_, &OnOwnerChanged, this);
  if (!ownerMatch) {
    return std::unexpected(ownerMatch.error());
  }
  ownerMatch_ = std::move(*ownerMatch);
  // A holder that ended before the match was in place sent its news to nobody.
  const std::expected<std::string, Error> now = systemd::NameOwner(bus_.get(), name_.c_str());
  // News read meanwhile is older than the screen's first Listing().
  const bool processed = ProcessNews();
  changed_ = false;
  // A holder found gone here does not make Watch fail. Connect still returns the screen, already
  // lost: its listing is empty and its other answers carry the reason.
  if (!now) {
    Lose(now.error());
  } else if (*now != owner_) {
    Lose(Error{"the gamma holder " + name_, "it ended (journalctl --user says why)"});
  } else if (!processed) {
    Lose(Error{"the session bus", "the connection broke"});
  }
  return {};
}

bool HolderScreenGamma::ProcessNews() {
  const bool broken = systemd::ProcessPending(bus_.get()) < 0;
  // Once set, this stays set: Changes stops giving out the descriptor and TakeChanges stops
  // reading from the connection.
  busBroken_ = busBroken_ || broken;
  return !broken;
}

void HolderScreenGamma::Lose(Error why) {
  // The first reason is kept; a later failure is usually a consequence of it and would hide the
  // cause.
  if (lost_) {
    return;
  }
  log_.Write("giving the gamma holder up: " + why.Text());
  lost_ = true;
  lostWhy_ = std::move(why);
  changed_ = true;
  // The connection stays: its descriptor, which a window may watch, stays open and quiet.
  changedMatch_.reset();
  ownerMatch_.reset();
}

int HolderScreenGamma::OnOutputsChanged(sd_bus_message* /*signal*/, void* self,
                                        sd_bus_error* /*error*/) {
  // Only a flag is set here; no call is made from inside the dispatch. Several signals before the
  // next TakeChanges count as one change.
  static_cast<HolderScreenGamma*>(self)->changed_ = true;
  return 0;
}

int HolderScreenGamma::OnOwnerChanged(sd_bus_message* signal, void* self, sd_bus_error* /*error*/) {
  auto& screen = *static_cast<HolderScreenGamma*>(self);
  const char* name = nullptr;
  const char* oldOwner = nullptr;
  const char* newOwner = nullptr;
  // The old owner is compared, not the new one. If owner_ is ":1.42", a change from ":1.42" to
  // nobody loses the screen, while a later one from nobody to ":1.57" is ignored: a new holder
  // needs a new Connect.
  if (sd_bus_message_read(signal, "sss", &name, &oldOwner, &newOwner) >= 0 &&
      screen.owner_ == oldOwner) {
    screen.Lose(Error{"the gamma holder " + screen.name_, "it ended"});
  }
  return 0;
}

std::vector<OutputInfo> HolderScreenGamma::Listing() {
  if (lost_) {
    return {};
  }
  const auto reply = Call(bus_.get(), owner_, kListingMethod, &NoArguments);
  if (!reply) {
    Lose(reply.error());
    return {};
  }
  std::vector<OutputInfo> listing;
  int result = sd_bus_message_enter_container(reply->get(), 'a', "(su)");
  while (result > 0) {
    const char* name = nullptr;
    std::uint32_t gammaSize = 0;
    result = sd_bus_message_read(reply->get(), "(su)", &name, &gammaSize);
    if (result > 0) {
      // The interface sends the primary output first, so the entry that finds the list still empty
      // is marked as primary.
      listing.push_back(
          OutputInfo{.name = name, .primary = listing.empty(), .gammaSize = gammaSize});
    }
  }
  if (result < 0) {
    // An error halfway drops the entries already read as well, so a caller does not get a partial
    // list. An array that is merely empty is a valid answer and keeps the holder.
    Lose(Unreadable(kListingMethod, result));
    return {};
  }
  return listing;
}

std::expected<GammaRamp, Error> HolderScreenGamma::Capture(std::string_view name) {
  if (lost_) {
    return std::unexpected(lostWhy_);
  }
  const auto reply =
      Call(bus_.get(), owner_, kCaptureMethod, [name = std::string(name)](sd_bus_message* call) {
        return sd_bus_message_append(call, "s", name.c_str());
      });
  if (!reply) {
    Lose(reply.error());
    return std::unexpected(lostWhy_);
  }
  const char* what = nullptr;
  const char* why = nullptr;
  const void* words = nullptr;
  std::size_t size = 0;
  int result = sd_bus_message_read(reply->get(), "ss", &what, &why);
  result = result < 0 ? result : sd_bus_message_read_array(reply->get(), 'n', &words, &size);
  // After a failed read `what` and `why` may still be null, so ReadAnswer, which dereferences
  // them, is called only when the read succeeded.
  const Applied answer = result < 0 ? Applied() : ReadAnswer(what, why);
  // Words with a failure, or a ramp of another length, is no answer the interface gives.
  if (result < 0 || (answer && size != kRampBytes) || (!answer && size != 0)) {
    Lose(Unreadable(kCaptureMethod, result));
    return std::unexpected(lostWhy_);
  }
  // The holder answered properly that this one output has no ramp to give. That is the output's
  // failure, so the screen is not lost.
  if (!answer) {
    return std::unexpected(answer.error());
  }
  GammaRamp ramp;
  // `words` points into the reply message, so the ramp is copied out before `reply` is released.
  std::memcpy(ramp.words.data(), words, kRampBytes);
  return ramp;
}

std::vector<Applied> HolderScreenGamma::ApplyEach(std::span<const OutputRamp> ramps) {
  // Every answer starts as success and is overwritten by index. `sent` remembers which ramps go on
  // the bus: if the second of three has no ramp, `sent` is {0, 2}, and the holder's second answer
  // belongs to answers[2].
  std::vector<Applied> answers(ramps.size());
  std::vector<std::size_t> sent;
  for (std::size_t i = 0; i < ramps.size(); ++i) {
    if (ramps[i].ramp == nullptr) {
      answers[i] =
          std::unexpected(Error{"a ramp for " + std::string(ramps[i].name), "none was given"});
    } else if (lost_) {
      answers[i] = std::unexpected(lostWhy_);
    } else {
      sent.push_back(i);
    }
  }
  if (sent.empty()) {
    return answers;
  }
  const auto reply = Call(bus_.get(), owner_, kApplyEachMethod,
                          [&](sd_bus_message* call) { return AppendRamps(call, ramps, sent); });
  const auto taken =
      reply ? ReadAnswers(reply->get(), sent.size())
            : std::expected<std::vector<Applied>, Error>(std::unexpected(reply.error()));
  if (!taken) {
    Lose(taken.error());
  }
  for (std::size_t k = 0; k < sent.size(); ++k) {
    // When the call as a whole failed, it is unknown which outputs took their ramp, so each one
    // sent reports the reason for the loss. Entries refused before the call keep their own error.
    answers[sent[k]] = taken ? (*taken)[k] : Applied(std::unexpected(lostWhy_));
  }
  return answers;
}

ChangeSource HolderScreenGamma::Changes() const {
  // lost_ is left out on purpose of this test: a lost screen keeps its descriptor as long as the
  // bus works.
  return watched_ && !busBroken_ ? ChangeSource(sd_bus_get_fd(bus_.get())) : ChangeSource();
}

bool HolderScreenGamma::TakeChanges() {
  // Signals may already sit in sd-bus's queue after a call, where the descriptor no longer shows
  // them, so this must also be asked after calls and not only when the descriptor becomes
  // readable.
  if (watched_ && !busBroken_ && !ProcessNews()) {
    Lose(Error{"the session bus", "the connection broke"});
  }
  return std::exchange(changed_, false);
}

}  // namespace dca::holder
