// The program against the test compositor: its window on the private Xorg server, driven with the
// mouse through XTest, its gamma through WAYLAND_DISPLAY. What each output gets is read back from
// the compositor's record and compared with the reference adjustment and resampling.
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/Layout.hpp"
#include "app/Texts.hpp"
#include "core/GammaRamp.hpp"
#include "platform/linux/posix/FileDescriptor.hpp"
#include "platform/linux/systemd/SdBus.hpp"
#include "platform/linux/wayland/holder/HolderBus.hpp"
#include "platform/linux/wayland/holder/HolderStart.hpp"
#include "tests/support/ExpectedRamp.hpp"
#include "tests/support/ReferenceResample.hpp"
#include "tests/support/dbus/PrivateBus.hpp"
#include "tests/support/program/ProcessRun.hpp"
#include "tests/support/program/ProgramDriver.hpp"
#include "tests/support/wayland/TestCompositor.hpp"

namespace dca::wltest {
namespace {

using drive::ProcessEnded;
using drive::ProgramPath;
using drive::ProgramProcess;
using drive::SliderSide;
using drive::TempDirectory;
using drive::WaitForProcessEnd;
using drive::XDriver;
using drive::XWindowId;

using namespace std::chrono_literals;

using test::Percents;
using Table = std::vector<std::uint16_t>;

struct OutputSpec {
  std::string name;
  std::uint32_t size;
};
const std::vector<OutputSpec> kOutputs{{"OUT-256", 256}, {"OUT-1024", 1024}};

// The fields of /proc/<pid>/stat after the command name: state first.
std::vector<std::string> StatFields(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  std::vector<std::string> fields;
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) {
    return fields;
  }
  std::istringstream rest(text.substr(close + 1));
  for (std::string field; rest >> field;) {
    fields.push_back(field);
  }
  return fields;
}

// User and system time of the process so far, in clock ticks.
std::optional<long> CpuTicks(pid_t pid) {
  const std::vector<std::string> fields = StatFields(pid);
  // utime and stime are fields 14 and 15 of the line, 12 and 13 after the command name.
  if (fields.size() < 13) {
    return std::nullopt;
  }
  return std::stol(fields[11]) + std::stol(fields[12]);
}

// The system calls that wait for descriptors; some architectures have only the newer ones.
const std::set<long> kWaitingCalls{
    SYS_ppoll, SYS_pselect6, SYS_epoll_pwait,
#ifdef SYS_poll
    SYS_poll,  SYS_select,   SYS_epoll_wait,
#endif
};

// Asleep in one of the system calls that wait for descriptors.
bool BlockedWaiting(pid_t pid) {
  const std::vector<std::string> fields = StatFields(pid);
  std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  syscall >> number;
  return !fields.empty() && fields[0] == "S" && kWaitingCalls.contains(number);
}

std::vector<std::string> NulSeparated(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> parts;
  for (std::string part; std::getline(in, part, '\0');) {
    parts.push_back(part);
  }
  return parts;
}

// The running holders of the session whose runtime directory is `runtimeDir`: this program in its
// hidden mode with that XDG_RUNTIME_DIR.
std::vector<pid_t> HoldersOf(const std::string& runtimeDir) {
  std::vector<pid_t> holders;
  std::error_code error;
  const std::filesystem::path program = std::filesystem::canonical(ProgramPath(), error);
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    const auto pid = static_cast<pid_t>(std::stol(name));
    std::error_code ignored;
    if (std::filesystem::read_symlink(entry.path() / "exe", ignored) != program ||
        ProcessEnded(pid)) {
      continue;
    }
    const std::vector<std::string> arguments = NulSeparated(entry.path() / "cmdline");
    const std::vector<std::string> environment = NulSeparated(entry.path() / "environ");
    const bool hidden = std::find(arguments.begin(), arguments.end(),
                                  std::string(holder::kHolderArgument)) != arguments.end();
    const bool session = std::find(environment.begin(), environment.end(),
                                   "XDG_RUNTIME_DIR=" + runtimeDir) != environment.end();
    if (hidden && session) {
      holders.push_back(pid);
    }
  }
  return holders;
}

