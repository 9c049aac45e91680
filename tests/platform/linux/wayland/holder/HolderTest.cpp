// The gamma holder on a private session bus: its names, the service and its clients over an
// in-memory display, starting holders as the program does, and who may reach them. Some cases
// switch to another user, so these run as root.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <systemd/sd-id128.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/LinuxDisplayGamma.hpp"
#include "platform/linux/posix/FileDescriptor.hpp"
#include "platform/linux/systemd/SdBus.hpp"
#include "platform/linux/wayland/holder/HolderBus.hpp"
#include "platform/linux/wayland/holder/HolderClient.hpp"
#include "platform/linux/wayland/holder/HolderService.hpp"
#include "platform/linux/wayland/holder/HolderStart.hpp"
#include "tests/support/ExpectedRamp.hpp"
#include "tests/support/dbus/PrivateBus.hpp"
#include "tests/support/fakes/EventLog.hpp"
#include "tests/support/fakes/FakeDisplayGamma.hpp"
#include "tests/support/program/ProcessRun.hpp"
#include "tests/support/wayland/RecordingLog.hpp"

namespace dca::holder {
namespace {

using namespace std::chrono_literals;

constexpr uid_t kNobody = 65534;
constexpr const char* kDisplay = "wayland-test";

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

// Runs `body` in a child process as user `uid` (root needed to switch); its exit status, or -1.
int RunAs(uid_t uid, const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    if (setgid(uid) != 0 || setuid(uid) != 0) {
      _exit(100);
    }
    _exit(body());
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
    return -1;
  }
  return WEXITSTATUS(status);
}

bool Readable(int fd, std::chrono::milliseconds limit) {
  pollfd polled{fd, POLLIN, 0};
  return poll(&polled, 1, static_cast<int>(limit.count())) > 0;
}

systemd::BusPtr Connect() {
  std::expected<systemd::BusPtr, std::string> bus = systemd::OpenSessionBus();
  if (!bus) {
    throw std::runtime_error(bus.error());
  }
  return std::move(*bus);
}

std::string OwnerOf(sd_bus* bus, const std::string& name) {
  const std::expected<std::string, std::string> owner = systemd::NameOwner(bus, name.c_str());
  return owner.value_or("?");
}

// One session: a runtime directory and a private session bus in it, found through
// DBUS_SESSION_BUS_ADDRESS as the program finds the user's.
class BusTest : public ::testing::Test {
 protected:
  BusTest() {
    setenv("XDG_RUNTIME_DIR", runtime_.Path().c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", bus_.Address().c_str(), 1);
    setenv("WAYLAND_DISPLAY", kDisplay, 1);
  }

  TempDirectory runtime_;
  bustest::PrivateBus bus_{runtime_.Path() + "/bus"};
  const std::string name_ = HolderBusName(kDisplay);
};

// A holder on a thread of the test, serving an in-memory display with two outputs.
class HolderTest : public BusTest {
 protected:
  HolderTest() {
    second_ = display_.AddOutput(IdentityRamp());
    screen_ = std::move(*display_.OpenScreen());
    holderBus_ = Connect();
    if (sd_bus_request_name(holderBus_.get(), name_.c_str(), 0) < 0) {
      throw std::runtime_error("cannot take " + name_);
    }
    service_.emplace(
        holderBus_.get(), *screen_, [](OutputId id) { return 255U + id; }, log_);
    thread_ = std::thread([this] { static_cast<void>(service_->Run(stop_.get())); });
  }
  ~HolderTest() override { Stop(); }

  // Ends the holder and gives its name up, as a holder process that ends.
  void Stop() {
    if (thread_.joinable()) {
      const std::uint64_t one = 1;
      static_cast<void>(posix::WriteRetrying(stop_.get(), &one, sizeof(one)));
      thread_.join();
      service_.reset();
      holderBus_.reset();
    }
  }

