#pragma once

#include <systemd/sd-bus.h>

#include <expected>
#include <string>

#include "platform/Error.hpp"
#include "platform/UniqueHandle.hpp"

namespace dca::systemd {

/// A bus connection; what is still queued is sent before it closes.
using BusPtr = UniqueHandle<sd_bus*, &sd_bus_flush_close_unref>;
using MessagePtr = UniqueHandle<sd_bus_message*, &sd_bus_message_unref>;
/// A registration on a bus (an object, a match), undone when released.
using SlotPtr = UniqueHandle<sd_bus_slot*, &sd_bus_slot_unref>;

/// An error filled in by a failed call, freed with it.
class BusError {
 public:
  BusError() = default;
  BusError(const BusError&) = delete;
  BusError& operator=(const BusError&) = delete;
  ~BusError() { sd_bus_error_free(&error_); }

  [[nodiscard]] sd_bus_error* get() { return &error_; }
  /// The error's name and message when it has one, else the text of the errno value `result`.
  [[nodiscard]] std::string Text(int result) const;

 private:
  sd_bus_error error_ = SD_BUS_ERROR_NULL;
};

/// The text of a negative errno value as sd-bus returns them.
[[nodiscard]] std::string ErrnoText(int result);

/// Handles every message the connection holds or can read without waiting: 0, or the negative
/// errno once the connection broke.
[[nodiscard]] int ProcessPending(sd_bus* bus);

/// The user's session bus (DBUS_SESSION_BUS_ADDRESS, else $XDG_RUNTIME_DIR/bus), connected and
/// greeted; what failed when there is none.
[[nodiscard]] std::expected<BusPtr, Error> OpenSessionBus();

/// The unique name that owns `name` now; empty when nobody does, the error when the bus could
/// not say.
[[nodiscard]] std::expected<std::string, Error> NameOwner(sd_bus* bus, const char* name);

/// Calls `handler` with `userdata` on each NameOwnerChanged the bus sends for `name` (its
/// arguments: the name, the old owner, the new one), until the returned slot goes.
[[nodiscard]] std::expected<SlotPtr, Error> MatchOwnerChanges(sd_bus* bus, const std::string& name,
                                                              sd_bus_message_handler_t handler,
                                                              void* userdata);

}  // namespace dca::systemd