std::vector<Table> TablesOf(const std::vector<GammaEvent>& events, const std::string& output) {
  std::vector<Table> tables;
  for (const GammaEvent& event : EventsOf(events, GammaEventKind::SetGamma, output)) {
    tables.push_back(event.words);
  }
  return tables;
}

struct Click {
  int channel;
  SliderSide side;
};

class ProgramOnCompositor : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x_.Connected()) << "run under tools/with-xorg.sh";
    StartBus();
  }

  // The session bus where the program looks for it when DBUS_SESSION_BUS_ADDRESS is unset:
  // $XDG_RUNTIME_DIR/bus, run by the session's user.
  void StartBus(std::optional<uid_t> uid = std::nullopt, gid_t gid = 0) {
    bus_.reset();
    bus_ = std::make_unique<bustest::PrivateBus>(runtime_->Path() + "/bus", uid, gid);
  }

  void TearDown() override {
    if (HasFailure()) {
      std::cerr << "the compositor's record:\n" << Describe(compositor_.Events());
    }
    // The holder ends with its compositor; one that does not is stopped here by its pid.
    const std::vector<pid_t> holders = HoldersOf(runtime_->Path());
    compositor_.Stop();
    for (const pid_t pid : holders) {
      if (!WaitForProcessEnd(pid, 5s)) {
        ADD_FAILURE() << "the holder " << pid << " outlived its compositor";
        kill(pid, SIGKILL);
      }
    }
  }

  void AddOutputs(const std::vector<OutputSpec>& outputs) {
    for (const OutputSpec& output : outputs) {
      compositor_.AddOutput(output.name, output.size);
    }
  }

  ProgramProcess::Environment Session() const {
    return {{"WAYLAND_DISPLAY", compositor_.SocketPath()},
            {"XDG_RUNTIME_DIR", runtime_->Path()},
            {"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
            {"HOME", runtime_->Path()}};
  }

  // The program's window once mapped; fails the test when none comes.
  XWindowId WindowOf(const ProgramProcess& program) {
    const XWindowId window = x_.WaitForWindow(program.Pid(), 30s);
    EXPECT_NE(window, 0U) << "no window; stderr: " << program.Stderr();
    return window;
  }

  std::size_t TableCount(const std::string& output) const {
    return EventsOf(compositor_.Events(), GammaEventKind::SetGamma, output).size();
  }

  // Clicks and waits until every output in `outputs` got one more table.
  void ClickAndWaitForTables(XWindowId window, const Click& click,
                             const std::vector<OutputSpec>& outputs) {
    std::vector<std::size_t> before;
    for (const OutputSpec& output : outputs) {
      before.push_back(TableCount(output.name));
    }
    x_.ClickSlider(window, click.channel, click.side);
    const bool arrived = compositor_.WaitFor(
        [&](const std::vector<GammaEvent>& events) {
          for (std::size_t i = 0; i < outputs.size(); ++i) {
            if (EventsOf(events, GammaEventKind::SetGamma, outputs[i].name).size() <= before[i]) {
              return false;
            }
          }
          return true;
        },
        10s);
    EXPECT_TRUE(arrived) << "channel " << click.channel << ": no table on every output";
  }

  void CloseAndExpectCleanExit(ProgramProcess& program, XWindowId window) {
    x_.AskToClose(window);
    EXPECT_EQ(program.WaitForExit(20s), 0);
    EXPECT_THAT(program.Stderr(), ::testing::Not(::testing::HasSubstr("Sanitizer")));
  }

  const std::string plainTitle_{layout::kWindow.title};
  const std::string refusedTitle_ = plainTitle_ + std::string(texts::kRampRefusedNotice);
  TestCompositor compositor_;
  // The session's XDG_RUNTIME_DIR, with the session bus in it.
  std::unique_ptr<TempDirectory> runtime_ = std::make_unique<TempDirectory>();
  std::unique_ptr<bustest::PrivateBus> bus_;
  XDriver x_;
};

