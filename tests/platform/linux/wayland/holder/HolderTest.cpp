// The gamma holder on a private session bus over the test compositor: its names, the service and
// its clients, starting holders as the program does, and who may reach them. Some cases switch to
// another user, so these run as root.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/posix/FileDescriptor.hpp"
#include "platform/linux/systemd/SdBus.hpp"
#include "platform/linux/wayland/WaylandGamma.hpp"
#include "platform/linux/wayland/holder/HolderBus.hpp"
#include "platform/linux/wayland/holder/HolderClient.hpp"
#include "platform/linux/wayland/holder/HolderService.hpp"
#include "platform/linux/wayland/holder/HolderStart.hpp"
#include "tests/platform/linux/wayland/holder/HolderSession.hpp"
#include "tests/support/ExpectedRamp.hpp"
#include "tests/support/ReferenceResample.hpp"
#include "tests/support/ScreenSteps.hpp"
#include "tests/support/dbus/PrivateBus.hpp"
#include "tests/support/program/ProcessRun.hpp"
#include "tests/support/wayland/RecordingLog.hpp"
#include "tests/support/wayland/TestCompositor.hpp"

namespace dca::holder {
namespace {

using namespace std::chrono_literals;
using wltest::EventsOf;
using wltest::GammaEvent;
using wltest::GammaEventKind;
using wltest::TestCompositor;

// The conventional uid of `nobody` on Linux. RunAs passes the same number to setgid, so the child
// has neither root's user nor root's group when it tries the bus.
constexpr uid_t kNobody = 65534;

// Runs `body` in a child process as user `uid` (root needed to switch); its exit status, or -1.
int RunAs(uid_t uid, const std::function<int()>& body) {
  // The child holds only the forking thread, so the holder's thread from the fixture does not run
  // there. A body has to open its own bus connection: sd-bus refuses one carried across a fork.
  const pid_t child = fork();
  if (child == 0) {
    // The group goes first. Once setuid has given up root, the process may no longer change its
    // group.
    if (setgid(uid) != 0 || setuid(uid) != 0) {
      // 100 is neither of the results the caller's body returns (0 or 1), so a switch that failed
      // cannot pass for a refused or an answered call.
      _exit(100);
    }
    // _exit leaves without running destructors or exit handlers. A child that returned would go on
    // with the test a second time and tear down the fixture, removing the runtime directory the
    // parent still uses.
    _exit(body());
  }
  int status = 0;
  // The order of the checks counts: after a failed fork, waitpid(-1) would wait for whichever
  // child there is. A child killed by a signal also gives -1, since it has no exit status to read.
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
    return -1;
  }
  return WEXITSTATUS(status);
}

// Whether `client` learns of a change within a few seconds: from what its calls read meanwhile,
// or from its change source.
bool LearnsOfAChange(ScreenGamma& client) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < deadline) {
    // TakeChanges is asked before the wait, since news that an earlier call has already read
    // leaves the descriptor quiet. Waiting first would spend 100 ms for nothing.
    if (client.TakeChanges()) {
      return true;
    }
    // Only a pause between two looks, so its answer does not matter: readable or not, the next
    // round asks TakeChanges. With 100 ms a round and 5 s in all, a quiet client is asked about 50
    // times.
    static_cast<void>(Readable(client.Changes().Descriptor(), 100ms));
  }
  return false;
}

// What a client lists for the two outputs BusTest adds, in the order they were added; the first
// one is primary. Tests compare the whole list, so order and the primary mark count too.
const std::vector<OutputInfo> kListed{{.name = "OUT-256", .primary = true, .gammaSize = 256},
                                      {.name = "OUT-1024", .primary = false, .gammaSize = 1024}};

// A holder on a thread of the test, holding the compositor's controls.
class HolderTest : public BusTest {
 protected:
  // The name is taken before the thread starts, so Client() can look up its owner as soon as the
  // fixture stands. From the thread's start the connection, the screen and the service belong to
  // it: an sd-bus connection is not for two threads at once, and the test's thread leaves them
  // alone until Stop has joined. A throw on the way comes before there is a thread to join.
  HolderTest() {
    holderBus_ = Connect();
    if (sd_bus_request_name(holderBus_.get(), name_.c_str(), 0) < 0) {
      throw std::runtime_error("cannot take " + name_);
    }
    auto screen = wayland::WaylandScreenGamma::Open(log_, compositor_.SocketPath());
    if (!screen) {
      throw std::runtime_error(screen.error().error.Text());
    }
    screen_ = std::move(*screen);
    // The service is given the screen by reference, so screen_ has to live as long as service_
    // does.
    auto service = HolderService::Register(log_, holderBus_.get(), *screen_);
    if (!service) {
      throw std::runtime_error(service.error().Text());
    }
    service_ = std::move(*service);
    // Run's result is written on this thread. The test may read stopped_ only after the join in
    // Stop.
    thread_ = std::thread([this] { stopped_ = service_->Run(); });
  }
  // Destroying a thread that is still joinable ends the whole program, so every test passes
  // through Stop, even one that never calls it.
  ~HolderTest() override { Stop(); }