  std::unique_ptr<HolderScreenGamma> Client(bool watched = true) {
    systemd::BusPtr bus = Connect();
    const std::string owner = OwnerOf(bus.get(), name_);
    auto client = HolderScreenGamma::Connect(std::move(bus), name_, owner, watched);
    if (!client) {
      throw std::runtime_error(client.error());
    }
    return std::move(*client);
  }

  fake::EventLog events_;
  fake::FakeDisplayGamma display_{events_};
  OutputId second_ = 0;
  std::unique_ptr<ScreenGamma> screen_;
  wltest::RecordingLog log_;
  systemd::BusPtr holderBus_;
  std::optional<HolderService> service_;
  posix::FileDescriptor stop_{eventfd(0, EFD_CLOEXEC)};
  std::thread thread_;
};

TEST(HolderBusName, OneValidNameOfItsOwnPerWaylandDisplay) {
  const std::string prefix = std::string(kInterface) + ".";
  const std::string longA = "/tmp/" + std::string(300, 'a') + "/wayland-1";
  const std::string longB = "/tmp/" + std::string(300, 'a') + "/wayland-2";
  struct Case {
    std::string display;
    std::string name;  // empty: a hash, checked below
  };
  const std::vector<Case> cases{
      {"wayland-0", prefix + "_wayland_2d0"},
      {"wayland_0", prefix + "_wayland_5f0"},
      {"0", prefix + "_0"},
      {"/tmp/c 1/wayland-0", prefix + "__2ftmp_2fc_201_2fwayland_2d0"},
      {"../x", prefix + "__2e_2e_2fx"},
      {"显", prefix + "__e6_98_be"},
      {longA, ""},
      {longB, ""},
  };
  // D-Bus: dot-separated elements of letters, digits and _, none starting with a digit.
  const std::regex valid("^[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)+$");
  std::vector<std::string> names;
  for (const Case& c : cases) {
    const std::string name = HolderBusName(c.display);
    if (!c.name.empty()) {
      EXPECT_EQ(name, c.name) << c.display;
    }
    EXPECT_LE(name.size(), 255U) << c.display;
    EXPECT_TRUE(std::regex_match(name, valid)) << name;
    EXPECT_EQ(HolderBusName(c.display), name) << "every run of the session finds the same name";
    EXPECT_EQ(name.rfind(prefix, 0), 0U) << name;
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end())
      << "two displays share a holder";
}

TEST_F(BusTest, TheBusTakesEveryHolderName) {
  systemd::BusPtr bus = Connect();
  for (const std::string& display : std::vector<std::string>{
           "wayland-0", "/tmp/c 1/wayland-0", "/tmp/" + std::string(300, 'a') + "/wayland-1"}) {
    EXPECT_GE(sd_bus_request_name(bus.get(), HolderBusName(display).c_str(), 0), 0) << display;
  }
}

TEST_F(HolderTest, ServesTheScreensOutputsRampsAndWrites) {
  const std::unique_ptr<HolderScreenGamma> client = Client();
  const std::vector<OutputId> outputs = client->Outputs();
  EXPECT_EQ(outputs, display_.ConnectedOutputs());
  ASSERT_EQ(outputs.size(), 2U);

  // The list on the bus carries each output's gamma size beside its id.
  systemd::BusPtr raw = Connect();
  systemd::BusError error;
  sd_bus_message* reply = nullptr;
  ASSERT_GE(sd_bus_call_method(raw.get(), name_.c_str(), kObjectPath, kInterface, kListingMethod,
                               error.get(), &reply, ""),
            0)
      << error.Text(-EIO);
  const systemd::MessagePtr listed(reply);
  ASSERT_GT(sd_bus_message_enter_container(reply, 'a', "(tus)"), 0);
  for (const OutputId id : outputs) {
    std::uint64_t listedId = 0;
    std::uint32_t size = 0;
    const char* outputName = nullptr;
    ASSERT_GT(sd_bus_message_read(reply, "(tus)", &listedId, &size, &outputName), 0);
    EXPECT_EQ(listedId, id);
    EXPECT_EQ(size, 255U + id);
  }

  const GammaRamp first = test::SpreadRamp(1);
  const GammaRamp second = test::SpreadRamp(2);
  const std::vector<OutputRamp> ramps{{outputs[0], &first}, {outputs[1], &second}};
  EXPECT_EQ(client->ApplyEach(ramps), (std::vector<bool>{true, true}));
  EXPECT_EQ(display_.OutputRampOf(outputs[0]), first);
  EXPECT_EQ(display_.OutputRampOf(outputs[1]), second);
  EXPECT_EQ(display_.WriteBatches(), 1) << "one wait for the display for both";
  EXPECT_EQ(client->Capture(outputs[0]), first);
  EXPECT_EQ(client->Capture(outputs[1]), second);
  EXPECT_EQ(client->Capture(999), std::nullopt);

  // A refused write, an unknown output and an entry without a ramp come back false, in place.
  display_.RefuseAppliesTo(second_, true);
  const std::vector<OutputRamp> mixed{
      {outputs[0], &second}, {second_, &first}, {999, &first}, {outputs[0], nullptr}};
  EXPECT_EQ(client->ApplyEach(mixed), (std::vector<bool>{true, false, false, false}));
  EXPECT_TRUE(log_.Says(systemd::Priority::Warning,
                        "output " + std::to_string(second_) + " refused the ramp"))
      << "the holder's log says which output refused";
  EXPECT_EQ(client->Outputs(), outputs) << "still served";
}

// The listing carries each output's name with its id and gamma size, primary first.
TEST_F(HolderTest, ListsTheOutputsByTheScreensNames) {
  display_.SetOutputName(fake::FakeDisplayGamma::kFirstOutput, "DP-1");
  display_.SetOutputName(second_, "HDMI-A-1");
  const std::unique_ptr<HolderScreenGamma> client = Client();
  const std::vector<OutputInfo> listing = client->Listing();
  ASSERT_EQ(listing.size(), 2U);
  EXPECT_EQ(listing[0].id, fake::FakeDisplayGamma::kFirstOutput);
  EXPECT_EQ(listing[0].name, "DP-1");
  EXPECT_TRUE(listing[0].primary);
  EXPECT_EQ(listing[0].gammaSize, 255U + fake::FakeDisplayGamma::kFirstOutput);
  EXPECT_EQ(listing[1].id, second_);
  EXPECT_EQ(listing[1].name, "HDMI-A-1");
  EXPECT_FALSE(listing[1].primary);
  EXPECT_EQ(listing[1].gammaSize, 255U + second_);

  display_.RemoveOutput(fake::FakeDisplayGamma::kFirstOutput);
  const std::vector<OutputInfo> after = client->Listing();
  ASSERT_EQ(after.size(), 1U);
  EXPECT_EQ(after[0].name, "HDMI-A-1");
  EXPECT_TRUE(after[0].primary);
}

TEST_F(HolderTest, TheNextClientFindsTheRampsTheLastOneSet) {
  const GammaRamp ramp = test::SpreadRamp(3);
  {
    const std::unique_ptr<HolderScreenGamma> window = Client();
    EXPECT_TRUE(ApplyOne(*window, second_, ramp));
  }
  const std::unique_ptr<HolderScreenGamma> next = Client(false);
  EXPECT_EQ(next->Capture(second_), ramp);
  EXPECT_EQ(display_.OutputRampOf(second_), ramp) << "the window's end changed nothing";
  EXPECT_TRUE(next->Changes().Empty()) << "a command watches nothing";
}

// Whether `client` learns of a change within a few seconds through its change source.
bool LearnsOfAChange(ScreenGamma& client) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!Readable(client.Changes().Descriptor(), 100ms)) {
      continue;
    }
    if (client.TakeChanges()) {
      return true;
    }
  }
  return false;
}

