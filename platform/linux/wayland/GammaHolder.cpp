/*
 * Serves the screen's gamma ramps to other processes of the same user over a Unix socket, from one
 * thread. HolderPathsFor derives the session's file names, and ListenAt may run only while the
 * holder's lock is held, because it removes whatever socket it finds at the path. Run then polls
 * the listener, the screen, a stop descriptor and the clients. Each round it lets Serve answer one
 * packet per ready client, accepts a newcomer, and broadcasts a notice when the screen has
 * changed.
 */
#include "platform/linux/wayland/GammaHolder.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "platform/linux/wayland/GammaHolderMessages.hpp"

namespace dca::holder {
namespace {

constexpr std::string_view kFilePrefix = "display-colour-adjuster-gamma-";

std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

bool SendPacket(int fd, const std::vector<std::byte>& packet) {
  // Counts as a failed send, so the callers that heed the result drop the client.
  if (packet.empty()) {
    return false;
  }
  // Never wait for a client that does not read: the holder serves everyone from one thread.
  const ssize_t sent = send(fd, packet.data(), packet.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  // A full socket buffer also ends up here as false: a client that does not read loses its
  // connection.
  return sent == static_cast<ssize_t>(packet.size());
}

}  // namespace

std::optional<HolderPaths> HolderPathsFor(std::string_view runtimeDir,
                                          std::string_view waylandDisplay) {
  // A relative directory would give each process other files, depending on where it was started.
  if (runtimeDir.empty() || runtimeDir.front() != '/') {
    return std::nullopt;
  }
  std::string session(waylandDisplay.empty() ? std::string_view("wayland-0") : waylandDisplay);
  // WAYLAND_DISPLAY may also be a path; keep one file name whatever it holds.
  std::replace_if(
      session.begin(), session.end(),
      [](char c) {
        return !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '_' || c == '.');
      },
      '_');
  std::string directory(runtimeDir);
  if (directory.back() != '/') {
    directory += '/';
  }
  const auto pathsFor = [&directory](std::string_view name) {
    const std::string base = directory + std::string(kFilePrefix) + std::string(name);
    return HolderPaths{base + ".socket", base + ".lock", base + ".start"};
  };
  HolderPaths paths = pathsFor(session);
  // The address needs a terminating null as well, so with the 108 bytes Linux has, 107 can be
  // used. In "/run/user/1000/" the fixed parts take 52, so a session name of up to 55 characters
  // is kept and one of 56 is hashed.
  if (paths.socket.size() >= sizeof(sockaddr_un::sun_path)) {
    // A display named by a long path would not fit a socket address: name the files by a hash
    // of it instead, the same for every run of the session.
    std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a
    // Hashes the display as given, not the cleaned name, so "a/b" and "a_b" still get different
    // files.
    for (const char c : waylandDisplay) {
      hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    }
    static constexpr std::string_view kHex = "0123456789abcdef";
    std::string hashed = "h";
    // From the highest four bits to the lowest, always 16 digits, leading zeros included.
    for (int shift = 60; shift >= 0; shift -= 4) {
      hashed += kHex[(hash >> shift) & 0xFU];
    }
    paths = pathsFor(hashed);
  }
  // Still too long means the directory itself is: the hashed name needs 54 bytes, which leaves 53
  // for the directory with its slash.
  if (paths.socket.size() >= sizeof(sockaddr_un::sun_path)) {
    return std::nullopt;
  }
  return paths;
}

std::optional<HolderPaths> SessionHolderPaths() {
  return HolderPathsFor(EnvironmentValue("XDG_RUNTIME_DIR"), EnvironmentValue("WAYLAND_DISPLAY"));
}

std::optional<FileLock> FileLock::Lock(const std::string& path, int operation) {
  posix::FileDescriptor fd(
      open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR));
  if (!fd) {
    return std::nullopt;
  }
  int result = 0;
  do {
    // The lock belongs to the open file and goes when its descriptor closes, also when the process
    // dies, so a lock file left behind blocks nobody.
    result = flock(fd.get(), operation);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    return std::nullopt;
  }
  return FileLock(std::move(fd));
}

