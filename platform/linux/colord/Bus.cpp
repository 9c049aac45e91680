/*
 * Wraps sd-bus connections, messages and calls in owning handles and turns failures into readable
 * text. A caller opens one of the two buses, makes a message with NewCall, appends its arguments
 * and hands it to Call, which blocks until the answer or the time limit. HasOwner takes that same
 * path with a question to the bus daemon itself. No state is shared apart from the connection
 * passed in.
 */
#include "platform/linux/colord/Bus.hpp"

#include <cstring>
#include <string>

namespace dca::colour {
namespace {

// An error filled in by a failed call, freed with it.
class BusError {
 public:
  BusError() = default;
  BusError(const BusError&) = delete;
  BusError& operator=(const BusError&) = delete;
  ~BusError() { sd_bus_error_free(&error_); }

  [[nodiscard]] sd_bus_error* get() { return &error_; }
  // Prefers the name and message of the bus error; when that was left unset, the errno text of
  // `result` has to do.
  [[nodiscard]] std::string Text(int result) const {
    if (sd_bus_error_is_set(&error_) == 0) {
      return ErrnoText(result);
    }
    std::string text = error_.name;
    if (error_.message != nullptr) {
      text += ": ";
      text += error_.message;
    }
    return text;
  }

 private:
  sd_bus_error error_ = SD_BUS_ERROR_NULL;
};

std::expected<BusPtr, std::string> Opened(int result, sd_bus* bus, const char* which) {
  BusPtr owned(bus);
  if (result < 0) {
    return std::unexpected(std::string("cannot connect to the ") + which + ": " +
                           ErrnoText(result));
  }
  return owned;
}

}  // namespace

std::string ErrnoText(int result) {
  // Either sign will do: -2 and 2 both give the text of ENOENT.
  const int error = result < 0 ? -result : result;
  return std::strerror(error);
}

std::expected<BusPtr, std::string> OpenSessionBus() {
  sd_bus* bus = nullptr;
  const int result = sd_bus_open_user(&bus);
  return Opened(result, bus, "session bus");
}

std::expected<BusPtr, std::string> OpenSystemBus() {
  sd_bus* bus = nullptr;
  const int result = sd_bus_open_system(&bus);
  return Opened(result, bus, "system bus");
}

std::expected<MessagePtr, std::string> NewCall(sd_bus* bus, const char* service, const char* path,
                                               const char* interface, const char* method) {
  sd_bus_message* message = nullptr;
  const int result =
      sd_bus_message_new_method_call(bus, &message, service, path, interface, method);
  if (result < 0) {
    return std::unexpected(std::string("cannot make a call of ") + method + ": " +
                           ErrnoText(result));
  }
  return MessagePtr(message);
}

std::expected<MessagePtr, std::string> Call(sd_bus* bus, sd_bus_message* call) {
  BusError error;
  sd_bus_message* reply = nullptr;
  const int result = sd_bus_call(bus, call, kCallTimeoutMicroseconds, error.get(), &reply);
  // Owned before the check, so that a reply is released on both ways out.
  MessagePtr owned(reply);
  if (result < 0) {
    const char* member = sd_bus_message_get_member(call);
    return std::unexpected(std::string(member != nullptr ? member : "call") + ": " +
                           error.Text(result));
  }
  return owned;
}

// A call that cannot be made, fails or times out also gives false, so false is no proof that the
// name is free.
bool HasOwner(sd_bus* bus, const char* name) {
  auto call = NewCall(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                      "NameHasOwner");
  if (!call || sd_bus_message_append(call->get(), "s", name) < 0) {
    return false;
  }
  const auto reply = Call(bus, call->get());
  // sd-bus stores a "b" as an int; a C++ bool here would be written past its end.
  int owned = 0;
  return reply && sd_bus_message_read(reply->get(), "b", &owned) >= 0 && owned != 0;
}

}  // namespace dca::colour