TEST_F(HolderTest, OutputChangesReachEveryClientUnaskedAlsoWhileItWaitsForAnAnswer) {
  const std::unique_ptr<HolderScreenGamma> watcher = Client();
  const std::unique_ptr<HolderScreenGamma> asker = Client();
  EXPECT_FALSE(Readable(watcher->Changes().Descriptor(), 50ms));
  EXPECT_FALSE(watcher->TakeChanges());

  const OutputId added = display_.AddOutput(IdentityRamp());
  // The in-memory display has no descriptor: the holder learns of it when a call wakes it, and
  // its news go out while the asker waits for that call's answer.
  const std::vector<OutputId> now = asker->Outputs();
  ASSERT_FALSE(now.empty());
  EXPECT_EQ(now.back(), added);
  EXPECT_TRUE(LearnsOfAChange(*asker)) << "the one that asked";
  EXPECT_TRUE(LearnsOfAChange(*watcher)) << "one that asked nothing";
  EXPECT_FALSE(watcher->TakeChanges()) << "told once";
  EXPECT_FALSE(Readable(watcher->Changes().Descriptor(), 50ms)) << "and quiet again";
  EXPECT_EQ(watcher->Outputs(), now);
}

TEST_F(HolderTest, ABadRequestIsRefusedAndLoggedAndOthersCarryOn) {
  const std::unique_ptr<HolderScreenGamma> bystander = Client();
  systemd::BusPtr raw = Connect();
  struct Case {
    const char* name;
    std::function<int(sd_bus_message*)> append;
    const char* method;
    const char* logged;  // what the holder's log says; null: nothing
  };
  const std::vector<std::int16_t> shortRamp(10, 1);
  const std::vector<Case> cases{
      {"a ramp of 10 words",
       [&](sd_bus_message* m) {
         int r = sd_bus_message_open_container(m, 'a', "(tan)");
         r = r < 0 ? r : sd_bus_message_open_container(m, 'r', "tan");
         r = r < 0 ? r : sd_bus_message_append(m, "t", std::uint64_t{1});
         r = r < 0 ? r : sd_bus_message_append_array(m, 'n', shortRamp.data(), 20);
         r = r < 0 ? r : sd_bus_message_close_container(m);
         return r < 0 ? r : sd_bus_message_close_container(m);
       },
       kApplyEachMethod, "a ramp of 10 words for output 1, not 768"},
      {"the wrong arguments", [](sd_bus_message* m) { return sd_bus_message_append(m, "s", "x"); },
       kApplyEachMethod, nullptr},
      {"Capture without an id", [](sd_bus_message*) { return 0; }, kCaptureMethod, nullptr},
      {"a method that is not there", [](sd_bus_message*) { return 0; }, "SetRamps", nullptr},
  };
  for (const Case& c : cases) {
    sd_bus_message* made = nullptr;
    ASSERT_GE(sd_bus_message_new_method_call(raw.get(), &made, name_.c_str(), kObjectPath,
                                             kInterface, c.method),
              0);
    const systemd::MessagePtr call(made);
    ASSERT_GE(c.append(call.get()), 0) << c.name;
    systemd::BusError error;
    sd_bus_message* reply = nullptr;
    EXPECT_LT(sd_bus_call(raw.get(), call.get(), 5'000'000, error.get(), &reply), 0) << c.name;
    sd_bus_message_unref(reply);
    EXPECT_NE(error.get()->name, nullptr) << c.name;
    if (c.logged != nullptr) {
      EXPECT_TRUE(log_.Says(systemd::Priority::Warning, c.logged)) << c.name;
    }
  }
  EXPECT_EQ(bystander->Outputs(), display_.ConnectedOutputs());
  EXPECT_TRUE(display_.Applies().empty()) << "a bad request reached the display";
}