  // Ends the compositor, which ends the holder; its name goes with its connection, as a holder
  // process that ends.
  void Stop() {
    // After the join the thread is no longer joinable, so a second Stop does nothing. The
    // destructor can follow a test that has already called it.
    if (thread_.joinable()) {
      // The compositor's end is what makes Run return; joining before it would wait forever.
      compositor_.Stop();
      thread_.join();
      // Taken down in the reverse of the order they were made: the service first, as it uses the
      // screen and the bus, and the connection last.
      service_.reset();
      screen_.reset();
      holderBus_.reset();
    }
  }

  // Each client has a connection of its own, as separate programs would, so two clients in one
  // test share only the holder and clientLog_. The owner is looked up first and handed over beside
  // the name, which ties the client to the holder running now.
  std::unique_ptr<HolderScreenGamma> Client(ChangeWatch watch = ChangeWatch::Watched) {
    systemd::BusPtr bus = Connect();
    const std::string owner = OwnerOf(bus.get(), name_);
    auto client = HolderScreenGamma::Connect(clientLog_, std::move(bus), name_, owner, watch);
    if (!client) {
      throw std::runtime_error(client.error().Text());
    }
    return std::move(*client);
  }

  // The holder's side of the log. The clients write to clientLog_, so a test can tell which side
  // said something.
  wltest::RecordingLog log_;
  wltest::RecordingLog clientLog_;
  // The order of these members matters when the constructor throws: they are then destroyed from
  // the last to the first, service before screen before connection, as Stop does it.
  systemd::BusPtr holderBus_;
  std::unique_ptr<wayland::WaylandScreenGamma> screen_;
  std::unique_ptr<HolderService> service_;
  std::thread thread_;
  Error stopped_;
};

// The expected names show the rule: after the prefix comes an underscore, then letters and digits
// as they are and every other byte as an underscore and two hex digits. `wayland-0` gives
// `_wayland_2d0`, since `-` is 0x2d. The underscore is escaped as well (`_5f`), or `wayland_0`
// could collide with an escaped name. The leading underscore keeps `0` from starting an element
// with a digit.
TEST(HolderBusName, OneValidNameOfItsOwnPerWaylandDisplay) {
  const std::string prefix = std::string(kInterface) + ".";
  // Each path is 315 bytes long, too many for a bus name even before escaping, and the two differ
  // only in the last character. A name made by cutting the path short would be the same for both.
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
    // 255 bytes is the longest name D-Bus allows.
    EXPECT_LE(name.size(), 255U) << c.display;
    EXPECT_TRUE(std::regex_match(name, valid)) << name;
    EXPECT_EQ(HolderBusName(c.display), name) << "every run of the session finds the same name";
    EXPECT_EQ(name.rfind(prefix, 0), 0U) << name;
    names.push_back(name);
  }
  // Sorting puts equal names side by side, which is the only place adjacent_find looks for them.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end())
      << "two displays share a holder";
}

// The regular expression above is the test's own reading of the rules; here a real bus judges the
// names. One connection may own several names, so the three requests need no release between them.
TEST_F(BusTest, TheBusTakesEveryHolderName) {
  systemd::BusPtr bus = Connect();
  for (const std::string& display : std::vector<std::string>{
           "wayland-0", "/tmp/c 1/wayland-0", "/tmp/" + std::string(300, 'a') + "/wayland-1"}) {
    EXPECT_GE(sd_bus_request_name(bus.get(), HolderBusName(display).c_str(), 0), 0) << display;
  }
}