std::optional<FileLock> FileLock::TryAcquire(const std::string& path) {
  // Does not wait: nullopt means either that another holds the lock or that the file could not be
  // opened or locked.
  return Lock(path, LOCK_EX | LOCK_NB);
}

std::optional<FileLock> FileLock::Acquire(const std::string& path) {
  return Lock(path, LOCK_EX);
}

std::optional<posix::FileDescriptor> ListenAt(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof(address.sun_path)) {
    return std::nullopt;
  }
  std::copy(path.begin(), path.end(), address.sun_path);
  // SOCK_SEQPACKET keeps packet boundaries, so one recv in Serve gets one whole request and
  // nothing has to be pieced together.
  posix::FileDescriptor fd(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
  if (!fd) {
    return std::nullopt;
  }
  // A socket left by a holder that died; the lock says no holder uses it now.
  unlink(path.c_str());
  // Nobody else may connect even for the moment between bind and chmod.
  const mode_t previous = umask(S_IRWXG | S_IRWXO);
  const int bound = bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  // The umask belongs to the whole process, so it is narrowed for the bind alone.
  umask(previous);
  if (bound != 0 || chmod(path.c_str(), S_IRUSR | S_IWUSR) != 0 || listen(fd.get(), 8) != 0) {
    return std::nullopt;
  }
  return fd;
}

bool PeerIsThisUser(int fd) {
  ucred credentials{};
  socklen_t size = sizeof(credentials);
  // The kernel records these credentials when the peer connects; nothing the client sends can
  // change them.
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
         size == sizeof(credentials) && credentials.uid == geteuid();
}

GammaHolder::GammaHolder(ScreenGamma& screen, posix::FileDescriptor listener)
    : screen_(screen), listener_(std::move(listener)), buffer_(kMaxMessageSize + 1) {}

void GammaHolder::Run(int stopFd) {
  // Decided once: a screen that had nothing to watch at the start may go on without a descriptor,
  // while one that loses its descriptor later ends the loop.
  const bool watchScreen = !screen_.Changes().Empty();
  std::vector<pollfd> polled;
  for (;;) {
    const int screenFd = screen_.Changes().Descriptor();
    if (watchScreen && screenFd < 0) {
      return;  // the compositor has gone, and the controls with it
    }
    polled.clear();
    polled.push_back({listener_.get(), POLLIN, 0});
    // poll skips a negative descriptor, so the entry stays even without one and the places are
    // fixed: 0 listener, 1 screen, 2 stop, clients from 3.
    polled.push_back({screenFd, POLLIN, 0});
    polled.push_back({stopFd, POLLIN, 0});
    for (const Client& client : clients_) {
      polled.push_back({client.fd.get(), POLLIN, 0});
    }
    const int ready = poll(polled.data(), polled.size(), -1);
    if (ready < 0) {
      if (errno == EINTR) {
        continue;
      }
      return;
    }
    // Any event counts, a hang-up too, so closing the other end of a pipe stops the holder as
    // well.
    if (polled[2].revents != 0) {
      return;
    }
    // Clients first: their index in `polled` is only valid until the list changes.
    std::vector<Client> kept;
    kept.reserve(clients_.size());
    for (std::size_t i = 0; i < clients_.size(); ++i) {
      const short events = polled[3 + i].revents;
      // Input is served even when the client has hung up as well, so its last request still takes
      // effect; a hang-up or error without input drops it.
      if (events == 0 || ((events & POLLIN) != 0 && Serve(clients_[i]))) {
        kept.push_back(std::move(clients_[i]));
      }
    }
    // Clients that were not moved to `kept` close here, with the old list.
    clients_ = std::move(kept);
    // After the clients, since a newcomer has no entry in `polled` until the next round.
    if (polled[0].revents != 0) {
      Accept();
    }
    // A request may have brought the compositor's events in; look at them every time.
    if (screen_.TakeChanges()) {
      // Comes after the replies, so a client whose own request caused the change gets its answer
      // first. A newcomer may get this notice before it has asked anything.
      Broadcast(EncodeChanged());
    }
  }
}