TEST_F(HolderTest, AClientLearnsThatTheHolderWentAndStaysQuiet) {
  const std::unique_ptr<HolderScreenGamma> client = Client();
  ASSERT_EQ(client->Outputs().size(), 2U);
  const int fd = client->Changes().Descriptor();
  Stop();
  EXPECT_TRUE(LearnsOfAChange(*client));
  EXPECT_TRUE(client->Outputs().empty());
  EXPECT_EQ(client->Capture(second_), std::nullopt);
  const GammaRamp ramp = test::SpreadRamp(4);
  EXPECT_FALSE(ApplyOne(*client, second_, ramp));
  // The descriptor a window watches stays open and quiet: no busy loop on a gone holder.
  EXPECT_EQ(client->Changes().Descriptor(), fd);
  EXPECT_EQ(fcntl(fd, F_GETFD), FD_CLOEXEC);
  EXPECT_FALSE(Readable(fd, 50ms));
  EXPECT_FALSE(client->TakeChanges());
}

// A stand-in holder that gives private connections as the holder does and answers every other
// call to the holder's object on them with what `answer` makes.
class ScriptedHolder {
 public:
  using Answer = std::function<int(sd_bus_message* call, sd_bus_message* reply)>;

  ScriptedHolder(const std::string& name, Answer answer) : answer_(std::move(answer)) {
    bus_ = Connect();
    sd_bus_request_name(bus_.get(), name.c_str(), 0);
    sd_bus_slot* slot = nullptr;
    sd_bus_add_object(bus_.get(), &slot, kObjectPath, &Handle, this);
    slot_.reset(slot);
    thread_ = std::thread([this] {
      while (!stop_) {
        for (sd_bus* bus : {bus_.get(), peer_.get()}) {
          while (bus != nullptr && sd_bus_process(bus, nullptr) > 0) {
          }
        }
        std::array<pollfd, 2> polled{{{sd_bus_get_fd(bus_.get()), POLLIN, 0},
                                      {peer_ ? sd_bus_get_fd(peer_.get()) : -1, POLLIN, 0}}};
        static_cast<void>(poll(polled.data(), polled.size(), 20));
      }
    });
  }
  ScriptedHolder(const ScriptedHolder&) = delete;
  ScriptedHolder& operator=(const ScriptedHolder&) = delete;
  ~ScriptedHolder() {
    stop_ = true;
    thread_.join();
  }