TEST_F(ProgramOnCompositor, EachOutputGetsTheAdjustedRampResampledToItsSize) {
  AddOutputs(kOutputs);
  ProgramProcess program(Session());
  const XWindowId window = WindowOf(program);
  ASSERT_NE(window, 0U);
  EXPECT_THAT(TablesOf(compositor_.Events(), "OUT-256"), ::testing::IsEmpty())
      << "start-up wrote a ramp";

  const std::vector<Click> clicks{{0, SliderSide::Right}, {0, SliderSide::Right},
                                  {1, SliderSide::Left},  {2, SliderSide::Right},
                                  {0, SliderSide::Left},  {2, SliderSide::Right}};
  std::vector<Percents> expected;
  Percents percents{};
  for (const Click& click : clicks) {
    ClickAndWaitForTables(window, click, kOutputs);
    percents[static_cast<std::size_t>(click.channel)] += click.side == SliderSide::Right ? 1 : -1;
    expected.push_back(percents);
  }
  EXPECT_EQ(x_.Title(window), plainTitle_);

  const std::vector<GammaEvent> events = compositor_.Events();
  for (const OutputSpec& output : kOutputs) {
    const std::vector<Table> tables = TablesOf(events, output.name);
    ASSERT_EQ(tables.size(), expected.size()) << output.name;
    for (std::size_t k = 0; k < expected.size(); ++k) {
      const Table want =
          test::ReferenceTables(test::ExpectedRamp(IdentityRamp(), expected[k]), output.size);
      EXPECT_EQ(tables[k], want) << output.name << " after click " << k;
    }
    // The window hands its ramps to the holder; it never holds a control itself.
    for (const GammaEvent& created :
         EventsOf(events, GammaEventKind::ControlCreated, output.name)) {
      EXPECT_NE(created.pid, program.Pid()) << output.name;
    }
  }
  EXPECT_THAT(EventsOf(events, GammaEventKind::Restore), ::testing::IsEmpty());
  CloseAndExpectCleanExit(program, window);
}

struct RefusalCase {
  const char* name;
  std::vector<OutputSpec> outputs;
  void (*refuse)(TestCompositor&);  // after a first move that every output took; null: none
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
  *out << c.name;
}

class RefusingCompositor : public ProgramOnCompositor,
                           public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusingCompositor, GivesTheNotice) {
  const RefusalCase& c = GetParam();
  AddOutputs(c.outputs);
  ProgramProcess program(Session());
  const XWindowId window = WindowOf(program);
  ASSERT_NE(window, 0U);
  if (c.refuse != nullptr) {
    ClickAndWaitForTables(window, {0, SliderSide::Right}, c.outputs);
    EXPECT_EQ(x_.Title(window), plainTitle_);
    c.refuse(compositor_);
  }
  x_.ClickSlider(window, 0, SliderSide::Right);
  EXPECT_EQ(x_.WaitForTitle(window, refusedTitle_, 10s), refusedTitle_);
  CloseAndExpectCleanExit(program, window);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusingCompositor,
    ::testing::Values(
        RefusalCase{"TheOnlyOutputHasNoGamma", {{"HEADLESS-1", 0}}, nullptr},
        RefusalCase{"OneOfTwoOutputsHasNoGamma", {{"OUT-256", 256}, {"HEADLESS-1", 0}}, nullptr},
        RefusalCase{"TheControlIsTakenAway",
                    {{"OUT-256", 256}},
                    [](TestCompositor& c) { c.FailControl("OUT-256"); }},
        RefusalCase{"TheTableIsRefused",
                    {{"OUT-256", 256}},
                    [](TestCompositor& c) { c.RefuseTables("OUT-256", true); }}),
    [](const ::testing::TestParamInfo<RefusalCase>& param) {
      return std::string(param.param.name);
    });