void GammaHolder::Accept() {
  posix::FileDescriptor fd(accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
  if (!fd) {
    return;
  }
  // Tested only after accepting: a connection left in the queue would keep the listener readable
  // and the loop spinning.
  if (!PeerIsThisUser(fd.get()) || clients_.size() >= kMaxClients) {
    return;  // closed unanswered
  }
  clients_.push_back(Client{std::move(fd)});
}

bool GammaHolder::Serve(Client& client) {
  // MSG_TRUNC returns the packet's real length even when it is longer than the buffer, so the size
  // test below must come before a span of that length is made.
  const ssize_t received =
      recv(client.fd.get(), buffer_.data(), buffer_.size(), MSG_DONTWAIT | MSG_TRUNC);
  if (received < 0) {
    // Nothing to read after all; the client stays.
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  }
  if (received == 0) {
    return false;  // the client has gone
  }
  const auto size = static_cast<std::size_t>(received);
  const std::optional<Header> header =
      size > kMaxMessageSize ? std::nullopt : DecodeHeader(std::span(buffer_.data(), size));
  if (!header) {
    static_cast<void>(SendPacket(client.fd.get(), EncodeError(ErrorCode::Malformed)));
    return false;
  }
  // Checked before the type, so a payload of another version is never decoded.
  if (header->version != kVersion) {
    static_cast<void>(SendPacket(client.fd.get(), EncodeError(ErrorCode::UnsupportedVersion)));
    return false;
  }
  switch (header->type) {
    case MessageType::ListOutputs: {
      if (!DecodeEmpty(header->payload)) {
        // Each break in this switch leads to the Malformed answer below it.
        break;
      }
      std::vector<OutputId> outputs = screen_.Outputs();
      // The min lets resize only shorten the list, never add made-up outputs.
      outputs.resize(std::min<std::size_t>(outputs.size(), kMaxOutputs));
      return SendPacket(client.fd.get(), EncodeOutputList(outputs));
    }
    case MessageType::GetRamps: {
      const std::optional<std::vector<OutputId>> ids = DecodeGetRamps(header->payload);
      if (!ids) {
        break;
      }
      std::vector<RampEntry> ramps;
      ramps.reserve(ids->size());
      for (const OutputId id : *ids) {
        // One entry per requested id, in the order of the request.
        ramps.push_back(RampEntry{id, screen_.Capture(id)});
      }
      return SendPacket(client.fd.get(), EncodeRamps(ramps));
    }
    case MessageType::SetRamps: {
      const std::optional<std::vector<SetEntry>> entries = DecodeSetRamps(header->payload);
      if (!entries) {
        break;
      }
      std::vector<OutputRamp> ramps;
      ramps.reserve(entries->size());
      for (const SetEntry& entry : *entries) {
        // Points into `entries` and copies no ramp, so `entries` must stay unchanged until
        // ApplyEach returns.
        ramps.push_back(OutputRamp{entry.id, &entry.ramp});
      }
      std::vector<bool> accepted = screen_.ApplyEach(ramps);
      // The client matches results to its entries by position, so a missing result is filled in as
      // refused.
      accepted.resize(ramps.size(), false);
      return SendPacket(client.fd.get(), EncodeSetResults(accepted));
    }
    default:
      static_cast<void>(SendPacket(client.fd.get(), EncodeError(ErrorCode::UnexpectedType)));
      return false;
  }
  static_cast<void>(SendPacket(client.fd.get(), EncodeError(ErrorCode::Malformed)));
  return false;
}

void GammaHolder::Broadcast(const std::vector<std::byte>& packet) {
  // A client that cannot take the notice at once is dropped, so nobody stays connected with an
  // outdated view.
  std::erase_if(clients_,
                [&packet](const Client& client) { return !SendPacket(client.fd.get(), packet); });
}

}  // namespace dca::holder
