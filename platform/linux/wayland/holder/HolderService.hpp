#pragma once

#include <systemd/sd-bus.h>

#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "platform/DisplayGamma.hpp"
#include "platform/Error.hpp"
#include "platform/Log.hpp"
#include "platform/linux/systemd/SdBus.hpp"

namespace dca::holder {

/// Serves `screen` on `bus` at kObjectPath: lists its outputs by name, hands out the ramps last
/// set on them, sets new ones and tells of changes. Whoever reaches the bus may call it; the
/// session bus lets only its own user in.
class HolderService {
 public:
  /// The object on `bus`, or why it could not be put there. What callers send wrongly and what
  /// outputs refuse goes to `log`.
  [[nodiscard]] static std::expected<std::unique_ptr<HolderService>, Error> Register(
      Log& log, sd_bus* bus, ScreenGamma& screen);
  HolderService(const HolderService&) = delete;
  HolderService& operator=(const HolderService&) = delete;
  ~HolderService();

  /// Serves until the screen's change source closes after having been open (the compositor has
  /// gone, and the controls with it) or the bus connection breaks; blocks in poll while there is
  /// nothing to do. Why it stopped.
  Error Run();

 private:
  HolderService(sd_bus* bus, ScreenGamma& screen, Log& log);

  static int Listing(sd_bus_message* call, void* self, sd_bus_error* error);
  static int Capture(sd_bus_message* call, void* self, sd_bus_error* error);
  static int ApplyEach(sd_bus_message* call, void* self, sd_bus_error* error);
  int ReplyToApplyEach(sd_bus_message* call, sd_bus_error* error);
  /// Handles every message that has arrived; how the connection broke when it did.
  std::expected<void, Error> ProcessBus();
  /// Tells every client when the screen's outputs changed.
  void TellChanges();
  /// Blocks until the bus or the screen has something, or until sd-bus's next deadline.
  std::expected<void, Error> WaitForWork(const ChangeSource& changes);

  sd_bus* bus_;
  ScreenGamma& screen_;
  Log& log_;
  systemd::SlotPtr slot_;
};

}  // namespace dca::holder
