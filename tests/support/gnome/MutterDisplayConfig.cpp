/*
 * Talks to Mutter over the session bus with sd-bus to list the CRTCs in use and to read, write and
 * await their gamma tables. Each request is built by NewCall, sent and owned by Reply, and its
 * fields are read in the order of the wire format, with Check turning failures into exceptions.
 * Gamma and SetGamma first fetch the current serial through a GetResources call of their own,
 * because they must send it along. All calls share one bus connection that lives as long as the
 * object.
 */
#include "tests/support/gnome/MutterDisplayConfig.hpp"

#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

namespace dca::gnome {
namespace {

using namespace std::chrono_literals;

// Serves as the bus name and as the interface name in NewCall.
constexpr const char* kName = "org.gnome.Mutter.DisplayConfig";
constexpr const char* kPath = "/org/gnome/Mutter/DisplayConfig";
constexpr std::size_t kEntries = 256;

// sd-bus reports failure as a negative errno, so the sign is flipped for strerror. Zero and
// positive results pass, which leaves the end of an array (0) for the caller to detect.
void Check(int result, const char* what) {
  if (result < 0) {
    throw std::runtime_error(std::string("DisplayConfig: ") + what + ": " + std::strerror(-result));
  }
}

// A method call's reply, freed at the end; throws with Mutter's answer when the call failed.
class Reply {
 public:
  // Takes over the caller's reference to `call` and drops it whether the call succeeds or not, so
  // the caller must not use the message afterwards. The timeout of 0 selects sd-bus's default.
  Reply(sd_bus* bus, sd_bus_message* call) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    const int result = sd_bus_call(bus, call, 0, &error, &reply_);
    sd_bus_message_unref(call);
    if (result < 0) {
      // Copied into a string first, since freeing the error also frees its message.
      const std::string text = error.message != nullptr ? error.message : std::strerror(-result);
      sd_bus_error_free(&error);
      throw std::runtime_error(std::string("DisplayConfig call failed: ") + text);
    }
  }
  // A copy would drop the same reference twice.
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  ~Reply() { sd_bus_message_unref(reply_); }
  [[nodiscard]] sd_bus_message* get() const { return reply_; }

 private:
  sd_bus_message* reply_ = nullptr;
};

// The caller owns the message until it hands it to a Reply.
sd_bus_message* NewCall(sd_bus* bus, const char* method) {
  sd_bus_message* call = nullptr;
  Check(sd_bus_message_new_method_call(bus, &call, kName, kPath, kName, method), method);
  return call;
}

}  // namespace

MutterDisplayConfig::MutterDisplayConfig() {
  Check(sd_bus_open_user(&bus_), "no session bus");
}

MutterDisplayConfig::~MutterDisplayConfig() {
  sd_bus_flush_close_unref(bus_);
}

// The serial is the first field of the reply, so the rest can stay unread.
std::uint32_t MutterDisplayConfig::Serial() {
  const Reply reply(bus_, NewCall(bus_, "GetResources"));
  std::uint32_t serial = 0;
  Check(sd_bus_message_read(reply.get(), "u", &serial), "GetResources' serial");
  return serial;
}

namespace {

// The ids of the CRTCs of a GetResources reply (read up to them) that show a mode.
std::vector<std::uint32_t> ReadActiveCrtcs(sd_bus_message* m) {
  // Each CRTC: id, winsys id, x, y, width, height, current mode (-1 for none), transform, the
  // transforms it can do, properties.
  Check(sd_bus_message_enter_container(m, 'a', "(uxiiiiiuaua{sv})"), "GetResources' CRTCs");
  std::vector<std::uint32_t> active;
  for (;;) {
    // Gives 0 once the array has no more elements, which ends the loop; a negative result has
    // already thrown in Check.
    const int entered = sd_bus_message_enter_container(m, 'r', "uxiiiiiuaua{sv}");
    Check(entered, "a CRTC");
    if (entered == 0) {
      break;
    }
    std::uint32_t id = 0;
    std::int64_t winsys = 0;
    std::int32_t x = 0, y = 0, width = 0, height = 0, mode = 0;
    std::uint32_t transform = 0;
    Check(sd_bus_message_read(m, "uxiiiiiu", &id, &winsys, &x, &y, &width, &height, &mode,
                              &transform),
          "a CRTC's fields");
    // A struct can only be left once all of its fields are consumed, so the unwanted ones are
    // skipped explicitly.
    Check(sd_bus_message_skip(m, "aua{sv}"), "a CRTC's transforms and properties");
    Check(sd_bus_message_exit_container(m), "a CRTC");
    // Mode 0 is a valid mode; only a negative one means that the CRTC is off.
    if (mode >= 0) {
      active.push_back(id);
    }
  }
  // Leaves the read position at the outputs, where ReadOutputs has to start.
  Check(sd_bus_message_exit_container(m), "GetResources' CRTCs");
  return active;
}

// The connector of the output each CRTC drives, from a GetResources reply read up to its outputs.
std::vector<MutterCrtc> ReadOutputs(sd_bus_message* m) {
  // Each output: id, winsys id, current CRTC (-1 for none), possible CRTCs, name, modes, clones,
  // properties.
  Check(sd_bus_message_enter_container(m, 'a', "(uxiausauaua{sv})"), "GetResources' outputs");
  std::vector<MutterCrtc> driven;
  for (;;) {
    const int entered = sd_bus_message_enter_container(m, 'r', "uxiausauaua{sv}");
    Check(entered, "an output");
    if (entered == 0) {
      break;
    }
    std::uint32_t id = 0;
    std::int64_t winsys = 0;
    std::int32_t crtc = 0;
    const char* name = nullptr;
    Check(sd_bus_message_read(m, "uxi", &id, &winsys, &crtc), "an output's fields");
    Check(sd_bus_message_skip(m, "au"), "an output's possible CRTCs");
    Check(sd_bus_message_read(m, "s", &name), "an output's name");
    Check(sd_bus_message_skip(m, "auaua{sv}"), "an output's modes, clones and properties");
    Check(sd_bus_message_exit_container(m), "an output");
    // Tested before the cast, which would turn -1 into the id 4294967295.
    if (crtc >= 0) {
      // `name` points into the reply; the string in MutterCrtc keeps a copy that outlives it.
      driven.push_back({static_cast<std::uint32_t>(crtc), name});
    }
  }
  return driven;
}

}  // namespace