// Follows a ramp both ways: down to the tables the compositor received, and back through Capture.
// Then one call mixes good and bad entries, to show that each is answered by itself.
TEST_F(HolderTest, ServesTheScreensOutputsRampsAndWrites) {
  const std::unique_ptr<HolderScreenGamma> client = Client();
  EXPECT_EQ(client->Listing(), kListed) << "by the compositor's names, with their gamma sizes";

  const GammaRamp first = test::SpreadRamp(1);
  const GammaRamp second = test::SpreadRamp(2);
  const std::vector<OutputRamp> ramps{{"OUT-256", &first}, {"OUT-1024", &second}};
  EXPECT_EQ(client->ApplyEach(ramps), (std::vector<Applied>{{}, {}}));
  ASSERT_EQ(Tables(compositor_, "OUT-256").size(), 1U);
  ASSERT_EQ(Tables(compositor_, "OUT-1024").size(), 1U);
  // The compositor gets the ramp resampled to each output's own size, 256 and 1024 here, and the
  // result is checked against a separate reference calculation.
  EXPECT_EQ(Tables(compositor_, "OUT-256")[0].words, test::ReferenceTables(first, 256));
  EXPECT_EQ(Tables(compositor_, "OUT-1024")[0].words, test::ReferenceTables(second, 1024));
  // Capture returns the ramp as it was applied, not the table sent: OUT-1024 gives `second` back
  // exactly, although its table was made for 1024 steps.
  EXPECT_EQ(client->Capture("OUT-256"), first);
  EXPECT_EQ(client->Capture("OUT-1024"), second);
  const Error unknown{"output OUT-9", "the compositor lists no such output"};
  EXPECT_EQ(client->Capture("OUT-9"), std::unexpected(unknown)) << "the holder's own words";

  // A refused write, an unknown output and an entry without a ramp come back with why, in place.
  compositor_.RefuseTables("OUT-1024", true);
  const std::vector<OutputRamp> mixed{
      {"OUT-256", &second}, {"OUT-1024", &first}, {"OUT-9", &first}, {"OUT-256", nullptr}};
  // The answers stand at the index of their entries, and a failure does not stop those after it.
  // OUT-256 appears twice, taken at index 0 and refused at index 3, so answers matched by output
  // name would be ambiguous.
  EXPECT_EQ(client->ApplyEach(mixed),
            (std::vector<Applied>{
                {},
                std::unexpected(
                    Error{"zwlr_gamma_control_v1 failed", "the compositor refused the table"}),
                std::unexpected(unknown),
                std::unexpected(Error{"a ramp for OUT-256", "none was given"}),
            }));
  // The text stops at the colon on purpose: a connection's unique bus name starts with one, and
  // the number after it differs from run to run.
  EXPECT_TRUE(log_.Says("OUT-1024 refused the ramp from :"))
      << "the holder's log says which output refused, and whose ramp";
  EXPECT_EQ(client->Listing().size(), 2U) << "still served";
}

TEST_F(HolderTest, AnOutputThatGoesLeavesTheListingAndTheNextIsPrimary) {
  const std::unique_ptr<HolderScreenGamma> client = Client();
  compositor_.RemoveOutput("OUT-256");
  // The removal travels from the compositor to the holder and on to the client. Without this wait
  // Listing could still be the old one.
  ASSERT_TRUE(LearnsOfAChange(*client));
  EXPECT_EQ(client->Listing(),
            (std::vector<OutputInfo>{{.name = "OUT-1024", .primary = true, .gammaSize = 1024}}));
}

TEST_F(HolderTest, TheNextClientFindsTheRampsTheLastOneSetAndTheRampStays) {
  const GammaRamp ramp = test::SpreadRamp(3);
  {
    // The block ends this client, and its bus connection with it, before the next one connects.
    const std::unique_ptr<HolderScreenGamma> window = Client();
    EXPECT_EQ(test::ApplyTo(*window, "OUT-1024", ramp), Applied());
  }
  const std::unique_ptr<HolderScreenGamma> next = Client(ChangeWatch::Unwatched);
  EXPECT_EQ(next->Capture("OUT-1024"), ramp);
  EXPECT_TRUE(EventsOf(compositor_.Events(), GammaEventKind::Restore).empty())
      << "the window's end put the compositor's ramp back";
  // Still the single table from the first client: connecting and capturing write nothing to the
  // compositor.
  EXPECT_EQ(Tables(compositor_, "OUT-1024").size(), 1U);
  EXPECT_TRUE(next->Changes().Empty()) << "a command watches nothing";
}