TEST_F(ProgramOnCompositor, ADesktopWithoutGammaControlIsToldAtOnceAndNothingIsStarted) {
  TestCompositor desktop(TestCompositor::Options{.gammaControl = false});
  desktop.AddOutput("DP-1", 1024);
  ProgramProcess::Environment session = Session();
  session["WAYLAND_DISPLAY"] = desktop.SocketPath();
  ProgramProcess program(session);
  const XWindowId window = WindowOf(program);
  ASSERT_NE(window, 0U);
  const std::string told = plainTitle_ + std::string(texts::kNoDesktopGammaNotice);
  EXPECT_EQ(x_.WaitForTitle(window, told, 10s), told);
  x_.ClickSlider(window, 0, SliderSide::Right);
  // The move must not turn the notice into a claim of success.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(x_.Title(window), told);
  EXPECT_THAT(HoldersOf(runtime_->Path()), ::testing::IsEmpty());
  CloseAndExpectCleanExit(program, window);
}

TEST_F(ProgramOnCompositor, OutputsThatComeAndGoWhileTheWindowIsOpen) {
  AddOutputs({{"OUT-256", 256}});
  ProgramProcess program(Session());
  const XWindowId window = WindowOf(program);
  ASSERT_NE(window, 0U);
  ClickAndWaitForTables(window, {0, SliderSide::Right}, {{"OUT-256", 256}});

  // A new output joins at the sliders' values from its own baseline, the compositor's ramp.
  compositor_.AddOutput("OUT-NEW", 1024);
  EXPECT_TRUE(compositor_.WaitFor(
      [](const std::vector<GammaEvent>& events) {
        return !EventsOf(events, GammaEventKind::SetGamma, "OUT-NEW").empty();
      },
      10s));
  const Table joined = test::ReferenceTables(test::ExpectedRamp(IdentityRamp(), {1, 0, 0}), 1024);
  EXPECT_THAT(TablesOf(compositor_.Events(), "OUT-NEW"), ::testing::Contains(joined));

  compositor_.RemoveOutput("OUT-256");
  const std::size_t removedHad = TableCount("OUT-256");
  // The window may send its ramps again for the output that went; the move's table comes last.
  x_.ClickSlider(window, 0, SliderSide::Right);
  const Table moved = test::ReferenceTables(test::ExpectedRamp(IdentityRamp(), {2, 0, 0}), 1024);
  EXPECT_TRUE(compositor_.WaitFor(
      [&](const std::vector<GammaEvent>& events) {
        const std::vector<Table> tables = TablesOf(events, "OUT-NEW");
        return !tables.empty() && tables.back() == moved;
      },
      10s))
      << "OUT-NEW never got the table of the move";
  EXPECT_EQ(TableCount("OUT-256"), removedHad);
  // A move that reaches the window before the news of the removal is sent to the gone output too
  // and shows the notice; the removal's own re-send then clears it.
  EXPECT_EQ(x_.WaitForTitle(window, plainTitle_, 10s), plainTitle_);
  CloseAndExpectCleanExit(program, window);
}

TEST_F(ProgramOnCompositor, TheCompositorGoingAwayEndsTheHolderAndTheWindowCarriesOn) {
  AddOutputs(kOutputs);
  ProgramProcess program(Session());
  const XWindowId window = WindowOf(program);
  ASSERT_NE(window, 0U);
  ClickAndWaitForTables(window, {0, SliderSide::Right}, kOutputs);
  const std::vector<pid_t> holders = HoldersOf(runtime_->Path());
  ASSERT_EQ(holders.size(), 1U);

  compositor_.Stop();
  EXPECT_TRUE(WaitForProcessEnd(holders[0], 10s)) << "the holder outlived its compositor";
  x_.ClickSlider(window, 0, SliderSide::Right);
  EXPECT_EQ(x_.WaitForTitle(window, refusedTitle_, 10s), refusedTitle_);
  EXPECT_EQ(program.WaitForExit(0ms), std::nullopt) << "the window ended with the compositor";
  CloseAndExpectCleanExit(program, window);
}