 private:
  static int Handle(sd_bus_message* call, void* self, sd_bus_error* /*error*/) {
    auto& holder = *static_cast<ScriptedHolder*>(self);
    if (sd_bus_message_is_method_call(call, kInterface, kConnectMethod) > 0) {
      int pair[2];
      socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pair);
      const posix::FileDescriptor theirs(pair[1]);
      sd_bus* made = nullptr;
      sd_bus_new(&made);
      holder.peer_.reset(made);
      sd_id128_t id{};
      sd_id128_randomize(&id);
      sd_bus_set_fd(made, pair[0], pair[0]);
      sd_bus_set_server(made, 1, id);
      sd_bus_add_object(made, nullptr, kObjectPath, &Handle, self);
      sd_bus_start(made);
      return sd_bus_reply_method_return(call, "h", theirs.get());
    }
    sd_bus_message* made = nullptr;
    sd_bus_message_new_method_return(call, &made);
    const systemd::MessagePtr reply(made);
    holder.answer_(call, reply.get());
    return sd_bus_send(nullptr, reply.get(), nullptr);
  }

  Answer answer_;
  systemd::BusPtr bus_;
  systemd::BusPtr peer_;
  systemd::SlotPtr slot_;
  std::atomic<bool> stop_ = false;
  std::thread thread_;
};

