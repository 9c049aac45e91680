// The command line in a Wayland session, against the test compositor: the ramp goes through the
// session's gamma holder, so it stays on the outputs after the command has ended.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/GammaRamp.hpp"
#include "tests/support/ExpectedRamp.hpp"
#include "tests/support/ReferenceResample.hpp"
#include "tests/support/program/ProcessRun.hpp"
#include "tests/support/program/ProgramDriver.hpp"
#include "tests/support/wayland/TestCompositor.hpp"

namespace dca::wltest {
namespace {

using namespace std::chrono_literals;
using Table = std::vector<std::uint16_t>;

// Ended, or a zombie: the holder is not our child, so it cannot be waited for.
bool Ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) {
    return true;
  }
  const std::size_t close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() || text[close + 2] == 'Z';
}

class CommandLineOnCompositor : public ::testing::Test {
 protected:
  void SetUp() override {
    compositor_.AddOutput("OUT-256", 256);
    compositor_.AddOutput("OUT-1024", 1024);
    std::random_device seed;
    file_ = runtime_.Path() + "/曲线 " + std::to_string(seed()) + ".ms";
  }

  void TearDown() override {
    if (HasFailure()) {
      std::cerr << "the compositor's record:\n" << Describe(compositor_.Events());
    }
    // The holders end with their compositor; one that does not is stopped by its pid.
    std::set<pid_t> holders;
    for (const GammaEvent& event : EventsOf(compositor_.Events(), GammaEventKind::ControlCreated)) {
      holders.insert(event.pid);
    }
    compositor_.Stop();
    for (const pid_t pid : holders) {
      const auto deadline = std::chrono::steady_clock::now() + 5s;
      while (!Ended(pid) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
      }
      if (!Ended(pid)) {
        ADD_FAILURE() << "the holder " << pid << " outlived its compositor";
        kill(pid, SIGKILL);
      }
    }
  }

  drive::Finished Run(const std::vector<std::string>& options) {
    std::vector<std::string> argv{drive::ProgramPath()};
    argv.insert(argv.end(), options.begin(), options.end());
    return drive::RunCaptured(argv, {"WAYLAND_DISPLAY=" + compositor_.SocketPath(),
                                     "XDG_RUNTIME_DIR=" + runtime_.Path(), "DISPLAY="});
  }

  // The last table each output got.
  Table LastTable(const std::string& output) const {
    const std::vector<GammaEvent> sets =
        EventsOf(compositor_.Events(), GammaEventKind::SetGamma, output);
    return sets.empty() ? Table{} : sets.back().words;
  }

  TestCompositor compositor_;
  drive::TempDirectory runtime_;
  std::string file_;
};

TEST_F(CommandLineOnCompositor, TheRampStaysOnEveryOutputAfterTheCommandEnds) {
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
  EXPECT_EQ(saved.out, test::RampFileText(ramp));

  const drive::Finished reset = Run({"--reset"});
  EXPECT_EQ(reset.status, 0) << reset.err;
  EXPECT_EQ(LastTable("OUT-256"), test::ReferenceTables(IdentityRamp(), 256));
  EXPECT_EQ(LastTable("OUT-1024"), test::ReferenceTables(IdentityRamp(), 1024));
  EXPECT_TRUE(EventsOf(compositor_.Events(), GammaEventKind::Restore).empty());
}

TEST_F(CommandLineOnCompositor, ARefusingOutputIsNamedAndTheOthersTakeTheRamp) {
  compositor_.RefuseTables("OUT-1024", true);
  const drive::Finished reset = Run({"--reset"});
  EXPECT_EQ(reset.status, 1);
  EXPECT_EQ(reset.err, "display-colour-adjuster：第 2 个显示输出（共 2 个）未接受颜色设置。\n");
  EXPECT_EQ(LastTable("OUT-256"), test::ReferenceTables(IdentityRamp(), 256));
}

}  // namespace
}  // namespace dca::wltest