TEST_F(ProgramOnCompositor, TheHolderKeepsTheRampAfterTheWindowClosesAndTheNextRunStartsFromIt) {
  AddOutputs(kOutputs);
  const Percents first{2, 0, -1};
  {
    ProgramProcess program(Session());
    const XWindowId window = WindowOf(program);
    ASSERT_NE(window, 0U);
    for (const Click& click :
         {Click{0, SliderSide::Right}, Click{0, SliderSide::Right}, Click{2, SliderSide::Left}}) {
      ClickAndWaitForTables(window, click, kOutputs);
    }
    CloseAndExpectCleanExit(program, window);
  }
  const std::vector<pid_t> holders = HoldersOf(runtime_->Path());
  ASSERT_EQ(holders.size(), 1U) << "no holder kept the controls";
  // Time for a restore to show if the controls went with the window; the idle holder meanwhile
  // waits in the kernel and uses no processor time.
  const std::optional<long> cpuBefore = CpuTicks(holders[0]);
  std::this_thread::sleep_for(500ms);
  EXPECT_THAT(EventsOf(compositor_.Events(), GammaEventKind::Restore), ::testing::IsEmpty());
  EXPECT_TRUE(BlockedWaiting(holders[0])) << "the idle holder is not waiting in poll";
  const std::optional<long> cpuAfter = CpuTicks(holders[0]);
  ASSERT_TRUE(cpuBefore && cpuAfter);
  EXPECT_LE(*cpuAfter - *cpuBefore, 1) << "the idle holder used the processor";

  const GammaRamp firstRamp = test::ExpectedRamp(IdentityRamp(), first);
  {
    ProgramProcess program(Session());
    const XWindowId window = WindowOf(program);
    ASSERT_NE(window, 0U);
    ClickAndWaitForTables(window, {1, SliderSide::Left}, kOutputs);
    CloseAndExpectCleanExit(program, window);
  }
  const std::vector<GammaEvent> events = compositor_.Events();
  for (const OutputSpec& output : kOutputs) {
    const std::vector<Table> tables = TablesOf(events, output.name);
    ASSERT_EQ(tables.size(), 4U) << output.name;
    EXPECT_EQ(tables[2], test::ReferenceTables(firstRamp, output.size)) << output.name;
    // Red and blue as the first run left them, green one lower from there.
    EXPECT_EQ(tables[3],
              test::ReferenceTables(test::ExpectedRamp(firstRamp, {0, -1, 0}), output.size))
        << output.name;
    EXPECT_EQ(EventsOf(events, GammaEventKind::ControlCreated, output.name).size(), 1U)
        << output.name << ": the controls changed hands";
  }
  EXPECT_THAT(EventsOf(events, GammaEventKind::Restore), ::testing::IsEmpty());
  EXPECT_THAT(EventsOf(events, GammaEventKind::ControlFailed), ::testing::IsEmpty());
  EXPECT_EQ(HoldersOf(runtime_->Path()), holders);
}

