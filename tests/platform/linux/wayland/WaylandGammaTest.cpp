// The Wayland backend on its own connection to the test compositor: what each output receives,
// refusals, outputs that come and go, and the compositor going away.
#include <gtest/gtest.h>
#include <poll.h>

#include <bit>
#include <chrono>
#include <string>
#include <vector>

#include "platform/linux/wayland/WaylandGamma.hpp"
#include "tests/support/ExpectedRamp.hpp"
#include "tests/support/ReferenceResample.hpp"
#include "tests/support/wayland/RecordingLog.hpp"
#include "tests/support/wayland/TestCompositor.hpp"

namespace dca::wayland {
namespace {

using namespace std::chrono_literals;
using wltest::EventsOf;
using wltest::GammaEvent;
using wltest::GammaEventKind;
using wltest::TestCompositor;

// Waits until the screen's descriptor turns readable and TakeChanges reports a change.
bool ChangeArrives(WaylandScreenGamma& screen) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd polled{screen.Changes().Descriptor(), POLLIN, 0};
    static_cast<void>(poll(&polled, 1, 100));
    if (screen.TakeChanges()) {
      return true;
    }
  }
  return false;
}

std::vector<GammaEvent> Tables(const TestCompositor& compositor, const std::string& output) {
  return EventsOf(compositor.Events(), GammaEventKind::SetGamma, output);
}

class WaylandGammaTest : public ::testing::Test {
 protected:
  WaylandGammaTest() {
    compositor_.AddOutput("OUT-256", 256);
    compositor_.AddOutput("OUT-1024", 1024);
  }

  std::unique_ptr<WaylandScreenGamma> Open() {
    auto opened = WaylandScreenGamma::Open(log_, compositor_.SocketPath());
    EXPECT_TRUE(opened.has_value()) << (opened ? "" : opened.error().detail);
    return opened ? std::move(*opened) : nullptr;
  }

  TestCompositor compositor_;
  wltest::RecordingLog log_;
};

TEST_F(WaylandGammaTest, EachOutputGetsItsTableResampledToItsGammaSizeInOneBatch) {
  const std::unique_ptr<WaylandScreenGamma> screen = Open();
  ASSERT_NE(screen, nullptr);
  const std::vector<OutputId> outputs = screen->Outputs();
  ASSERT_EQ(outputs.size(), 2U);
  EXPECT_EQ(screen->GammaSize(outputs[0]), 256U);
  EXPECT_EQ(screen->GammaSize(outputs[1]), 1024U);
  EXPECT_EQ(screen->Capture(outputs[0]), std::nullopt) << "the protocol cannot read a ramp";

  const GammaRamp first = test::SpreadRamp(1);
  const GammaRamp second = test::SpreadRamp(2);
  const std::vector<OutputRamp> ramps{{outputs[0], &first}, {outputs[1], &second}};
  EXPECT_EQ(screen->ApplyEach(ramps), (std::vector<bool>{true, true}));

  const std::vector<GammaEvent> at256 = Tables(compositor_, "OUT-256");
  const std::vector<GammaEvent> at1024 = Tables(compositor_, "OUT-1024");
  ASSERT_EQ(at256.size(), 1U);
  ASSERT_EQ(at1024.size(), 1U);
  // At 256 entries the words go as they are, bit for bit.
  std::vector<std::uint16_t> words(first.words.size());
  std::transform(first.words.begin(), first.words.end(), words.begin(),
                 [](std::int16_t w) { return std::bit_cast<std::uint16_t>(w); });
  EXPECT_EQ(at256[0].words, words);
  EXPECT_EQ(at1024[0].words, test::ReferenceTables(second, 1024));
  EXPECT_EQ(screen->Capture(outputs[1]), second) << "the ramp last sent is the baseline";
}

