/*
 * Reaches the session's gamma holder over a SOCK_SEQPACKET socket and starts one when none
 * answers. HolderDisplayGamma gets its connection from ConnectOrStart and wraps it in a
 * HolderScreenGamma, whose calls become HolderClient requests. Those go through Ask, which sends
 * one packet and reads until the matching answer comes; Changed packets met on the way set
 * changed_, which TakeChanges reports and clears. A timeout, a failed send or an answer that does
 * not fit ends in Break, after which requests return nullopt at once.
 */
#include "platform/linux/wayland/GammaHolderClient.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace dca::holder {
namespace {

using Clock = std::chrono::steady_clock;

// Long enough for a compositor that is busy; a hung holder must not hang the window for ever.
constexpr std::chrono::milliseconds kAnswerTimeout{5000};
// Spawn waits this long for the ready byte while ConnectOrStart holds the start lock, so a second
// starter may be kept waiting as long.
constexpr std::chrono::milliseconds kStartTimeout{10000};

// Waits until `fd` is readable or `deadline` passes; false on timeout or error.
bool WaitReadable(int fd, Clock::time_point deadline) {
  for (;;) {
    // Worked out anew from the fixed deadline on each round, so signals cannot stretch the wait.
    // Less than a millisecond left rounds down to 0 and counts as a timeout.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      return false;
    }
    pollfd polled{fd, POLLIN, 0};
    const int ready = poll(&polled, 1, static_cast<int>(std::min<long long>(left, 60000)));
    // A closed other end also counts as ready; the read that follows then finds the end of file.
    if (ready > 0) {
      return true;
    }
    if (ready < 0 && errno != EINTR) {
      return false;
    }
  }
}

// The starter's side of the launch, prepared before fork: after it only async-signal-safe calls.
struct PreparedLaunch {
  // Owns the characters that `argv` points into. Moving the struct keeps those pointers good, but
  // a copy's `argv` would still point into the source.
  std::vector<std::string> strings;
  std::vector<char*> argv;
};

PreparedLaunch Prepare(const HolderLaunch& launch, int readyFd) {
  PreparedLaunch prepared;
  prepared.strings.push_back(launch.executable);
  prepared.strings.insert(prepared.strings.end(), launch.arguments.begin(), launch.arguments.end());
  prepared.strings.push_back(std::to_string(readyFd));
  // The pointers are taken only once the list is complete: a later push_back could move the
  // strings, and short ones hold their characters inside the object. For ThisProgramAsHolder the
  // result is /proc/self/exe, --gamma-holder, 3, then the null that execv needs.
  for (std::string& s : prepared.strings) {
    prepared.argv.push_back(s.data());
  }
  prepared.argv.push_back(nullptr);
  return prepared;
}

constexpr int kChildReadyFd = 3;

// In the detached grandchild: the standard streams on /dev/null (nothing waits on the holder's
// output), the ready pipe as descriptor 3, nothing else inherited.
[[noreturn]] void ExecHolder(const PreparedLaunch& launch, int readyWrite) {
  // Copied to 10 or higher so that filling descriptors 0 to 3 cannot overwrite it. `null` needs no
  // such move, as it is copied to 0, 1 and 2 before 3 is replaced.
  const int ready = fcntl(readyWrite, F_DUPFD, 10);
  const int null = open("/dev/null", O_RDWR);
  if (ready < 0 || null < 0) {
    _exit(127);
  }
  dup2(null, 0);
  dup2(null, 1);
  dup2(null, 2);
  dup2(ready, kChildReadyFd);
  // Also closes the spare copies made above. A descriptor left open would live as long as the
  // holder, and an inherited flock would stay held with it. When close_range fails, 4 to 4095 are
  // closed one by one.
  if (close_range(kChildReadyFd + 1, ~0U, 0) != 0) {
    for (int fd = kChildReadyFd + 1; fd < 4096; ++fd) {
      close(fd);
    }
  }
  // The holder lives long and would otherwise keep the starter's folder in use. A relative
  // executable path would from here on be looked up under the root.
  if (chdir("/") != 0) {
    _exit(127);
  }
  execv(launch.argv[0], launch.argv.data());
  // Reached only when execv failed. Leaving closes the last write end of the pipe, which Spawn
  // sees as end of file; _exit skips the exit handlers and buffered output copied from the parent.
  _exit(127);
}

