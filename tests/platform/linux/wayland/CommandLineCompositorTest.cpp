// The command line in a Wayland session, against the test compositor: the ramp goes through the
// session's gamma holder, so it stays on the outputs after the command has ended.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/Texts.hpp"
#include "core/GammaRamp.hpp"
#include "tests/support/ExpectedRamp.hpp"
#include "tests/support/ReferenceResample.hpp"
#include "tests/support/dbus/PrivateBus.hpp"
#include "tests/support/program/ProcessRun.hpp"
#include "tests/support/program/ProgramDriver.hpp"
#include "tests/support/wayland/TestCompositor.hpp"

namespace dca::wltest {
namespace {

using namespace std::chrono_literals;
using Table = std::vector<std::uint16_t>;

// Runs the real program as a child process against a test compositor and a private session bus,
// then checks its exit status, its output and the compositor's record of gamma events. The fixture
// offers two outputs with different table sizes, so one ramp has to arrive resampled in two ways.
// Commands in a test share the compositor and bus, so a later command meets the state an earlier
// one left with the holder. Where the question is whether the program connects at all,
// ConnectionCounter sockets take the place of both servers.
class CommandLineOnCompositor : public ::testing::Test {
 protected:
  void SetUp() override {
    compositor_.AddOutput("OUT-256", 256);
    compositor_.AddOutput("OUT-1024", 1024);
    std::random_device seed;
    // Only the path is made here; a test that needs the file writes it.
    file_ = runtime_.Path() + "/曲线 " + std::to_string(seed()) + ".ms";
  }

  void TearDown() override {
    if (HasFailure()) {
      std::cerr << "the compositor's record:\n" << Describe(compositor_.Events());
    }
    // The holders end with their compositor; one that does not is stopped by its pid.
    std::set<pid_t> holders;
    // A holder creates a control for each output, so the same pid can turn up several times; the
    // set keeps it once.
    for (const GammaEvent& event : EventsOf(compositor_.Events(), GammaEventKind::ControlCreated)) {
      holders.insert(event.pid);
    }
    // Stopping comes before the waits, because a holder keeps running as long as its compositor
    // does.
    compositor_.Stop();
    for (const pid_t pid : holders) {
      if (!drive::WaitForProcessEnd(pid, 5s)) {
        ADD_FAILURE() << "the holder " << pid << " outlived its compositor";
        kill(pid, SIGKILL);
      }
    }
  }

  drive::Finished Run(const std::vector<std::string>& options) {
    // Needs a live `bus_`; a test that has reset it must call RunWith with an address of its own.
    return RunWith(options, compositor_.SocketPath(), bus_->Address());
  }

  drive::Finished RunWith(const std::vector<std::string>& options, const std::string& wayland,
                          const std::string& busAddress) {
    std::vector<std::string> argv{drive::ProgramPath()};
    argv.insert(argv.end(), options.begin(), options.end());
    // The empty DISPLAY names no X server, so the program is left with the Wayland socket it is
    // given.
    return drive::RunCaptured(argv,
                              {"WAYLAND_DISPLAY=" + wayland, "XDG_RUNTIME_DIR=" + runtime_.Path(),
                               "DBUS_SESSION_BUS_ADDRESS=" + busAddress, "DISPLAY="});
  }

  // The last table each output got.
  Table LastTable(const std::string& output) const {
    const std::vector<GammaEvent> sets =
        EventsOf(compositor_.Events(), GammaEventKind::SetGamma, output);
    // An output that was never set gives an empty table, which lets a test check that nothing was
    // sent to it.
    return sets.empty() ? Table{} : sets.back().words;
  }