TEST_F(HolderTest, OutputChangesReachEveryClientUnaskedAndWhileItCalls) {
  const std::unique_ptr<HolderScreenGamma> watcher = Client();
  const std::unique_ptr<HolderScreenGamma> asker = Client();
  EXPECT_FALSE(Readable(watcher->Changes().Descriptor(), 50ms));
  EXPECT_FALSE(watcher->TakeChanges());

  compositor_.AddOutput("OUT-512", 512);
  // The asker keeps calling while the news travel: what its calls read comes with TakeChanges.
  for (int i = 0; i < 20; ++i) {
    // The answers are dropped because only the calls' side effect counts: while waiting for a
    // reply, the client may read the change signal off its socket.
    static_cast<void>(test::ApplyTo(*asker, "OUT-256", test::SpreadRamp(i)));
  }
  EXPECT_TRUE(LearnsOfAChange(*asker)) << "the one that called";
  EXPECT_TRUE(LearnsOfAChange(*watcher)) << "one that asked nothing";
  // TakeChanges clears what it reports, so one change is reported once. A caller that ignored a
  // true answer would not get it again.
  EXPECT_FALSE(watcher->TakeChanges()) << "told once";
  EXPECT_FALSE(Readable(watcher->Changes().Descriptor(), 50ms)) << "and quiet again";
  const std::vector<OutputInfo> now = watcher->Listing();
  ASSERT_EQ(now.size(), 3U);
  EXPECT_EQ(now.back(), (OutputInfo{.name = "OUT-512", .primary = false, .gammaSize = 512}));
  EXPECT_EQ(asker->Listing(), now);
}

TEST_F(HolderTest, ABadRequestIsRefusedAndLoggedAndOthersCarryOn) {
  const std::unique_ptr<HolderScreenGamma> bystander = Client();
  // A plain connection without the client class, to send messages that the class itself would not
  // build.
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
         // Each step runs only if those before it succeeded, and the first negative result is
         // carried to the end. The message is then refused by ASSERT_GE below and never sent half
         // built.
         int r = sd_bus_message_open_container(m, 'a', "(san)");
         r = r < 0 ? r : sd_bus_message_open_container(m, 'r', "san");
         r = r < 0 ? r : sd_bus_message_append(m, "s", "OUT-256");
         // sd_bus_message_append_array takes its size in bytes: 10 words of 2 bytes are 20.
         r = r < 0 ? r : sd_bus_message_append_array(m, 'n', shortRamp.data(), 20);
         r = r < 0 ? r : sd_bus_message_close_container(m);
         return r < 0 ? r : sd_bus_message_close_container(m);
       },
       kApplyEachMethod, "a ramp of 10 words for output OUT-256, not 768"},
      {"the wrong arguments", [](sd_bus_message* m) { return sd_bus_message_append(m, "s", "x"); },
       kApplyEachMethod, nullptr},
      {"Capture without a name", [](sd_bus_message*) { return 0; }, kCaptureMethod, nullptr},
      {"a method that is not there", [](sd_bus_message*) { return 0; }, "SetRamps", nullptr},
  };
  for (const Case& c : cases) {
    sd_bus_message* made = nullptr;
    ASSERT_GE(sd_bus_message_new_method_call(raw.get(), &made, name_.c_str(), kObjectPath,
                                             kInterface, c.method),
              0);
    // Takes over the message at once, so it is released even when a later assertion leaves the
    // test early.
    const systemd::MessagePtr call(made);
    ASSERT_GE(c.append(call.get()), 0) << c.name;
    systemd::BusError error;
    sd_bus_message* reply = nullptr;
    // The limit is in microseconds, so 5 s. A call answered with an error returns a negative value
    // and leaves `reply` null, which the unref below accepts.
    EXPECT_LT(sd_bus_call(raw.get(), call.get(), 5'000'000, error.get(), &reply), 0) << c.name;
    sd_bus_message_unref(reply);
    EXPECT_NE(error.get()->name, nullptr) << c.name;
    if (c.logged != nullptr) {
      EXPECT_TRUE(log_.Says(c.logged)) << c.name;
    }
  }
  // A client that was connected all along still gets the full list, so the refusals cost only the
  // sender its calls.
  EXPECT_EQ(bystander->Listing(), kListed);
  EXPECT_TRUE(EventsOf(compositor_.Events(), GammaEventKind::SetGamma).empty())
      << "a bad request reached the compositor";
}