TEST_F(BusTest, AClientGivesUpOnAHolderThatAnswersWrongly) {
  const GammaRamp ramp = test::SpreadRamp(4);
  const std::vector<std::int16_t> fewWords(5, 7);
  struct Case {
    const char* name;
    ScriptedHolder::Answer answer;
    std::function<bool(ScreenGamma&)> ask;  // true when the call failed as it should
  };
  const auto list = [](ScreenGamma& s) { return s.Outputs().empty(); };
  const std::vector<Case> cases{
      {"a string for the list",
       [](sd_bus_message*, sd_bus_message* r) { return sd_bus_message_append(r, "s", "x"); }, list},
      {"a ramp of five words",
       [&](sd_bus_message*, sd_bus_message* r) {
         return sd_bus_message_append_array(r, 'n', fewWords.data(), 10);
       },
       [](ScreenGamma& s) { return !s.Capture(1).has_value(); }},
      {"fewer results than ramps",
       [](sd_bus_message*, sd_bus_message* r) { return sd_bus_message_append(r, "ab", 1, 1); },
       [&ramp](ScreenGamma& s) {
         const std::vector<OutputRamp> two{{1, &ramp}, {2, &ramp}};
         return s.ApplyEach(two) == std::vector<bool>{false, false};
       }},
  };
  for (const Case& c : cases) {
    ScriptedHolder holder(name_, c.answer);
    systemd::BusPtr bus = Connect();
    const std::string owner = OwnerOf(bus.get(), name_);
    auto client = HolderScreenGamma::Connect(std::move(bus), name_, owner, true);
    ASSERT_TRUE(client.has_value()) << c.name;
    const int fd = (*client)->Changes().Descriptor();
    EXPECT_TRUE(c.ask(**client)) << c.name;
    EXPECT_TRUE((*client)->TakeChanges()) << c.name << ": the screen's outputs are gone";
    EXPECT_EQ((*client)->Changes().Descriptor(), fd) << c.name;
    EXPECT_FALSE(Readable(fd, 50ms)) << c.name;
    EXPECT_TRUE((*client)->Outputs().empty()) << c.name << ": given up for good";
  }
}

TEST_F(HolderTest, AnotherUserCannotReachTheHolder) {
  ASSERT_EQ(geteuid(), 0U) << "switching to another user needs root; run the tests as root";
  // Everyone may reach the socket itself, so that only the bus stands guard.
  ASSERT_EQ(chmod(runtime_.Path().c_str(), 0755), 0);
  ASSERT_EQ(chmod((runtime_.Path() + "/bus").c_str(), 0777), 0);
  const std::string name = name_;
  const int reached = RunAs(kNobody, [&name] {
    sd_bus* opened = nullptr;
    if (sd_bus_open_user(&opened) < 0) {
      return 0;
    }
    const systemd::BusPtr bus(opened);
    sd_bus_message* reply = nullptr;
    const int called = sd_bus_call_method(bus.get(), name.c_str(), kObjectPath, kInterface,
                                          kListingMethod, nullptr, &reply, "");
    sd_bus_message_unref(reply);
    return called < 0 ? 0 : 1;
  });
  EXPECT_EQ(reached, 0) << "another user's process was answered";
  EXPECT_EQ(Client()->Outputs(), display_.ConnectedOutputs()) << "still serving its user";
}

// Starting holders as the program does, with the test holder over an in-memory display.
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

  [[nodiscard]] static HolderLaunch Launch(const char* mode) {
    return HolderLaunch{DCA_TEST_GAMMA_HOLDER, {"dca_test_gamma_holder", mode}};
  }
};

// The probes the tests give the display service: a holder that runs is found without one.
wayland::WaylandGammaSupport Offered() {
  return wayland::WaylandGammaSupport::Offered;
}
wayland::WaylandGammaSupport NoProtocol() {
  return wayland::WaylandGammaSupport::NoProtocol;
}
wayland::WaylandGammaSupport NoConnection() {
  return wayland::WaylandGammaSupport::NoConnection;
}