  TestCompositor compositor_;
  drive::TempDirectory runtime_;
  // Declared after `runtime_`, because its socket lies in that directory; destruction runs in
  // reverse, so the bus goes before the directory.
  std::unique_ptr<bustest::PrivateBus> bus_ =
      std::make_unique<bustest::PrivateBus>(runtime_.Path() + "/bus");
  std::string file_;
};

// A listening socket that counts the connections made to it and closes each at once.
class ConnectionCounter {
 public:
  explicit ConnectionCounter(const std::string& path) : path_(path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most one byte less than the field holds, so the zero-filled structure always ends
    // the path with a null.
    std::memcpy(address.sun_path, path.c_str(), std::min(path.size(), sizeof address.sun_path - 1));
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0 ||
        bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 16) != 0) {
      throw std::runtime_error("cannot listen at " + path);
    }
    // Started last, once the socket is listening and the members the loop uses have their values.
    thread_ = std::thread([this] {
      for (;;) {
        std::array<pollfd, 2> polled{{{listener_, POLLIN, 0}, {stop_, POLLIN, 0}}};
        // The stop event is looked at before the listener, so connections still waiting at
        // shutdown are not counted.
        if (poll(polled.data(), polled.size(), -1) < 0 || polled[1].revents != 0) {
          return;
        }
        const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) {
          // Counted before the close, so a client that sees the hang-up is already in the count.
          ++count_;
          close(client);
        }
      }
    });
  }
  ConnectionCounter(const ConnectionCounter&) = delete;
  ConnectionCounter& operator=(const ConnectionCounter&) = delete;
  ~ConnectionCounter() {
    const std::uint64_t one = 1;
    // An eventfd takes an eight-byte integer; a nonzero value makes it readable, which wakes the
    // poll that has no timeout.
    static_cast<void>(write(stop_, &one, sizeof one));
    // The thread must have ended before the descriptors it polls are closed.
    thread_.join();
    close(listener_);
    close(stop_);
  }

  [[nodiscard]] const std::string& Path() const { return path_; }
  [[nodiscard]] int Count() const { return count_; }

 private:
  std::string path_;
  int listener_ = -1;
  int stop_ = eventfd(0, EFD_CLOEXEC);
  // Atomic, because the thread adds to it while the test reads it.
  std::atomic<int> count_ = 0;
  std::thread thread_;
};