TEST_F(WaylandGammaTest, ARefusedTableOrAWithdrawnControlIsNotTaken) {
  const std::unique_ptr<WaylandScreenGamma> screen = Open();
  ASSERT_NE(screen, nullptr);
  const std::vector<OutputId> outputs = screen->Outputs();
  const GammaRamp ramp = test::SpreadRamp(3);

  compositor_.RefuseTables("OUT-256", true);
  EXPECT_FALSE(ApplyOne(*screen, outputs[0], ramp));
  EXPECT_EQ(screen->GammaSize(outputs[0]), 0U) << "the refused control is gone";
  EXPECT_FALSE(ApplyOne(*screen, outputs[0], test::SpreadRamp(4))) << "and stays gone";
  EXPECT_TRUE(log_.Says(systemd::Priority::Warning,
                        "output " + std::to_string(outputs[0]) + ": the compositor refused"))
      << "the holder's log says why";
  EXPECT_TRUE(ApplyOne(*screen, outputs[1], ramp)) << "the other output carries on";

  compositor_.FailControl("OUT-1024");
  EXPECT_TRUE(ChangeArrives(*screen)) << "a withdrawn control may mean a lost ramp";
  EXPECT_FALSE(ApplyOne(*screen, outputs[1], ramp));
  EXPECT_EQ(screen->Capture(outputs[1]), std::nullopt);
  EXPECT_EQ(screen->Outputs(), outputs) << "the outputs are still there";
}

TEST_F(WaylandGammaTest, OutputsThatComeAndGoAreReportedOnTheDescriptor) {
  const std::unique_ptr<WaylandScreenGamma> screen = Open();
  ASSERT_NE(screen, nullptr);
  const std::vector<OutputId> before = screen->Outputs();
  EXPECT_FALSE(screen->TakeChanges());

  compositor_.AddOutput("OUT-4096", 4096);
  ASSERT_TRUE(ChangeArrives(*screen));
  const std::vector<OutputId> after = screen->Outputs();
  ASSERT_EQ(after.size(), 3U);
  const OutputId added = after.back();
  EXPECT_EQ(screen->GammaSize(added), 4096U) << "known once the change is reported";
  const GammaRamp ramp = test::SpreadRamp(4);
  EXPECT_TRUE(ApplyOne(*screen, added, ramp));
  const std::vector<GammaEvent> tables = Tables(compositor_, "OUT-4096");
  ASSERT_EQ(tables.size(), 1U);
  EXPECT_EQ(tables[0].words, test::ReferenceTables(ramp, 4096));

  compositor_.RemoveOutput("OUT-256");
  ASSERT_TRUE(ChangeArrives(*screen));
  EXPECT_EQ(screen->Outputs(), (std::vector<OutputId>{before[1], added}));
  EXPECT_FALSE(ApplyOne(*screen, before[0], ramp)) << "a gone output takes nothing";
  EXPECT_FALSE(screen->TakeChanges());
}

// Each output by the compositor's name; one that goes and comes back under its name keeps its id.
TEST_F(WaylandGammaTest, OutputsAreListedByNameAndKeepTheirIdsWhenTheyComeBack) {
  const std::unique_ptr<WaylandScreenGamma> screen = Open();
  ASSERT_NE(screen, nullptr);
  const std::vector<OutputInfo> before = screen->Listing();
  ASSERT_EQ(before.size(), 2U);
  EXPECT_EQ(before[0].name, "OUT-256");
  EXPECT_EQ(before[0].gammaSize, 256U);
  EXPECT_TRUE(before[0].primary);
  EXPECT_EQ(before[1].name, "OUT-1024");
  EXPECT_EQ(before[1].gammaSize, 1024U);
  EXPECT_FALSE(before[1].primary);
  EXPECT_EQ(before[0].id, screen->Outputs()[0]);
  EXPECT_EQ(before[1].id, screen->Outputs()[1]);

  for (int round = 1; round <= 2; ++round) {
    compositor_.RemoveOutput("OUT-256");
    ASSERT_TRUE(ChangeArrives(*screen)) << "round " << round;
    compositor_.AddOutput("OUT-256", 256);
    ASSERT_TRUE(ChangeArrives(*screen)) << "round " << round;
    const std::vector<OutputInfo> after = screen->Listing();
    ASSERT_EQ(after.size(), 2U) << "round " << round;
    EXPECT_EQ(after[0].name, "OUT-1024");
    EXPECT_EQ(after[0].id, before[1].id);
    EXPECT_EQ(after[1].name, "OUT-256");
    EXPECT_EQ(after[1].id, before[0].id) << "round " << round << ": known again by its name";
    EXPECT_EQ(screen->Capture(after[1].id), std::nullopt)
        << "the compositor put its own ramp back on the output that came back";
    const GammaRamp ramp = test::SpreadRamp(10 + round);
    EXPECT_TRUE(ApplyOne(*screen, after[1].id, ramp));
    EXPECT_EQ(Tables(compositor_, "OUT-256").back().words, test::ReferenceTables(ramp, 256));
  }

  compositor_.AddOutput("OUT-NEW", 512);
  ASSERT_TRUE(ChangeArrives(*screen));
  const std::vector<OutputInfo> more = screen->Listing();
  ASSERT_EQ(more.size(), 3U);
  EXPECT_EQ(more[2].name, "OUT-NEW");
  EXPECT_NE(more[2].id, before[0].id);
  EXPECT_NE(more[2].id, before[1].id);
}

