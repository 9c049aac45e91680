#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/DisplayGamma.hpp"
#include "platform/linux/posix/FileDescriptor.hpp"
#include "platform/linux/systemd/SdBus.hpp"

namespace dca::holder {

/// The screen as the session's holder shows it: its outputs, the ramps last set through it as
/// baselines (nullopt for an output that never had one: the compositor's own, the identity), and
/// writes that go to the compositor through the holder's controls. Every call waits for the
/// holder's answer (a few seconds at most); a holder that answers wrongly, late or not at all, or
/// that goes, leaves the screen without outputs for good.
class HolderScreenGamma final : public ScreenGamma {
 public:
  /// Talks to the holder whose unique name on `bus` is `owner`, over a private connection it
  /// asks the holder for. `watched`: learns of output changes and of the holder's end on `bus`,
  /// which makes no calls from then on, so that no news is read off its descriptor while a call
  /// waits for its answer. The error says what failed.
  [[nodiscard]] static std::expected<std::unique_ptr<HolderScreenGamma>, std::string> Connect(
      systemd::BusPtr bus, const std::string& name, const std::string& owner, bool watched);

  ~HolderScreenGamma() override;

  /// The ids of Listing().
  [[nodiscard]] std::vector<OutputId> Outputs() override;
  /// The outputs with the compositor's names for them.
  [[nodiscard]] std::vector<OutputInfo> Listing() override;
  [[nodiscard]] std::optional<GammaRamp> Capture(OutputId output) override;
  /// One call to the holder, and one wait for the compositor, for all of them.
  [[nodiscard]] std::vector<bool> ApplyEach(std::span<const OutputRamp> ramps) override;
  /// A duplicate of the watching connection's descriptor; once the holder has gone and
  /// TakeChanges has said so, it stays open and quiet.
  [[nodiscard]] ChangeSource Changes() const override;
  [[nodiscard]] bool TakeChanges() override;

 private:
  HolderScreenGamma(systemd::BusPtr peer, std::string owner);

  static int OnOutputsChanged(sd_bus_message* signal, void* self, sd_bus_error* error);
  static int OnOwnerChanged(sd_bus_message* signal, void* self, sd_bus_error* error);
  /// Gives the holder up: no outputs from now on, and the watcher woken to learn it.
  void Lose();

  systemd::BusPtr bus_;  // the private connection to the holder
  std::string owner_;
  systemd::BusPtr watch_;
  systemd::SlotPtr changedMatch_;
  systemd::SlotPtr ownerMatch_;
  posix::FileDescriptor watchFd_;
  bool lost_ = false;
  bool lostByNews_ = false;  // set while the watching connection is being processed
  bool changed_ = false;
};

}  // namespace dca::holder