// Starts a holder detached from this process (its own session, reparented away) and waits for
// the byte that says how its start went.
HolderStart Spawn(const HolderLaunch& launch) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    return HolderStart::Failed;
  }
  posix::FileDescriptor readEnd(pipeFds[0]);
  posix::FileDescriptor writeEnd(pipeFds[1]);
  const PreparedLaunch prepared = Prepare(launch, kChildReadyFd);
  const pid_t child = fork();
  if (child < 0) {
    return HolderStart::Failed;
  }
  if (child == 0) {
    // The first child leads the new session, so the grandchild does not and cannot pick up a
    // controlling terminal by opening one.
    setsid();
    const pid_t grandchild = fork();
    if (grandchild == 0) {
      ExecHolder(prepared, writeEnd.get());
    }
    _exit(grandchild < 0 ? 1 : 0);
  }
  // With this copy open, a holder that died silently would never give end of file, and the wait
  // below would run its full 10 seconds.
  writeEnd.reset();
  int status = 0;
  // Reaps the middle child, which exits right after its fork. Its status is not needed: if that
  // fork failed, no write end is left and the read below fails.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WaitReadable(readEnd.get(), Clock::now() + kStartTimeout)) {
    return HolderStart::Failed;
  }
  char byte = 0;
  if (!posix::ReadRetrying(readEnd.get(), &byte, 1)) {
    return HolderStart::Failed;  // it ended without a word (the exec failed, or it crashed)
  }
  // The byte comes from another process, so one that matches no enumerator also ends as Failed.
  switch (static_cast<HolderStart>(byte)) {
    case HolderStart::Ready:
    case HolderStart::NoProtocol:
    case HolderStart::NoConnection:
    case HolderStart::Busy:
      return static_cast<HolderStart>(byte);
    case HolderStart::Failed:
      break;
  }
  return HolderStart::Failed;
}

}  // namespace

std::optional<HolderClient> HolderClient::Connect(const std::string& socketPath) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The `>=` keeps one byte for the terminating zero, which the zeroed `address` supplies.
  if (socketPath.size() >= sizeof(address.sun_path)) {
    return std::nullopt;
  }
  std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
  posix::FileDescriptor fd(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
  if (!fd || connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    return std::nullopt;
  }
  // Ramps from another user's process could darken the screen: talk only to our own holder.
  if (!PeerIsThisUser(fd.get())) {
    return std::nullopt;
  }
  return HolderClient(std::move(fd));
}

// fd_ is declared before watch_, so it already owns the socket when watch_ is given its number.
HolderClient::HolderClient(posix::FileDescriptor fd) : fd_(std::move(fd)), watch_(fd_.get()) {}

// Ends the connection once; further calls do nothing. Setting changed_ makes the next TakeChanges
// return true, which is how a watcher learns of the loss.
void HolderClient::Break() {
  if (connected_) {
    connected_ = false;
    changed_ = true;
    // The number stays valid and quiet for whoever watches it: an event counter never signalled.
    const posix::FileDescriptor quiet(eventfd(0, EFD_CLOEXEC));
    // dup3 closes the socket and puts the counter under the same number in one step. The counter
    // outlives `quiet` through that duplicate.
    if (!quiet || dup3(quiet.get(), fd_.get(), O_CLOEXEC) < 0) {
      fd_.reset();
    }
    watch_.Wake();
  }
}

// With MSG_TRUNC `received` is the packet's full length, which may exceed the buffer, so the size
// is checked before the span is formed. The returned payload points into buffer_ and lasts only
// until the next receive.
std::optional<Header> HolderClient::Received(ssize_t received) const {
  const auto size = static_cast<std::size_t>(std::max<ssize_t>(received, 0));
  const std::optional<Header> header = received <= 0 || size > kMaxMessageSize
                                           ? std::nullopt
                                           : DecodeHeader(std::span(buffer_.data(), size));
  return header && header->version == kVersion ? header : std::nullopt;
}

bool HolderClient::TakeUnasked(const Header& header) {
  if (header.type == MessageType::Changed && DecodeEmpty(header.payload)) {
    changed_ = true;
    return true;
  }
  return false;
}