// The holder ends with its compositor (which took the controls with it); its clients learn it,
// say why from then on, and their descriptor stays open and quiet: no busy loop on a gone holder.
TEST_F(HolderTest, TheHolderEndsWithTheCompositorAndItsClientsLearnIt) {
  const std::unique_ptr<HolderScreenGamma> client = Client();
  ASSERT_EQ(client->Listing().size(), 2U);
  const int fd = client->Changes().Descriptor();
  // Returns only after the holder's thread has ended and its connection is closed, so the checks
  // below never race with a holder still on its way out.
  Stop();
  EXPECT_EQ(stopped_, (Error{"the compositor", "it has gone"}));
  EXPECT_TRUE(LearnsOfAChange(*client));
  EXPECT_TRUE(client->Listing().empty());
  // The holder's end, or a call to a holder no longer there, whichever the client met first.
  const std::expected<GammaRamp, Error> captured = client->Capture("OUT-1024");
  ASSERT_FALSE(captured.has_value());
  // rfind with position 0 looks only at the start of the text. The rest may differ with how the
  // client met the end, so this first error is kept as the measure for the later answers.
  EXPECT_EQ(captured.error().what.rfind("the gamma holder", 0), 0U) << captured.error().Text();
  EXPECT_EQ(test::ApplyTo(*client, "OUT-1024", test::SpreadRamp(4)),
            std::unexpected(captured.error()))
      << "every later answer says the same";
  EXPECT_TRUE(clientLog_.Says("giving the gamma holder up: " + captured.error().Text()));
  // Giving up during the calls above may have left a change to report. It is taken here so that
  // the last check starts from a client with nothing pending.
  static_cast<void>(client->TakeChanges());
  EXPECT_EQ(client->Changes().Descriptor(), fd);
  EXPECT_FALSE(Readable(fd, 50ms));
  EXPECT_FALSE(client->TakeChanges());
}

// A stand-in holder that answers every call to the holder's object with what `answer` makes.
class ScriptedHolder {
 public:
  using Answer = std::function<int(sd_bus_message* call, sd_bus_message* reply)>;

  // The name and the object are in place before the thread starts, so a client can look up the
  // owner and call as soon as the constructor returns. The object is registered with `this` as its
  // context, which is why the class cannot be copied.
  ScriptedHolder(const std::string& name, Answer answer) : answer_(std::move(answer)) {
    bus_ = Connect();
    sd_bus_request_name(bus_.get(), name.c_str(), 0);
    sd_bus_slot* slot = nullptr;
    sd_bus_add_object(bus_.get(), &slot, kObjectPath, &Handle, this);
    slot_.reset(slot);
    thread_ = std::thread([this] {
      while (!stop_) {
        // Everything waiting is handled before the poll. Messages that sd-bus has already read
        // into its own queue do not make the descriptor readable, so polling earlier could leave
        // them lying. The 20 ms limit is how long stop_ can go unnoticed.
        while (sd_bus_process(bus_.get(), nullptr) > 0) {
        }
        static_cast<void>(Readable(sd_bus_get_fd(bus_.get()), 20ms));
      }
    });
  }
  ScriptedHolder(const ScriptedHolder&) = delete;
  ScriptedHolder& operator=(const ScriptedHolder&) = delete;
  ~ScriptedHolder() {
    // The flag has to be set before the join, or the loop would never end. After it the slot goes
    // before the connection it belongs to, by the order of the members.
    stop_ = true;
    thread_.join();
  }

 private:
  // Runs on the holder's thread for every call to the object, whatever its method, and hands the
  // script a reply to fill. `self` is the pointer given to sd_bus_add_object. With a null bus,
  // sd_bus_send uses the connection the reply was made for.
  static int Handle(sd_bus_message* call, void* self, sd_bus_error* /*error*/) {
    auto& holder = *static_cast<ScriptedHolder*>(self);
    sd_bus_message* made = nullptr;
    sd_bus_message_new_method_return(call, &made);
    const systemd::MessagePtr reply(made);
    holder.answer_(call, reply.get());
    return sd_bus_send(nullptr, reply.get(), nullptr);
  }

