#pragma once

#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DisplayGamma.hpp"
#include "platform/Error.hpp"
#include "platform/Log.hpp"
#include "platform/linux/systemd/SdBus.hpp"

namespace dca::holder {

/// The screen as the session's holder shows it: its outputs by name, the ramps last set through
/// it, and writes that go to the compositor through the holder's controls. Every call goes over
/// the session bus and waits for the holder's answer (a few seconds at most); a holder that
/// answers wrongly, late or not at all, or that goes, leaves the screen without outputs for good,
/// and every later answer says why.
class HolderScreenGamma final : public ScreenGamma {
 public:
  /// Talks to the holder whose unique name on `bus` is `owner`, once it has answered. Watched:
  /// learns of output changes and of the holder's end from the bus. Why the holder was given up
  /// goes to `log`.
  [[nodiscard]] static std::expected<std::unique_ptr<HolderScreenGamma>, Error> Connect(
      Log& log, systemd::BusPtr bus, const std::string& name, const std::string& owner,
      ChangeWatch watch);

  ~HolderScreenGamma() override;

  /// The outputs with the compositor's names for them.
  [[nodiscard]] std::vector<OutputInfo> Listing() override;
  [[nodiscard]] std::expected<GammaRamp, Error> Capture(std::string_view name) override;
  /// One call to the holder, and one wait for the compositor, for all of them.
  [[nodiscard]] std::vector<Applied> ApplyEach(std::span<const OutputRamp> ramps) override;
  /// The bus connection's descriptor, for signals that arrive while the program is idle; it
  /// stays open and quiet once the holder has gone. Empty when unwatched or once the bus broke.
  [[nodiscard]] ChangeSource Changes() const override;
  /// What arrived on the bus, also while a call waited for its answer.
  [[nodiscard]] bool TakeChanges() override;

 private:
  HolderScreenGamma(systemd::BusPtr bus, std::string name, std::string owner, Log& log);

  /// Asks for the output list, which a holder answers once it holds the controls.
  std::expected<void, Error> Greet();
  /// Listens for OutputsChanged and for the holder's end.
  std::expected<void, Error> Watch();
  /// Handles what the bus has read; false when the connection broke.
  bool ProcessNews();
  static int OnOutputsChanged(sd_bus_message* signal, void* self, sd_bus_error* error);
  static int OnOwnerChanged(sd_bus_message* signal, void* self, sd_bus_error* error);
  /// Gives the holder up for `why`: no outputs from now on, and every answer says why.
  void Lose(Error why);

  systemd::BusPtr bus_;
  std::string name_;
  std::string owner_;
  Log& log_;
  systemd::SlotPtr changedMatch_;
  systemd::SlotPtr ownerMatch_;
  bool watched_ = false;
  bool busBroken_ = false;
  bool lost_ = false;
  Error lostWhy_;
  bool changed_ = false;
};

}  // namespace dca::holder