// What needs no display connects to none: not the compositor, not the session bus.
TEST_F(CommandLineOnCompositor, HelpAndUsageErrorsConnectToNothing) {
  ConnectionCounter wayland(runtime_.Path() + "/counting-wayland");
  ConnectionCounter bus(runtime_.Path() + "/counting-bus");
  struct Case {
    std::vector<std::string> options;
    int status;
    int connections;  // to each of the two
  };
  const std::vector<Case> cases{
      {{"--help"}, 0, 0},
      {{"-h"}, 0, 0},
      {{"--version"}, 0, 0},
      {{"-V"}, 0, 0},
      {{"--no-such-option"}, 2, 0},
      {{"--reset", "--reset"}, 2, 0},
      {{"--apply-ramp="}, 2, 0},
      {{"--save-ramp"}, 2, 0},
      // The counters themselves: a command that needs the display tries both, and both hang up.
      {{"--reset"}, 1, 1},
  };
  for (const Case& c : cases) {
    // The counters run on through all cases, so each case is judged by the difference from its own
    // start.
    const int waylandBefore = wayland.Count();
    const int busBefore = bus.Count();
    const drive::Finished run = RunWith(c.options, wayland.Path(), "unix:path=" + bus.Path());
    EXPECT_EQ(run.status, c.status) << c.options.front() << ": " << run.err;
    // A connection the program made waits in the backlog until the counter takes it.
    const auto deadline = std::chrono::steady_clock::now() + (c.connections > 0 ? 5s : 200ms);
    // Expected connections end the wait as soon as both counters have them. For none expected the
    // full 200 ms pass, since absence shows only by waiting: eight such cases take about 1.6 s.
    while (std::chrono::steady_clock::now() < deadline &&
           (wayland.Count() - waylandBefore < c.connections ||
            bus.Count() - busBefore < c.connections || c.connections == 0)) {
      std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(wayland.Count() - waylandBefore, c.connections) << c.options.front();
    EXPECT_EQ(bus.Count() - busBefore, c.connections) << c.options.front();
  }
}

TEST_F(CommandLineOnCompositor, WithoutASessionBusTheCommandSaysSoAndChangesNothing) {
  // The address used below still has a valid form, but the bus that served it is gone.
  bus_.reset();
  const drive::Finished reset =
      RunWith({"--reset"}, compositor_.SocketPath(), "unix:path=" + runtime_.Path() + "/bus");
  EXPECT_EQ(reset.status, 1);
  EXPECT_NE(reset.err.find(std::string(texts::kNoSessionBus)), std::string::npos) << reset.err;
  EXPECT_TRUE(EventsOf(compositor_.Events(), GammaEventKind::ControlCreated).empty());
  EXPECT_TRUE(EventsOf(compositor_.Events(), GammaEventKind::SetGamma).empty());
}

TEST_F(CommandLineOnCompositor, TheRampStaysOnEveryOutputAfterTheCommandEnds) {
  // The inner scope closes the stream, so the whole ramp is in the file before the program opens
  // it.
  const GammaRamp ramp = test::ScatteredRamp(41);
  {
    std::ofstream out(file_, std::ios::binary);
    out << test::RampFileText(ramp);
  }
  const drive::Finished applied = Run({"--apply-ramp", file_});
  ASSERT_EQ(applied.status, 0) << applied.err;
  EXPECT_EQ(applied.out + applied.err, "");
  EXPECT_EQ(LastTable("OUT-256"), test::ReferenceTables(ramp, 256));
  EXPECT_EQ(LastTable("OUT-1024"), test::ReferenceTables(ramp, 1024));
  // A control held by the command itself would have ended with it, and the compositor would
  // have put its own ramp back.
  EXPECT_TRUE(EventsOf(compositor_.Events(), GammaEventKind::Restore).empty());

  // The holder gives back the ramp last set, so a save sees what the command applied.
  const drive::Finished saved = Run({"--save-ramp", "-"});
  EXPECT_EQ(saved.status, 0) << saved.err;
  // The dash sends the ramp to standard output, where it must equal the applied file's text byte
  // for byte, although the outputs got resampled tables.
  EXPECT_EQ(saved.out, test::RampFileText(ramp));

  const drive::Finished reset = Run({"--reset"});
  EXPECT_EQ(reset.status, 0) << reset.err;
  EXPECT_EQ(LastTable("OUT-256"), test::ReferenceTables(IdentityRamp(), 256));
  EXPECT_EQ(LastTable("OUT-1024"), test::ReferenceTables(IdentityRamp(), 1024));
  // Resetting sends the identity ramp as a new table and keeps the controls; giving them up would
  // show here as a Restore.
  EXPECT_TRUE(EventsOf(compositor_.Events(), GammaEventKind::Restore).empty());
}

TEST_F(CommandLineOnCompositor, ARefusingOutputIsNamedAndTheOthersTakeTheRamp) {
  compositor_.RefuseTables("OUT-1024", true);
  const drive::Finished reset = Run({"--reset"});
  EXPECT_EQ(reset.status, 1);
  // The message counts outputs from one in the order they were added, so OUT-1024 is the second of
  // two. One refusal is enough for status 1.
  EXPECT_EQ(reset.err,
            "display-colour-adjuster：第 2 个显示输出（共 2 个）未接受颜色设置（原因："
            "zwlr_gamma_control_v1 failed: the compositor refused the table）。\n");
  EXPECT_EQ(LastTable("OUT-256"), test::ReferenceTables(IdentityRamp(), 256));
}

// Through the holder the outputs go by the compositor's names.
TEST_F(CommandLineOnCompositor, ListsTheOutputsByNameAndWorksOnTheOneNamed) {
  const drive::Finished listed = Run({"--list-outputs"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  // Tab-separated name, role and table size, one output to a line; the output added first is
  // marked 主 (main), the other 副 (secondary).
  EXPECT_EQ(listed.out, "OUT-256\t主\t256\nOUT-1024\t副\t1024\n");

  const GammaRamp ramp = test::ScatteredRamp(42);
  {
    std::ofstream out(file_, std::ios::binary);
    out << test::RampFileText(ramp);
  }
  const drive::Finished applied = Run({"--apply-ramp", file_, "--output", "OUT-1024"});
  EXPECT_EQ(applied.status, 0) << applied.err;
  EXPECT_EQ(LastTable("OUT-1024"), test::ReferenceTables(ramp, 1024));
  EXPECT_EQ(LastTable("OUT-256"), Table{}) << "the other output got nothing";
  // The name is joined with an equals sign here and given as a separate argument elsewhere; both
  // spellings must work.
  const drive::Finished saved = Run({"--save-ramp", "-", "--output=OUT-1024"});
  EXPECT_EQ(saved.status, 0) << saved.err;
  EXPECT_EQ(saved.out, test::RampFileText(ramp));

  const drive::Finished reset = Run({"--reset", "--output", "OUT-256"});
  EXPECT_EQ(reset.status, 0) << reset.err;
  EXPECT_EQ(LastTable("OUT-256"), test::ReferenceTables(IdentityRamp(), 256));
  // Resetting one output leaves the ramp applied earlier to the other as its last table.
  EXPECT_EQ(LastTable("OUT-1024"), test::ReferenceTables(ramp, 1024));

  const drive::Finished unknown = Run({"--reset", "--output", "OUT-512"});
  // An unknown name counts as a usage error, status 2, unlike the status 1 of a refused table. The
  // message lists the outputs in use, so it can only be written after they have been asked for.
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.err,
            "display-colour-adjuster：没有名为“OUT-512”的显示输出（正在使用的显示输出：OUT-256、"
            "OUT-1024）。用 --help 查看用法。\n");
  EXPECT_EQ(LastTable("OUT-256"), test::ReferenceTables(IdentityRamp(), 256));
}

}  // namespace
}  // namespace dca::wltest