  // Called on thread_, not on the test's thread, so whatever it captures by reference has to
  // outlive this object.
  Answer answer_;
  systemd::BusPtr bus_;
  systemd::SlotPtr slot_;
  // Atomic because the destructor sets it on one thread while the loop reads it on another.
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
  // Each case breaks the answer in another way: the wrong type, a ramp too short (5 words, 10
  // bytes), and one answer for two ramps. In the last the client still has to return two answers,
  // both failed, so that a caller can go through them by index.
  const std::vector<Case> cases{
      {"a string for the list",
       [](sd_bus_message*, sd_bus_message* r) { return sd_bus_message_append(r, "s", "x"); },
       [](ScreenGamma& s) { return s.Listing().empty(); }},
      {"a ramp of five words",
       [&](sd_bus_message*, sd_bus_message* r) {
         const int a = sd_bus_message_append(r, "ss", "", "");
         return a < 0 ? a : sd_bus_message_append_array(r, 'n', fewWords.data(), 10);
       },
       [](ScreenGamma& s) { return !s.Capture("OUT-256").has_value(); }},
      {"fewer answers than ramps",
       [](sd_bus_message*, sd_bus_message* r) {
         return sd_bus_message_append(r, "a(ss)", 1, "", "");
       },
       [&ramp](ScreenGamma& s) {
         const std::vector<OutputRamp> two{{"OUT-256", &ramp}, {"OUT-1024", &ramp}};
         const std::vector<Applied> answers = s.ApplyEach(two);
         return answers.size() == 2 && !answers[0] && !answers[1];
       }},
  };
  for (const Case& c : cases) {
    // A new holder for each case. At the end of a round the client goes first and then the holder,
    // which joins its thread and closes its connection, freeing name_ for the next one.
    ScriptedHolder holder(name_, c.answer);
    systemd::BusPtr bus = Connect();
    const std::string owner = OwnerOf(bus.get(), name_);
    wltest::RecordingLog log;
    auto client =
        HolderScreenGamma::Connect(log, std::move(bus), name_, owner, ChangeWatch::Watched);
    // Connecting succeeds although the holder will answer wrongly; it is the call in `ask` that
    // makes the client give up.
    ASSERT_TRUE(client.has_value()) << c.name;
    const int fd = (*client)->Changes().Descriptor();
    EXPECT_TRUE(c.ask(**client)) << c.name;
    EXPECT_TRUE(log.Says("giving the gamma holder up: the gamma holder's answer to")) << c.name;
    EXPECT_TRUE((*client)->TakeChanges()) << c.name << ": the screen's outputs are gone";
    EXPECT_EQ((*client)->Changes().Descriptor(), fd) << c.name;
    EXPECT_FALSE(Readable(fd, 50ms)) << c.name;
    EXPECT_TRUE((*client)->Listing().empty()) << c.name << ": given up for good";
  }
}

// A holder that tells of a change before it answers: the client reads the news while its call
// waits, so the descriptor stays quiet, and the next TakeChanges reports them.
TEST_F(BusTest, NewsReadWhileACallWaitsComeWithTheNextTakeChanges) {
  // The signal is sent on the same connection before Handle sends the reply, and D-Bus keeps the
  // order of one sender's messages. So the client has to pass the news to reach its answer. Other
  // methods get a listing of one output.
  ScriptedHolder holder(name_, [](sd_bus_message* call, sd_bus_message* reply) {
    if (sd_bus_message_is_method_call(call, kInterface, kApplyEachMethod) > 0) {
      const int told = sd_bus_emit_signal(sd_bus_message_get_bus(call), kObjectPath, kInterface,
                                          kOutputsChangedSignal, nullptr);
      return told < 0 ? told : sd_bus_message_append(reply, "a(ss)", 1, "", "");
    }
    return sd_bus_message_append(reply, "a(su)", 1, "OUT-256", 256U);
  });
  systemd::BusPtr bus = Connect();
  const std::string owner = OwnerOf(bus.get(), name_);
  wltest::RecordingLog log;
  auto client = HolderScreenGamma::Connect(log, std::move(bus), name_, owner, ChangeWatch::Watched);
  ASSERT_TRUE(client.has_value()) << client.error().Text();
  EXPECT_FALSE((*client)->TakeChanges());
  EXPECT_EQ(test::ApplyTo(**client, "OUT-256", test::SpreadRamp(8)), Applied());
  // A program that waited on the descriptor alone would miss this change, so TakeChanges has to be
  // asked after calls as well.
  EXPECT_FALSE(Readable((*client)->Changes().Descriptor(), 50ms))
      << "the call left the news on the socket";
  EXPECT_TRUE((*client)->TakeChanges());
  EXPECT_FALSE((*client)->TakeChanges()) << "told once";
  EXPECT_EQ((*client)->Listing().size(), 1U) << "still served";
}