// Joins two lists of one reply, so both describe the same state. The fields come in sequence:
// serial, CRTCs, then outputs, and the reads must keep that order. A CRTC without an output is
// left out, and one that drives several outputs appears once, with the first of them.
std::vector<MutterCrtc> MutterDisplayConfig::ActiveCrtcs() {
  const Reply reply(bus_, NewCall(bus_, "GetResources"));
  std::uint32_t serial = 0;
  Check(sd_bus_message_read(reply.get(), "u", &serial), "GetResources' serial");
  const std::vector<std::uint32_t> active = ReadActiveCrtcs(reply.get());
  const std::vector<MutterCrtc> outputs = ReadOutputs(reply.get());
  std::vector<MutterCrtc> crtcs;
  for (const std::uint32_t id : active) {
    for (const MutterCrtc& output : outputs) {
      if (output.id == id) {
        crtcs.push_back(output);
        break;
      }
    }
  }
  return crtcs;
}

// Copies the three channels one after another, so channel c fills the words from 256 * c on: 0 to
// 255, 256 to 511 and 512 to 767.
xtest::ServerWords MutterDisplayConfig::Gamma(std::uint32_t crtc) {
  sd_bus_message* call = NewCall(bus_, "GetCrtcGamma");
  Check(sd_bus_message_append(call, "uu", Serial(), crtc), "GetCrtcGamma's arguments");
  const Reply reply(bus_, call);
  xtest::ServerWords words{};
  for (std::size_t c = 0; c < 3; ++c) {
    const void* data = nullptr;
    std::size_t size = 0;
    Check(sd_bus_message_read_array(reply.get(), 'q', &data, &size), "a gamma channel");
    // The size is in bytes: 256 entries of 2 bytes make 512. Checking it before the copy keeps a
    // larger table from running past the channel's share of `words`.
    if (size != kEntries * sizeof(std::uint16_t)) {
      throw std::runtime_error("CRTC " + std::to_string(crtc) + " has " + std::to_string(size / 2) +
                               " gamma entries, not 256");
    }
    std::memcpy(words.data() + kEntries * c, data, size);
  }
  return words;
}

void MutterDisplayConfig::SetGamma(std::uint32_t crtc, const xtest::ServerWords& words) {
  sd_bus_message* call = NewCall(bus_, "SetCrtcGamma");
  Check(sd_bus_message_append(call, "uu", Serial(), crtc), "SetCrtcGamma's arguments");
  for (std::size_t c = 0; c < 3; ++c) {
    Check(sd_bus_message_append_array(call, 'q', words.data() + kEntries * c,
                                      kEntries * sizeof(std::uint16_t)),
          "a gamma channel");
  }
  // Waits for the answer, so that a refusal by Mutter throws here.
  const Reply reply(bus_, call);
}

// Reads at least once, even with a limit of 0. Running out of time does not throw: the caller
// compares the returned words with the expected ones.
xtest::ServerWords MutterDisplayConfig::WaitForGamma(std::uint32_t crtc,
                                                     const xtest::ServerWords& words,
                                                     std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  xtest::ServerWords now = Gamma(crtc);
  while (now != words && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
    now = Gamma(crtc);
  }
  return now;
}

}  // namespace dca::gnome
