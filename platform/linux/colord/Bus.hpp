#pragma once

#include <systemd/sd-bus.h>

#include <cstdint>
#include <expected>
#include <string>

#include "platform/UniqueHandle.hpp"

namespace dca::colour {

/// A bus connection; what is still queued is sent before it closes.
using BusPtr = UniqueHandle<sd_bus*, &sd_bus_flush_close_unref>;
using MessagePtr = UniqueHandle<sd_bus_message*, &sd_bus_message_unref>;
/// A registration on a bus (a match), undone when released.
using SlotPtr = UniqueHandle<sd_bus_slot*, &sd_bus_slot_unref>;

/// How long a call waits for its answer: a service that hangs must not hang the window.
inline constexpr std::uint64_t kCallTimeoutMicroseconds = 3'000'000;

/// The text of a negative errno value as sd-bus returns them.
[[nodiscard]] std::string ErrnoText(int result);

/// The session bus (DBUS_SESSION_BUS_ADDRESS, else $XDG_RUNTIME_DIR/bus), or what failed.
[[nodiscard]] std::expected<BusPtr, std::string> OpenSessionBus();
/// The system bus (DBUS_SYSTEM_BUS_ADDRESS, else the standard socket), or what failed.
[[nodiscard]] std::expected<BusPtr, std::string> OpenSystemBus();

/// A method call to fill with arguments, or what failed.
[[nodiscard]] std::expected<MessagePtr, std::string> NewCall(sd_bus* bus, const char* service,
                                                             const char* path,
                                                             const char* interface,
                                                             const char* method);
/// Sends `call` and waits for its answer; the error's name and message when it fails.
[[nodiscard]] std::expected<MessagePtr, std::string> Call(sd_bus* bus, sd_bus_message* call);

/// Whether `name` has an owner on the bus now.
[[nodiscard]] bool HasOwner(sd_bus* bus, const char* name);

}  // namespace dca::colour
