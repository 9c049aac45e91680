/*
 * Wraps sd-bus calls so that failures come back as readable errors and what they allocate is
 * released by owning handles. A caller opens the connection first, then asks who owns a name or
 * registers a match on it. Match handlers run while messages are processed, so the connection must
 * be pumped for owner changes to arrive.
 */
#include "platform/linux/systemd/SdBus.hpp"

#include <cstring>

namespace dca::systemd {

std::string ErrnoText(int result) {
  // Either sign works: -2 and 2 both give ENOENT's text.
  return std::strerror(result < 0 ? -result : result);
}

std::string BusError::Text(int result) const {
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

int ProcessPending(sd_bus* bus) {
  int processed = 0;
  do {
    // A positive result means progress was made and more may be waiting; 0 or an error ends the
    // loop.
    processed = sd_bus_process(bus, nullptr);
  } while (processed > 0);
  return processed;
}

std::expected<BusPtr, Error> OpenSessionBus() {
  sd_bus* opened = nullptr;
  const int result = sd_bus_open_user(&opened);
  BusPtr bus(opened);
  if (result < 0) {
    return std::unexpected(Error{"sd_bus_open_user", ErrnoText(result)});
  }
  // sd_bus_open_user only starts connecting: the socket may not be there at all.
  const char* unique = nullptr;
  // The bus assigns this name in its reply to Hello, so asking blocks until the handshake succeeds
  // or fails.
  const int greeted = sd_bus_get_unique_name(bus.get(), &unique);
  if (greeted < 0) {
    return std::unexpected(Error{"connecting to the session bus", ErrnoText(greeted)});
  }
  return bus;
}

std::expected<std::string, Error> NameOwner(sd_bus* bus, const char* name) {
  BusError error;
  sd_bus_message* reply = nullptr;
  const int result =
      sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                         "org.freedesktop.DBus", "GetNameOwner", error.get(), &reply, "s", name);
  const MessagePtr owned(reply);
  if (result < 0) {
    // The bus reports an unowned name as an error, yet here it is a valid answer.
    if (sd_bus_error_has_name(error.get(), "org.freedesktop.DBus.Error.NameHasNoOwner") != 0) {
      return std::string();
    }
    return std::unexpected(Error{"GetNameOwner " + std::string(name), error.Text(result)});
  }
  const char* owner = nullptr;
  const int read = sd_bus_message_read(reply, "s", &owner);
  if (read < 0) {
    return std::unexpected(Error{"GetNameOwner " + std::string(name), ErrnoText(read)});
  }
  // `owner` points into the reply, which `owned` releases on return, so the text is copied.
  return std::string(owner);
}

std::expected<SlotPtr, Error> MatchOwnerChanges(sd_bus* bus, const std::string& name,
                                                sd_bus_message_handler_t handler, void* userdata) {
  const std::string rule =
      "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
      "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='" +
      name + "'";
  sd_bus_slot* slot = nullptr;
  // `userdata` is kept as a bare pointer, so it must outlive the slot.
  const int result = sd_bus_add_match(bus, &slot, rule.c_str(), handler, userdata);
  SlotPtr match(slot);
  if (result < 0) {
    return std::unexpected(Error{"matching NameOwnerChanged of " + name, ErrnoText(result)});
  }
  return match;
}

}  // namespace dca::systemd
