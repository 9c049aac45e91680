/*
 * Opens a connection to the system bus, makes method-call messages and sends them, turning
 * sd-bus's negative errno results into Error values. The three functions are used in that order,
 * and each hands its sd-bus object to an owning pointer.
 */
#include "platform/linux/colour/colord/Bus.hpp"

#include <string>

namespace dca::colour::colord {

std::expected<BusPtr, Error> OpenSystemBus() {
  sd_bus* opened = nullptr;
  const int result = sd_bus_open_system(&opened);
  // Owned before the result is looked at, so that whatever was set is released on the way out of a
  // failure.
  BusPtr bus(opened);
  if (result < 0) {
    return std::unexpected(Error{"connect to the system bus", ErrnoText(result)});
  }
  return bus;
}

std::expected<MessagePtr, Error> NewCall(sd_bus* bus, const char* service, const char* path,
                                         const char* interface, const char* method) {
  sd_bus_message* message = nullptr;
  const int result =
      sd_bus_message_new_method_call(bus, &message, service, path, interface, method);
  MessagePtr call(message);
  if (result < 0) {
    return std::unexpected(Error{std::string("make a call of ") + method, ErrnoText(result)});
  }
  return call;
}

std::expected<MessagePtr, Error> Call(sd_bus* bus, sd_bus_message* call) {
  systemd::BusError error;
  sd_bus_message* reply = nullptr;
  const int result = sd_bus_call(bus, call, kCallTimeoutMicroseconds, error.get(), &reply);
  MessagePtr owned(reply);
  if (result < 0) {
    // The method's name is read back from the message itself, so the caller need not pass it.
    const char* member = sd_bus_message_get_member(call);
    return std::unexpected(Error{member != nullptr ? member : "call", error.Text(result)});
  }
  return owned;
}

}  // namespace dca::colour::colord