TEST_F(StartTest, TheFirstRunStartsTheHolderAndTheNextOnesFindIt) {
  unsetenv("DISPLAY");
  const std::unique_ptr<DisplayGammaService> first =
      linux_gamma::MakeDisplayGamma(ChangeWatch::Watched, &Offered, Launch("serve"));
  OpenedScreen window = first->OpenScreen();
  ASSERT_TRUE(window.has_value()) << window.error().detail;
  ASSERT_EQ(Starts().size(), 1U);
  const std::vector<OutputId> outputs = (*window)->Outputs();
  ASSERT_EQ(outputs.size(), 2U);
  const GammaRamp ramp = test::SpreadRamp(5);
  EXPECT_TRUE(ApplyOne(**window, outputs.back(), ramp));
  window->reset();  // the window closes

  // A probe that found no compositor would send the next run to the X server, which is not there:
  // only the running holder can answer it.
  const std::unique_ptr<DisplayGammaService> next =
      linux_gamma::MakeDisplayGamma(ChangeWatch::Unwatched, &NoConnection, Launch("serve"));
  OpenedScreen command = next->OpenScreen();
  ASSERT_TRUE(command.has_value()) << command.error().detail;
  EXPECT_EQ((*command)->Outputs(), outputs);
  EXPECT_EQ((*command)->Capture(outputs.back()), ramp) << "the holder kept the ramp";
  EXPECT_EQ(Starts().size(), 1U) << "a second holder started";
}

TEST_F(StartTest, RunsThatStartAtOnceShareOneHolder) {
  constexpr int kRuns = 4;
  std::vector<pid_t> children;
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  posix::FileDescriptor owners(pipeFds[0]);
  posix::FileDescriptor ownersWrite(pipeFds[1]);
  for (int i = 0; i < kRuns; ++i) {
    const pid_t child = fork();
    if (child == 0) {
      std::expected<systemd::BusPtr, std::string> bus = systemd::OpenSessionBus();
      const std::expected<std::string, std::string> owner =
          bus ? StartHolder(bus->get(), name_, Launch("serve")) : std::unexpected(bus.error());
      const std::string line = owner.value_or("failed: " + owner.error()) + "\n";
      static_cast<void>(posix::WriteRetrying(ownersWrite.get(), line.data(), line.size()));
      _exit(owner ? 0 : 1);
    }
    children.push_back(child);
  }
  ownersWrite.reset();
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::string text(4096, '\0');
  text.resize(
      static_cast<std::size_t>(std::max<ssize_t>(read(owners.get(), text.data(), text.size()), 0)));
  std::istringstream lines(text);
  std::vector<std::string> seen;
  for (std::string line; std::getline(lines, line);) {
    seen.push_back(line);
  }
  ASSERT_EQ(seen.size(), static_cast<std::size_t>(kRuns));
  EXPECT_EQ(std::count(seen.begin(), seen.end(), seen.front()), std::ptrdiff_t{kRuns})
      << "two holders answered";
  // Any holders started beside the first one ended at once, leaving it the name.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  std::vector<pid_t> alive;
  do {
    alive.clear();
    for (const pid_t pid : Starts()) {
      if (!drive::ProcessEnded(pid)) {
        alive.push_back(pid);
      }
    }
  } while (alive.size() > 1 && std::chrono::steady_clock::now() < deadline);
  EXPECT_EQ(alive.size(), 1U);
  EXPECT_EQ(OwnerOf(Connect().get(), name_), seen.front());
}