// An output that goes and comes back under its name is known again: the window adjusts it from
// the baseline it had, the ramp the last run left, and not from the compositor's own ramp that
// came back with it.
TEST_F(ProgramOnCompositor, AnOutputThatComesBackKeepsItsBaselineInTheWindow) {
  AddOutputs(kOutputs);
  {
    ProgramProcess program(Session());
    const XWindowId window = WindowOf(program);
    ASSERT_NE(window, 0U);
    ClickAndWaitForTables(window, {0, SliderSide::Right}, kOutputs);
    ClickAndWaitForTables(window, {0, SliderSide::Right}, kOutputs);
    CloseAndExpectCleanExit(program, window);
  }
  const GammaRamp baseline = test::ExpectedRamp(IdentityRamp(), {2, 0, 0});
  ProgramProcess program(Session());
  const XWindowId window = WindowOf(program);
  ASSERT_NE(window, 0U);
  ClickAndWaitForTables(window, {1, SliderSide::Left}, kOutputs);
  const OutputSpec& returning = kOutputs.back();
  for (int round = 1; round <= 2; ++round) {
    const std::size_t before = TableCount(returning.name);
    compositor_.RemoveOutput(returning.name);
    compositor_.AddOutput(returning.name, returning.size);
    EXPECT_TRUE(compositor_.WaitFor(
        [&](const std::vector<GammaEvent>& events) {
          return EventsOf(events, GammaEventKind::SetGamma, returning.name).size() > before;
        },
        10s))
        << "round " << round << ": the output that came back got no table";
    EXPECT_EQ(TablesOf(compositor_.Events(), returning.name).back(),
              test::ReferenceTables(test::ExpectedRamp(baseline, {0, -1, 0}), returning.size))
        << "round " << round;
  }
  ClickAndWaitForTables(window, {2, SliderSide::Right}, kOutputs);
  // The window may still be answering the last return with the ramps it had before the click,
  // so the click's tables are waited for, not merely the next ones.
  const auto clickTablesLast = [&](const std::vector<GammaEvent>& events) {
    return std::all_of(kOutputs.begin(), kOutputs.end(), [&](const OutputSpec& output) {
      return TablesOf(events, output.name).back() ==
             test::ReferenceTables(test::ExpectedRamp(baseline, {0, -1, 1}), output.size);
    });
  };
  static_cast<void>(compositor_.WaitFor(clickTablesLast, 10s));
  for (const OutputSpec& output : kOutputs) {
    EXPECT_EQ(TablesOf(compositor_.Events(), output.name).back(),
              test::ReferenceTables(test::ExpectedRamp(baseline, {0, -1, 1}), output.size))
        << output.name;
  }
  EXPECT_EQ(x_.WaitForTitle(window, plainTitle_, 10s), plainTitle_);
  CloseAndExpectCleanExit(program, window);
}

TEST_F(ProgramOnCompositor, TwoWindowsStartedTogetherShareOneHolder) {
  AddOutputs(kOutputs);
  ProgramProcess first(Session());
  ProgramProcess second(Session());
  const XWindowId firstWindow = WindowOf(first);
  const XWindowId secondWindow = WindowOf(second);
  ASSERT_NE(firstWindow, 0U);
  ASSERT_NE(secondWindow, 0U);
  ClickAndWaitForTables(firstWindow, {0, SliderSide::Right}, kOutputs);
  ClickAndWaitForTables(secondWindow, {1, SliderSide::Right}, kOutputs);

  EXPECT_EQ(HoldersOf(runtime_->Path()).size(), 1U);
  const std::vector<GammaEvent> events = compositor_.Events();
  EXPECT_THAT(EventsOf(events, GammaEventKind::ControlFailed), ::testing::IsEmpty())
      << "a second holder asked for the controls";
  std::set<pid_t> setters;
  for (const OutputSpec& output : kOutputs) {
    EXPECT_EQ(EventsOf(events, GammaEventKind::ControlCreated, output.name).size(), 1U);
    for (const GammaEvent& table : EventsOf(events, GammaEventKind::SetGamma, output.name)) {
      setters.insert(table.pid);
    }
  }
  EXPECT_EQ(setters.size(), 1U);
  CloseAndExpectCleanExit(first, firstWindow);
  CloseAndExpectCleanExit(second, secondWindow);
}