TEST_F(HolderTest, AnotherUserCannotReachTheHolder) {
  ASSERT_EQ(geteuid(), 0U) << "switching to another user needs root; run the tests as root";
  // Everyone may reach the socket itself, so that only the bus stands guard.
  ASSERT_EQ(chmod(runtime_.Path().c_str(), 0755), 0);
  ASSERT_EQ(chmod((runtime_.Path() + "/bus").c_str(), 0777), 0);
  const std::string name = name_;
  // Gives 1 only if the holder answered. Being turned away at the connection and failing at the
  // call both count as not reached. sd_bus_open_user finds the bus through the environment the
  // child inherited.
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
  // Asked afterwards, so that a holder that had ended cannot explain the refusal.
  EXPECT_EQ(Client()->Listing().size(), 2U) << "still serving its user";
}

TEST_F(StartTest, TheFirstRunStartsTheHolderAndTheNextOnesFindItWithTheRamp) {
  systemd::BusPtr windowBus = Connect();
  const std::expected<std::string, Error> started = StartHolder(windowBus.get(), name_, Launch());
  ASSERT_TRUE(started.has_value()) << started.error().Text();
  ASSERT_EQ(Starts().size(), 1U);
  wltest::RecordingLog log;
  auto window =
      HolderScreenGamma::Connect(log, std::move(windowBus), name_, *started, ChangeWatch::Watched);
  ASSERT_TRUE(window.has_value()) << window.error().Text();
  EXPECT_EQ((*window)->Listing(), kListed);
  const GammaRamp ramp = test::SpreadRamp(5);
  EXPECT_EQ(test::ApplyTo(**window, "OUT-1024", ramp), Applied());
  window->reset();  // the window closes

  systemd::BusPtr commandBus = Connect();
  const std::expected<std::string, Error> found = StartHolder(commandBus.get(), name_, Launch());
  ASSERT_TRUE(found.has_value()) << found.error().Text();
  // The same unique name means the same connection, so the second start found the running holder
  // and did not replace it.
  EXPECT_EQ(*found, *started);
  auto command =
      HolderScreenGamma::Connect(log, std::move(commandBus), name_, *found, ChangeWatch::Unwatched);
  ASSERT_TRUE(command.has_value()) << command.error().Text();
  EXPECT_EQ((*command)->Capture("OUT-1024"), ramp) << "the holder kept the ramp";
  EXPECT_EQ(Starts().size(), 1U) << "a second holder started";
  EXPECT_TRUE(EventsOf(compositor_.Events(), GammaEventKind::Restore).empty());

  // Only the holder's end gives the compositor its own ramp back, on every output.
  ASSERT_EQ(kill(Starts().front(), SIGTERM), 0);
  EXPECT_TRUE(compositor_.WaitFor(
      [](const std::vector<GammaEvent>& events) {
        return EventsOf(events, GammaEventKind::Restore).size() == 2;
      },
      5s))
      << wltest::Describe(compositor_.Events());
}