TEST_F(StartTest, OneHolderPerSessionAndDisplay) {
  systemd::BusPtr bus = Connect();
  const std::string other = HolderBusName("wayland-other");
  const std::expected<std::string, std::string> first =
      StartHolder(bus.get(), name_, Launch("serve"));
  setenv("WAYLAND_DISPLAY", "wayland-other", 1);
  const std::expected<std::string, std::string> second =
      StartHolder(bus.get(), other, Launch("serve"));
  ASSERT_TRUE(first.has_value()) << first.error();
  ASSERT_TRUE(second.has_value()) << second.error();
  EXPECT_NE(*first, *second) << "two displays of one session share a holder";

  // Another session of the same user, with a display of the same name: a holder of its own.
  TempDirectory otherRuntime;
  bustest::PrivateBus otherBus(otherRuntime.Path() + "/bus");
  setenv("WAYLAND_DISPLAY", kDisplay, 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", otherBus.Address().c_str(), 1);
  systemd::BusPtr otherConnection = Connect();
  const std::expected<std::string, std::string> third =
      StartHolder(otherConnection.get(), name_, Launch("serve"));
  ASSERT_TRUE(third.has_value()) << third.error();
  EXPECT_EQ(Starts().size(), 3U);
  std::size_t alive = 0;
  for (const pid_t pid : Starts()) {
    alive += drive::ProcessEnded(pid) ? 0U : 1U;
  }
  EXPECT_EQ(alive, 3U);
  EXPECT_EQ(OwnerOf(bus.get(), name_), *first) << "the other session's holder took this one's";
}

TEST_F(StartTest, AStartThatCannotServeSaysWhyWithoutWaitingItOut) {
  unsetenv("DISPLAY");
  struct Case {
    const char* name;
    HolderLaunch launch;
    const char* logged;  // in the holder's log; null: it never ran
  };
  const std::vector<Case> cases{
      {"a holder that cannot reach the compositor", Launch("no-screen"),
       "no compositor in mode no-screen"},
      {"a program that is not there", HolderLaunch{runtime_.Path() + "/missing", {"missing"}},
       nullptr},
  };
  for (const Case& c : cases) {
    const std::unique_ptr<DisplayGammaService> service =
        linux_gamma::MakeDisplayGamma(ChangeWatch::Watched, &Offered, c.launch);
    const auto before = std::chrono::steady_clock::now();
    const OpenedScreen opened = service->OpenScreen();
    EXPECT_LT(std::chrono::steady_clock::now() - before, kStartTimeout / 2) << c.name;
    ASSERT_FALSE(opened.has_value()) << c.name;
    EXPECT_EQ(opened.error().reason, NoScreenReason::NoDisplay) << c.name;
    EXPECT_NE(opened.error().detail.find("journalctl --user"), std::string::npos)
        << opened.error().detail;
    if (c.logged != nullptr) {
      EXPECT_NE(HolderLog().find(c.logged), std::string::npos) << HolderLog();
    }
  }
  EXPECT_EQ(OwnerOf(Connect().get(), name_), "");
}

TEST_F(StartTest, TheDisplayServiceSaysWhyThereIsNoScreen) {
  unsetenv("DISPLAY");
  TempDirectory empty;
  struct Case {
    const char* name;
    bool sessionBus;
    linux_gamma::WaylandProbe probe;
    NoScreenReason reason;
  };
  const std::vector<Case> cases{
      {"no session bus where a holder is needed", false, &Offered, NoScreenReason::NoSessionBus},
      {"a desktop without gamma control", true, &NoProtocol, NoScreenReason::DesktopGivesNoGamma},
      {"the same without a session bus", false, &NoProtocol, NoScreenReason::DesktopGivesNoGamma},
      {"no compositor and no X server", true, &NoConnection, NoScreenReason::NoDisplay},
      {"the same without a session bus", false, &NoConnection, NoScreenReason::NoDisplay},
  };
  for (const Case& c : cases) {
    if (c.sessionBus) {
      setenv("DBUS_SESSION_BUS_ADDRESS", bus_.Address().c_str(), 1);
      setenv("XDG_RUNTIME_DIR", runtime_.Path().c_str(), 1);
    } else {
      // Neither an address nor $XDG_RUNTIME_DIR/bus.
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
      setenv("XDG_RUNTIME_DIR", empty.Path().c_str(), 1);
    }
    const std::unique_ptr<DisplayGammaService> service =
        linux_gamma::MakeDisplayGamma(ChangeWatch::Unwatched, c.probe, Launch("serve"));
    const OpenedScreen opened = service->OpenScreen();
    ASSERT_FALSE(opened.has_value()) << c.name;
    EXPECT_EQ(opened.error().reason, c.reason) << c.name << ": " << opened.error().detail;
    EXPECT_FALSE(opened.error().detail.empty()) << c.name;
  }
  EXPECT_TRUE(Starts().empty()) << "a holder was started where none could serve";
}

}  // namespace
}  // namespace dca::holder
