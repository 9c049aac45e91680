#pragma once

// What the holder's tests share: a session (a runtime directory, a private session bus and a
// test compositor with two outputs) and the holders started in it.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DisplayGamma.hpp"
#include "platform/linux/systemd/SdBus.hpp"
#include "platform/linux/wayland/holder/HolderBus.hpp"
#include "platform/linux/wayland/holder/HolderStart.hpp"
#include "tests/support/ScreenSteps.hpp"
#include "tests/support/dbus/PrivateBus.hpp"
#include "tests/support/wayland/TestCompositor.hpp"

namespace dca::holder {

using wltest::EventsOf;
using wltest::GammaEvent;
using wltest::GammaEventKind;
using wltest::TestCompositor;

// A fresh directory, removed with everything in it.
class TempDirectory {
 public:
  TempDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "dca-holder-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
  }
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;
  ~TempDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  [[nodiscard]] const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

inline bool Readable(int fd, std::chrono::milliseconds limit) {
  pollfd polled{fd, POLLIN, 0};
  return poll(&polled, 1, static_cast<int>(limit.count())) > 0;
}

inline systemd::BusPtr Connect() {
  std::expected<systemd::BusPtr, Error> bus = systemd::OpenSessionBus();
  if (!bus) {
    throw std::runtime_error(bus.error().Text());
  }
  return std::move(*bus);
}

inline std::string OwnerOf(sd_bus* bus, const std::string& name) {
  const std::expected<std::string, Error> owner = systemd::NameOwner(bus, name.c_str());
  return owner.value_or("?");
}

inline std::vector<GammaEvent> Tables(const TestCompositor& compositor, const std::string& output) {
  return EventsOf(compositor.Events(), GammaEventKind::SetGamma, output);
}

// One ramp to one output, the answer as it comes.
// One session: a runtime directory and a private session bus in it, found through
// DBUS_SESSION_BUS_ADDRESS as the program finds the user's, and a compositor with two outputs
// named by WAYLAND_DISPLAY.
class BusTest : public ::testing::Test {
 protected:
  BusTest() {
    setenv("XDG_RUNTIME_DIR", runtime_.Path().c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", bus_.Address().c_str(), 1);
    setenv("WAYLAND_DISPLAY", compositor_.SocketPath().c_str(), 1);
    compositor_.AddOutput("OUT-256", 256);
    compositor_.AddOutput("OUT-1024", 1024);
  }

  TempDirectory runtime_;
  bustest::PrivateBus bus_{runtime_.Path() + "/bus"};
  TestCompositor compositor_;
  const std::string name_ = HolderBusName(compositor_.SocketPath());
};

// Starting holders as the program does, with the test holder on the test compositor.
class StartTest : public BusTest {
 protected:
  ~StartTest() override {
    for (const pid_t pid : Starts()) {
      kill(pid, SIGTERM);
    }
  }

  [[nodiscard]] std::vector<pid_t> Starts() const {
    std::vector<pid_t> pids;
    std::ifstream in(runtime_.Path() + "/holder-starts");
    for (pid_t pid = 0; in >> pid;) {
      pids.push_back(pid);
    }
    return pids;
  }

  [[nodiscard]] std::string HolderLog() const {
    std::ifstream in(runtime_.Path() + "/holder-log");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  [[nodiscard]] static HolderLaunch Launch() {
    return HolderLaunch{DCA_TEST_GAMMA_HOLDER, {"dca_test_gamma_holder"}};
  }
};

}  // namespace dca::holder