TEST_F(StartTest, RunsThatStartAtOnceShareOneHolder) {
  constexpr int kRuns = 4;
  std::vector<pid_t> children;
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  // Both ends are owned from here on, so an assertion that leaves the test early still closes
  // them.
  posix::FileDescriptor owners(pipeFds[0]);
  posix::FileDescriptor ownersWrite(pipeFds[1]);
  for (int i = 0; i < kRuns; ++i) {
    const pid_t child = fork();
    if (child == 0) {
      std::expected<systemd::BusPtr, Error> bus = systemd::OpenSessionBus();
      const std::expected<std::string, Error> owner =
          bus ? StartHolder(bus->get(), name_, Launch()) : std::unexpected(bus.error());
      // A failed run writes a line too, so the count of lines stays right and the text shows why.
      // Lines this short go into a pipe in one piece, so those of different children do not mix.
      const std::string line = (owner ? *owner : "failed: " + owner.error().Text()) + "\n";
      static_cast<void>(posix::WriteRetrying(ownersWrite.get(), line.data(), line.size()));
      // Leaving by _exit also skips StartTest's destructor, which would send SIGTERM to the
      // holders the other runs are using.
      _exit(owner ? 0 : 1);
    }
    children.push_back(child);
  }
  // The parent gives up its own write end, which would otherwise keep the pipe open and could
  // leave the read below waiting if no child had written.
  ownersWrite.reset();
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::string text(4096, '\0');
  // All children have ended by now, so their lines are already in the pipe and one read takes them
  // together. A failed read gives -1, which is raised to 0 before the cast; unclamped it would
  // become a huge size.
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
  // Looks at least once and begins each round with an empty list. It stops at one holder or fewer,
  // so the check after it also catches the case where none is left.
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
  TestCompositor otherDisplay;
  otherDisplay.AddOutput("OTHER-1", 256);
  systemd::BusPtr bus = Connect();
  const std::expected<std::string, Error> first = StartHolder(bus.get(), name_, Launch());
  // StartHolder is given no display, so a new holder learns it from the environment. The variable
  // has to match the name asked for, and it changes only after the first holder is up.
  setenv("WAYLAND_DISPLAY", otherDisplay.SocketPath().c_str(), 1);
  const std::expected<std::string, Error> second =
      StartHolder(bus.get(), HolderBusName(otherDisplay.SocketPath()), Launch());
  ASSERT_TRUE(first.has_value()) << first.error().Text();
  ASSERT_TRUE(second.has_value()) << second.error().Text();
  EXPECT_NE(*first, *second) << "two displays of one session share a holder";

  // Another session of the same user, with the same display: a holder of its own.
  TempDirectory otherRuntime;
  bustest::PrivateBus otherBus(otherRuntime.Path() + "/bus");
  setenv("WAYLAND_DISPLAY", compositor_.SocketPath().c_str(), 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", otherBus.Address().c_str(), 1);
  systemd::BusPtr otherConnection = Connect();
  // The same name_ as for the first holder: bus names are unique only within one bus, so the two
  // do not compete.
  const std::expected<std::string, Error> third =
      StartHolder(otherConnection.get(), name_, Launch());
  ASSERT_TRUE(third.has_value()) << third.error().Text();
  // XDG_RUNTIME_DIR still points to runtime_, so holders of both sessions are recorded in the one
  // file that Starts reads.
  EXPECT_EQ(Starts().size(), 3U);
  std::size_t alive = 0;
  for (const pid_t pid : Starts()) {
    // A holder that started and then gave way would still be in the file, so the pids are checked
    // for life as well.
    alive += drive::ProcessEnded(pid) ? 0U : 1U;
  }
  EXPECT_EQ(alive, 3U);
  EXPECT_EQ(OwnerOf(bus.get(), name_), *first) << "the other session's holder took this one's";
}

// A holder that takes the name and then cannot take the controls ends without answering; one
// that never runs takes no name. Either way the window learns it at once and is told where to
// look.
TEST_F(StartTest, AStartThatCannotServeSaysWhyWithoutWaitingItOut) {
  const std::string nowhere = runtime_.Path() + "/no-compositor";
  struct Case {
    const char* name;
    std::string display;
    HolderLaunch launch;
    const char* logged;  // in the holder's log; null: it never ran
  };
  const std::vector<Case> cases{
      {"a holder that cannot reach the compositor", nowhere, Launch(),
       "wl_display_connect: No such file or directory"},
      {"a program that is not there", compositor_.SocketPath(),
       HolderLaunch{runtime_.Path() + "/missing", {"missing"}}, nullptr},
  };
  for (const Case& c : cases) {
    setenv("WAYLAND_DISPLAY", c.display.c_str(), 1);
    const std::string name = HolderBusName(c.display);
    systemd::BusPtr bus = Connect();
    const auto before = std::chrono::steady_clock::now();
    const std::expected<std::string, Error> started = StartHolder(bus.get(), name, c.launch);
    wltest::RecordingLog log;
    // The failure can show in either step: a holder that took the name and then ended may have
    // passed StartHolder and fail only here. Both ways end in one result, so the checks below hold
    // for each.
    const auto connected = started ? HolderScreenGamma::Connect(log, std::move(bus), name, *started,
                                                                ChangeWatch::Watched)
                                   : std::unexpected(started.error());
    // Half the limit is proof enough that the failure was noticed and not merely timed out.
    EXPECT_LT(std::chrono::steady_clock::now() - before, kStartTimeout / 2) << c.name;
    ASSERT_FALSE(connected.has_value()) << c.name;
    EXPECT_NE(connected.error().Text().find("journalctl --user says why"), std::string::npos)
        << connected.error().Text();
    if (c.logged != nullptr) {
      EXPECT_NE(HolderLog().find(c.logged), std::string::npos) << HolderLog();
    }
    // Asked on a new connection, since `bus` may have been moved into the client. A lookup that
    // fails gives `?`, so it cannot pass for a name without an owner.
    EXPECT_EQ(OwnerOf(Connect().get(), name), "") << c.name;
  }
  EXPECT_TRUE(EventsOf(compositor_.Events(), GammaEventKind::ControlCreated).empty());
}

}  // namespace
}  // namespace dca::holder
