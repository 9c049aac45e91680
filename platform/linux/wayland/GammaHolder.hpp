#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DisplayGamma.hpp"
#include "platform/linux/posix/FileDescriptor.hpp"

namespace dca::holder {

// The gamma holder keeps the Wayland gamma controls for the whole session: the compositor gives
// each output's control to one client and restores its own ramp when that client goes, so the
// controls must outlive every window. One holder runs per Wayland display; windows and the
// command line reach it over a Unix socket in XDG_RUNTIME_DIR.

/// Where the holder of one session lives.
struct HolderPaths {
  std::string socket;     ///< the holder's listening socket, owner-only
  std::string lock;       ///< locked by the running holder for its whole life
  std::string startLock;  ///< locked by a process while it starts a holder
};

/// The paths for the Wayland display `waylandDisplay` (WAYLAND_DISPLAY, wayland-0 when empty)
/// under `runtimeDir`; nullopt when `runtimeDir` is not absolute or the socket's path would not
/// fit a Unix socket address.
[[nodiscard]] std::optional<HolderPaths> HolderPathsFor(std::string_view runtimeDir,
                                                        std::string_view waylandDisplay);
/// The paths of this session, from XDG_RUNTIME_DIR and WAYLAND_DISPLAY.
[[nodiscard]] std::optional<HolderPaths> SessionHolderPaths();

/// An exclusive flock on a file, held until destroyed.
class FileLock {
 public:
  /// Takes the lock on `path` (created owner-only when missing) without waiting; nullopt when
  /// another process holds it or the file cannot be opened.
  [[nodiscard]] static std::optional<FileLock> TryAcquire(const std::string& path);
  /// Takes the lock on `path`, waiting for another holder of it; nullopt when it cannot be opened.
  [[nodiscard]] static std::optional<FileLock> Acquire(const std::string& path);

 private:
  explicit FileLock(posix::FileDescriptor fd) : fd_(std::move(fd)) {}
  [[nodiscard]] static std::optional<FileLock> Lock(const std::string& path, int operation);

  posix::FileDescriptor fd_;
};

/// A listening SOCK_SEQPACKET socket at `path`, owner-only (mode 0600), replacing what was there;
/// call it only while holding the holder lock. nullopt on failure.
[[nodiscard]] std::optional<posix::FileDescriptor> ListenAt(const std::string& path);

/// Whether the process at the other end of the connected socket `fd` runs as this user.
[[nodiscard]] bool PeerIsThisUser(int fd);

/// Serves the holder's clients from `screen`: lists its outputs, hands out the ramps last set on
/// them and sets new ones. Refuses connections from other users.
class GammaHolder {
 public:
  GammaHolder(ScreenGamma& screen, posix::FileDescriptor listener);
  GammaHolder(const GammaHolder&) = delete;
  GammaHolder& operator=(const GammaHolder&) = delete;

  /// Serves until the screen's connection goes away (its Changes() turns empty after having
  /// been valid) or `stopFd` turns readable; blocks in poll while there is nothing to do.
  void Run(int stopFd = -1);

  static constexpr std::size_t kMaxClients = 16;

 private:
  struct Client {
    posix::FileDescriptor fd;
  };

  void Accept();
  /// Handles one packet of `client`; false when the client must be dropped.
  bool Serve(Client& client);
  void Broadcast(const std::vector<std::byte>& packet);

  ScreenGamma& screen_;
  posix::FileDescriptor listener_;
  std::vector<Client> clients_;
  std::vector<std::byte> buffer_;
};

/// The argument that starts the hidden mode, followed by the number of the ready descriptor.
inline constexpr std::string_view kHolderArgument = "--gamma-holder";

/// How a holder's start went, as the one byte it writes to its ready descriptor.
enum class HolderStart : char {
  Ready = 'R',         ///< listening, controls taken
  NoProtocol = 'N',    ///< the compositor offers no gamma control
  NoConnection = 'C',  ///< no Wayland display to connect to
  Busy = 'B',          ///< another holder runs in this session
  Failed = 'F',        ///< anything else
};

}  // namespace dca::holder