std::optional<std::vector<std::byte>> HolderClient::Ask(const Bytes& request, MessageType answer) {
  // The encoders return an empty request for a list over kMaxOutputs. That is refused here without
  // breaking the connection.
  if (!connected_ || request.empty()) {
    return std::nullopt;
  }
  ssize_t sent = 0;
  do {
    // MSG_NOSIGNAL turns a vanished holder into an error return instead of a SIGPIPE that could
    // end the program.
    sent = send(fd_.get(), request.data(), request.size(), MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  if (sent != static_cast<ssize_t>(request.size())) {
    Break();
    return std::nullopt;
  }
  // One deadline covers the whole exchange, so a stream of Changed packets cannot prolong it.
  const Clock::time_point deadline = Clock::now() + kAnswerTimeout;
  for (;;) {
    if (!WaitReadable(fd_.get(), deadline)) {
      Break();
      return std::nullopt;
    }
    // Should the socket have nothing to read after all, this must not block past the deadline; the
    // loop goes back to waiting.
    const ssize_t received =
        recv(fd_.get(), buffer_.data(), buffer_.size(), MSG_DONTWAIT | MSG_TRUNC);
    if (received < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
      continue;
    }
    const std::optional<Header> header = Received(received);
    if (!header) {
      Break();
      return std::nullopt;
    }
    // Packets carry no request number, so answers are matched by type alone. That works because a
    // new request goes out only after the last was answered.
    if (header->type == answer) {
      if (changed_) {
        watch_.Wake();
      }
      return std::vector<std::byte>(header->payload.begin(), header->payload.end());
    }
    if (!TakeUnasked(*header)) {
      Break();  // an error answer, or a packet that has no place here
      return std::nullopt;
    }
  }
}

std::optional<std::vector<OutputId>> HolderClient::ListOutputs() {
  const std::optional<std::vector<std::byte>> payload =
      Ask(EncodeListOutputs(), MessageType::OutputList);
  std::optional<std::vector<OutputId>> outputs =
      payload ? DecodeOutputList(*payload) : std::nullopt;
  // Without a payload Ask has already dealt with the connection; only an answer that cannot be
  // decoded is left to handle.
  if (payload && !outputs) {
    Break();
  }
  return outputs;
}

std::optional<std::vector<RampEntry>> HolderClient::GetRamps(std::span<const OutputId> outputs) {
  const std::optional<std::vector<std::byte>> payload =
      Ask(EncodeGetRamps(outputs), MessageType::Ramps);
  std::optional<std::vector<RampEntry>> ramps = payload ? DecodeRamps(*payload) : std::nullopt;
  // The answer must be about exactly the outputs asked for, in order.
  const bool matches =
      ramps && std::equal(ramps->begin(), ramps->end(), outputs.begin(), outputs.end(),
                          [](const RampEntry& r, OutputId id) { return r.id == id; });
  // Also covers an undecodable answer and one of another length: asking for 7, 9 and getting 9, 7
  // or just 7 breaks the connection.
  if (payload && !matches) {
    Break();
    return std::nullopt;
  }
  return ramps;
}

std::optional<std::vector<bool>> HolderClient::SetRamps(std::span<const SetEntry> ramps) {
  const std::optional<std::vector<std::byte>> payload =
      Ask(EncodeSetRamps(ramps), MessageType::SetResults);
  std::optional<std::vector<bool>> accepted = payload ? DecodeSetResults(*payload) : std::nullopt;
  // The results carry no output ids, so only their number can be checked. A false among them is a
  // refused ramp, not a broken connection.
  if (payload && (!accepted || accepted->size() != ramps.size())) {
    Break();
    return std::nullopt;
  }
  return accepted;
}

bool HolderClient::TakeChanges() {
  while (connected_) {
    const ssize_t received =
        recv(fd_.get(), buffer_.data(), buffer_.size(), MSG_DONTWAIT | MSG_TRUNC);
    if (received < 0 && errno == EINTR) {
      continue;
    }
    if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;
    }
    const std::optional<Header> header = Received(received);
    // An answer packet arriving here belongs to no request, so it breaks the connection too. Break
    // clears connected_, which ends the loop.
    if (!header || !TakeUnasked(*header)) {
      Break();  // the holder has gone (end of file) or said something out of place
    }
  }
  // Drained last, so that a wake from Break in the loop above is cleared too; the return value
  // already reports it.
  watch_.Drain();
  return std::exchange(changed_, false);
}

HolderLaunch ThisProgramAsHolder() {
  // The link is followed at exec time, when the forked child still runs this program, so neither
  // the working folder nor PATH matters.
  return HolderLaunch{"/proc/self/exe", {std::string(kHolderArgument)}};
}

HolderConnection ConnectOrStart(const HolderPaths& paths, const HolderLaunch& launch) {
  if (std::optional<HolderClient> client = HolderClient::Connect(paths.socket)) {
    return {std::move(client), HolderStart::Ready};
  }
  // One starter at a time; whoever comes second finds the first one's holder.
  const std::optional<FileLock> starting = FileLock::Acquire(paths.startLock);
  if (!starting) {
    return {std::nullopt, HolderStart::Failed};
  }
  if (std::optional<HolderClient> client = HolderClient::Connect(paths.socket)) {
    return {std::move(client), HolderStart::Ready};
  }
  const HolderStart start = Spawn(launch);
  // Busy means another holder has the session, so it may be reachable like a fresh one; the
  // connect below decides.
  if (start != HolderStart::Ready && start != HolderStart::Busy) {
    return {std::nullopt, start};
  }
  std::optional<HolderClient> client = HolderClient::Connect(paths.socket);
  const HolderStart result = client ? HolderStart::Ready : HolderStart::Failed;
  return {std::move(client), result};
}

HolderScreenGamma::HolderScreenGamma(HolderClient client) : client_(std::move(client)) {}

std::vector<OutputId> HolderScreenGamma::Outputs() {
  // A failed request and a screen without outputs both give an empty list.
  return client_.ListOutputs().value_or(std::vector<OutputId>{});
}

std::optional<GammaRamp> HolderScreenGamma::Capture(OutputId output) {
  const std::optional<std::vector<RampEntry>> ramps = client_.GetRamps(std::span(&output, 1));
  if (!ramps || ramps->size() != 1) {
    return std::nullopt;
  }
  return ramps->front().ramp;
}

// Sends the ramps in batches of at most kMaxOutputs. Entries without a ramp are left out and stay
// false, and `places` leads each result back: with ramps A, null, C the places are 0 and 2, so
// results true, true become true, false, true.
std::vector<bool> HolderScreenGamma::ApplyEach(std::span<const OutputRamp> ramps) {
  std::vector<bool> accepted(ramps.size(), false);
  for (std::size_t start = 0; start < ramps.size(); start += kMaxOutputs) {
    const std::size_t count = std::min<std::size_t>(kMaxOutputs, ramps.size() - start);
    std::vector<SetEntry> entries;
    std::vector<std::size_t> places;
    for (std::size_t i = start; i < start + count; ++i) {
      if (ramps[i].ramp != nullptr) {
        entries.push_back(SetEntry{ramps[i].output, *ramps[i].ramp});
        places.push_back(i);
      }
    }
    if (entries.empty()) {
      continue;
    }
    const std::optional<std::vector<bool>> results = client_.SetRamps(entries);
    if (!results) {
      // The later batches would fail as well. They stay false, while earlier batches keep their
      // results.
      break;
    }
    for (std::size_t k = 0; k < places.size(); ++k) {
      accepted[places[k]] = (*results)[k];
    }
  }
  return accepted;
}

ChangeSource HolderScreenGamma::Changes() const {
  const int descriptor = client_.Descriptor();
  return descriptor >= 0 ? ChangeSource(descriptor) : ChangeSource();
}

bool HolderScreenGamma::TakeChanges() {
  return client_.TakeChanges();
}

HolderDisplayGamma::HolderDisplayGamma(std::optional<HolderPaths> paths, HolderLaunch launch)
    : paths_(std::move(paths)), launch_(std::move(launch)) {}

OpenedScreen HolderDisplayGamma::OpenScreen() {
  if (!paths_) {
    return std::unexpected(NoScreen{NoScreenReason::NoDisplay, "no runtime folder for the holder"});
  }
  HolderConnection connection = ConnectOrStart(*paths_, launch_);
  if (connection.start == HolderStart::NoProtocol) {
    return std::unexpected(
        NoScreen{NoScreenReason::DesktopGivesNoGamma, "the compositor offers no gamma control"});
  }
  if (!connection.client) {
    // The letter is the start byte: (C) means no Wayland display, and (F) also covers a holder
    // that started but could not be reached.
    return std::unexpected(NoScreen{NoScreenReason::NoDisplay,
                                    "the gamma holder could not be reached or started (" +
                                        std::string(1, static_cast<char>(connection.start)) + ")"});
  }
  return std::make_unique<HolderScreenGamma>(std::move(*connection.client));
}

}  // namespace dca::holder
