#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/DisplayGamma.hpp"
#include "platform/linux/posix/FileDescriptor.hpp"
#include "platform/linux/posix/WakeableWatch.hpp"
#include "platform/linux/wayland/GammaHolder.hpp"
#include "platform/linux/wayland/GammaHolderMessages.hpp"

namespace dca::holder {

/// A connection to the session's gamma holder: what the window's backend and the command line
/// both use. Every call waits for the holder's answer (a few seconds at most); a holder that
/// answers wrongly, late or not at all breaks the connection for good.
class HolderClient {
 public:
  /// Connects to the holder listening at `socketPath`; nullopt when none listens there or its
  /// process belongs to another user.
  [[nodiscard]] static std::optional<HolderClient> Connect(const std::string& socketPath);

  /// The holder's outputs, primary first.
  [[nodiscard]] std::optional<std::vector<OutputId>> ListOutputs();
  /// The ramps last set on `outputs` through the holder, in the same order.
  [[nodiscard]] std::optional<std::vector<RampEntry>> GetRamps(std::span<const OutputId> outputs);
  /// Sets each ramp on its output; whether the compositor took each, in the same order.
  [[nodiscard]] std::optional<std::vector<bool>> SetRamps(std::span<const SetEntry> ramps);

  /// Readable when the holder has something unasked to say (outputs changed, or it has gone),
  /// also when that came in while a call waited for its answer. Once the holder has gone and
  /// TakeChanges has said so, it stays open and never turns readable again.
  [[nodiscard]] int Descriptor() const { return watch_ ? watch_.Descriptor() : fd_.get(); }
  /// Reads what arrived without waiting; true when outputs changed (also while waiting for an
  /// answer before) or the holder has gone since the last call.
  [[nodiscard]] bool TakeChanges();
  /// Whether the holder still answers.
  [[nodiscard]] bool Connected() const { return connected_; }

 private:
  explicit HolderClient(posix::FileDescriptor fd);

  /// Sends `request` and returns the payload of the answer of type `answer`; nullopt (and the
  /// connection broken) otherwise.
  std::optional<std::vector<std::byte>> Ask(const Bytes& request, MessageType answer);
  /// The header of the `received` bytes now in the buffer; nullopt for end of file, a failed
  /// receive, or a packet too long, malformed or of another version.
  [[nodiscard]] std::optional<Header> Received(ssize_t received) const;
  /// Handles one unasked packet; false when the connection must be given up.
  bool TakeUnasked(const Header& header);
  void Break();

  posix::FileDescriptor fd_;
  // A news packet read while waiting for an answer is gone from the socket: woken then. Without
  // the watch the socket alone is watched, and such news waits for the next packet.
  posix::WakeableWatch watch_;
  bool connected_ = true;
  bool changed_ = false;
  std::vector<std::byte> buffer_ = std::vector<std::byte>(kMaxMessageSize + 1);
};

/// The program to start as a holder: an executable and its arguments; the ready descriptor's
/// number is added as the last argument.
struct HolderLaunch {
  std::string executable;
  std::vector<std::string> arguments;
};

/// This program in its hidden holder mode.
[[nodiscard]] HolderLaunch ThisProgramAsHolder();

/// The result of ConnectOrStart.
struct HolderConnection {
  std::optional<HolderClient> client;
  HolderStart start = HolderStart::Failed;  ///< Ready when `client` is there
};

/// Connects to the session's holder, starting one with `launch` when none runs. Two processes
/// that do this at once start one holder between them.
[[nodiscard]] HolderConnection ConnectOrStart(const HolderPaths& paths, const HolderLaunch& launch);

/// The screen as the holder shows it: its outputs, the ramps last set through it as baselines
/// (nullopt for an output that never had one: the compositor's own, the identity), and writes
/// that go to the compositor through the holder's controls.
class HolderScreenGamma final : public ScreenGamma {
 public:
  explicit HolderScreenGamma(HolderClient client);

  [[nodiscard]] std::vector<OutputId> Outputs() override;
  [[nodiscard]] std::optional<GammaRamp> Capture(OutputId output) override;
  /// One message to the holder, and one wait for the compositor, for all of them.
  [[nodiscard]] std::vector<bool> ApplyEach(std::span<const OutputRamp> ramps) override;
  [[nodiscard]] ChangeSource Changes() const override;
  [[nodiscard]] bool TakeChanges() override;

 private:
  HolderClient client_;
};

/// The display gamma of a Wayland session whose compositor offers gamma control: the screen
/// comes from the session's holder, started when none runs yet.
class HolderDisplayGamma final : public DisplayGammaService {
 public:
  HolderDisplayGamma(std::optional<HolderPaths> paths, HolderLaunch launch);

  /// No screen when no holder can be reached or started, or the compositor offers no gamma
  /// control after all.
  [[nodiscard]] OpenedScreen OpenScreen() override;

 private:
  std::optional<HolderPaths> paths_;
  HolderLaunch launch_;
};

}  // namespace dca::holder
