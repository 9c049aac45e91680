#pragma once

#include <systemd/sd-bus.h>

#include <cstdint>
#include <expected>

#include "platform/Error.hpp"
#include "platform/linux/systemd/SdBus.hpp"

namespace dca::colour::colord {

using systemd::BusPtr;
using systemd::ErrnoText;
using systemd::MessagePtr;
using systemd::SlotPtr;

/// How long a call waits for its answer: a service that hangs must not hang the window.
inline constexpr std::uint64_t kCallTimeoutMicroseconds = 3'000'000;

/// The system bus (DBUS_SYSTEM_BUS_ADDRESS, else the standard socket), or what failed.
[[nodiscard]] std::expected<BusPtr, Error> OpenSystemBus();

/// A method call to fill with arguments, or what failed.
[[nodiscard]] std::expected<MessagePtr, Error> NewCall(sd_bus* bus, const char* service,
                                                       const char* path, const char* interface,
                                                       const char* method);
/// Sends `call` and waits for its answer; the method and the error's name and message when it
/// fails. Signals that arrive meanwhile wait in the connection's queue for sd_bus_process.
[[nodiscard]] std::expected<MessagePtr, Error> Call(sd_bus* bus, sd_bus_message* call);

}  // namespace dca::colour::colord