// The number of outputs the holder of `display` lists to a client of the bus at `address` as
// user `uid`, from a child process; nullopt when the bus or the holder turns it away.
std::optional<std::size_t> OutputsListedTo(uid_t uid, gid_t gid, const std::string& address,
                                           const std::string& display) {
  const pid_t child = fork();
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 ||
        setresuid(uid, uid, uid) != 0) {
      _exit(255);
    }
    sd_bus* opened = nullptr;
    if (sd_bus_new(&opened) < 0 || sd_bus_set_address(opened, address.c_str()) < 0 ||
        sd_bus_set_bus_client(opened, 1) < 0 || sd_bus_start(opened) < 0) {
      _exit(255);
    }
    const systemd::BusPtr bus(opened);
    sd_bus_message* reply = nullptr;
    const std::string name = holder::HolderBusName(display);
    if (sd_bus_call_method(bus.get(), name.c_str(), holder::kObjectPath, holder::kInterface,
                           holder::kListingMethod, nullptr, &reply, "") < 0) {
      _exit(255);
    }
    const systemd::MessagePtr owned(reply);
    int count = 0;
    if (sd_bus_message_enter_container(reply, 'a', "(su)") > 0) {
      const char* outputName = nullptr;
      std::uint32_t size = 0;
      while (sd_bus_message_read(reply, "(su)", &outputName, &size) > 0) {
        ++count;
      }
    }
    _exit(count);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 255) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(WEXITSTATUS(status));
}

TEST_F(ProgramOnCompositor, AnotherUserCannotReachTheHolder) {
  // The program and its session bus run as nobody; root passes every file permission, so only
  // the bus's own check of who connects can turn it away.
  constexpr uid_t kNobody = 65534;
  constexpr gid_t kNoGroup = 65534;
  runtime_ = std::make_unique<TempDirectory>(kNobody, kNoGroup);
  StartBus(kNobody, kNoGroup);
  AddOutputs(kOutputs);
  ProgramProcess program(Session(), kNobody, kNoGroup);
  const XWindowId window = WindowOf(program);
  ASSERT_NE(window, 0U);
  ClickAndWaitForTables(window, {0, SliderSide::Right}, kOutputs);
  const std::vector<pid_t> holders = HoldersOf(runtime_->Path());
  ASSERT_EQ(holders.size(), 1U);

  // The holder's own user is answered, with the outputs.
  EXPECT_EQ(OutputsListedTo(kNobody, kNoGroup, bus_->Address(), compositor_.SocketPath()),
            kOutputs.size());
  // Another user, root included, is not let onto the bus at all.
  EXPECT_EQ(OutputsListedTo(0, 0, bus_->Address(), compositor_.SocketPath()), std::nullopt);
  EXPECT_FALSE(ProcessEnded(holders[0]));
  CloseAndExpectCleanExit(program, window);
}

TEST_F(ProgramOnCompositor, TheHolderRunsUnderTheProgramsPathAndName) {
  AddOutputs(kOutputs);
  ProgramProcess program(Session());
  const XWindowId window = WindowOf(program);
  ASSERT_NE(window, 0U);
  const std::vector<pid_t> holders = HoldersOf(runtime_->Path());
  ASSERT_EQ(holders.size(), 1U);
  const std::string proc = "/proc/" + std::to_string(holders[0]);
  const std::string name = std::filesystem::path(ProgramPath()).filename().string();
  std::ifstream commFile(proc + "/comm");
  std::string comm;
  std::getline(commFile, comm);
  // The kernel keeps 15 bytes of a command's name.
  EXPECT_EQ(comm, name.substr(0, 15));
  EXPECT_EQ(NulSeparated(proc + "/cmdline"),
            (std::vector<std::string>{name, std::string(holder::kHolderArgument)}));
  CloseAndExpectCleanExit(program, window);
}

TEST_F(ProgramOnCompositor, WithoutASessionBusTheTitleSaysSoAndNothingIsStarted) {
  bus_.reset();
  AddOutputs(kOutputs);
  ProgramProcess program(Session());
  const XWindowId window = WindowOf(program);
  ASSERT_NE(window, 0U);
  const std::string told = plainTitle_ + std::string(texts::kNoSessionBusNotice);
  EXPECT_EQ(x_.WaitForTitle(window, told, 10s), told);
  EXPECT_THAT(HoldersOf(runtime_->Path()), ::testing::IsEmpty());
  EXPECT_THAT(EventsOf(compositor_.Events(), GammaEventKind::ControlCreated), ::testing::IsEmpty());
  CloseAndExpectCleanExit(program, window);
}

}  // namespace
}  // namespace dca::wltest
