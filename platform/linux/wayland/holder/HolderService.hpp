#pragma once

#include <systemd/sd-bus.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/DisplayGamma.hpp"
#include "platform/linux/systemd/SdBus.hpp"
#include "platform/linux/systemd/SystemLog.hpp"

namespace dca::holder {

/// Serves `screen` on `bus` at kObjectPath: lists its outputs (with their names), hands out the
/// ramps last set on them, sets new ones and tells of changes; and the same on private connections
/// that callers on the bus ask for. Whoever reaches the bus may call it; the session bus lets only
/// its own user in.
class HolderService {
 public:
  /// The gamma size an output is listed with.
  using GammaSizeOf = std::function<std::uint32_t(OutputId)>;

  HolderService(sd_bus* bus, ScreenGamma& screen, GammaSizeOf gammaSize, systemd::LogSink& log);
  HolderService(const HolderService&) = delete;
  HolderService& operator=(const HolderService&) = delete;

  /// Whether the object is on the bus; `Problem()` says why not.
  [[nodiscard]] bool Registered() const { return slot_ != nullptr; }
  [[nodiscard]] const std::string& Problem() const { return problem_; }

  /// Serves until the screen's change source closes after having been open (the compositor has
  /// gone, and the controls with it), the bus connection breaks or `stopFd` turns readable;
  /// blocks in poll while there is nothing to do. A description of why it stopped.
  std::string Run(int stopFd = -1);

 private:
  static int Connect(sd_bus_message* call, void* self, sd_bus_error* error);
  static int Listing(sd_bus_message* call, void* self, sd_bus_error* error);
  static int Capture(sd_bus_message* call, void* self, sd_bus_error* error);
  static int ApplyEach(sd_bus_message* call, void* self, sd_bus_error* error);
  int ReplyToApplyEach(sd_bus_message* call, sd_bus_error* error);

  sd_bus* bus_;
  ScreenGamma& screen_;
  GammaSizeOf gammaSize_;
  systemd::LogSink& log_;
  systemd::SlotPtr slot_;
  std::string problem_;
  // The private connections, each serving the same object; dropped when their caller goes.
  std::vector<systemd::BusPtr> peers_;
};

}  // namespace dca::holder