TEST_F(WaylandGammaTest, TheCompositorGoingAwayLeavesNoOutputsAndNoDescriptor) {
  const std::unique_ptr<WaylandScreenGamma> screen = Open();
  ASSERT_NE(screen, nullptr);
  const std::vector<OutputId> outputs = screen->Outputs();
  compositor_.Stop();
  EXPECT_TRUE(ChangeArrives(*screen));
  EXPECT_TRUE(screen->Changes().Empty());
  EXPECT_TRUE(log_.Says(systemd::Priority::Notice, "the compositor hung up"));
  EXPECT_TRUE(screen->Outputs().empty());
  const GammaRamp ramp = test::SpreadRamp(5);
  EXPECT_FALSE(ApplyOne(*screen, outputs[0], ramp));
  EXPECT_FALSE(screen->TakeChanges());
}

TEST(WaylandGammaProbe, TellsNoConnectionFromNoProtocolFromOffered) {
  TestCompositor compositor;
  compositor.AddOutput("OUT", 256);
  TestCompositor desktop(TestCompositor::Options{.gammaControl = false});
  EXPECT_EQ(ProbeWaylandGamma(compositor.SocketPath()), WaylandGammaSupport::Offered);
  EXPECT_EQ(ProbeWaylandGamma(desktop.SocketPath()), WaylandGammaSupport::NoProtocol);
  // The probe takes no control: a holder's would be lost, or the compositor's ramp put back.
  EXPECT_TRUE(EventsOf(compositor.Events(), GammaEventKind::ControlCreated).empty());
  EXPECT_EQ(ProbeWaylandGamma("/nonexistent/wayland-socket"), WaylandGammaSupport::NoConnection);
}

TEST(WaylandGammaOpen, SaysWhyThereIsNoScreen) {
  TestCompositor desktop(TestCompositor::Options{.gammaControl = false});
  desktop.AddOutput("DP-1", 1024);
  wltest::RecordingLog log;
  const auto withoutProtocol = WaylandScreenGamma::Open(log, desktop.SocketPath());
  ASSERT_FALSE(withoutProtocol.has_value());
  EXPECT_EQ(withoutProtocol.error().support, WaylandGammaSupport::NoProtocol);
  EXPECT_NE(withoutProtocol.error().detail.find("zwlr_gamma_control_manager_v1"),
            std::string::npos);
  const auto unreachable = WaylandScreenGamma::Open(log, "/nonexistent/wayland-socket");
  ASSERT_FALSE(unreachable.has_value());
  EXPECT_EQ(unreachable.error().support, WaylandGammaSupport::NoConnection);
  EXPECT_NE(unreachable.error().detail.find("wl_display_connect"), std::string::npos);
  EXPECT_TRUE(EventsOf(desktop.Events(), GammaEventKind::ControlCreated).empty());
}

}  // namespace
}  // namespace dca::wayland
