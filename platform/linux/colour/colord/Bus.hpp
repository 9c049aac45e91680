#pragma once

#include <systemd/sd-bus.h>

#include <cstdint>
#include <expected>
#include <string>

#include "platform/linux/systemd/SdBus.hpp"

namespace dca::colour::colord {

using systemd::BusPtr;
using systemd::ErrnoText;
using systemd::MessagePtr;
using systemd::SlotPtr;

/// How long a call waits for its answer: a service that hangs must not hang the window.
inline constexpr std::uint64_t kCallTimeoutMicroseconds = 3'000'000;

/// The system bus (DBUS_SYSTEM_BUS_ADDRESS, else the standard socket), or what failed.
[[nodiscard]] std::expected<BusPtr, std::string> OpenSystemBus();

/// A method call to fill with arguments, or what failed.
[[nodiscard]] std::expected<MessagePtr, std::string> NewCall(sd_bus* bus, const char* service,
                                                             const char* path,
                                                             const char* interface,
                                                             const char* method);
/// Sends `call` and waits for its answer; the error's name and message when it fails.
[[nodiscard]] std::expected<MessagePtr, std::string> Call(sd_bus* bus, sd_bus_message* call);

}  // namespace dca::colour::colord
