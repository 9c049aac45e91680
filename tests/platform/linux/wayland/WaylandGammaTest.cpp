// The Wayland backend on its own connection to the test compositor: what each output receives,
// refusals, outputs that come and go, and the compositor going away.
#include <gtest/gtest.h>
#include <poll.h>

#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/wayland/WaylandGamma.hpp"
#include "tests/support/ExpectedRamp.hpp"
#include "tests/support/ReferenceResample.hpp"
#include "tests/support/ScreenSteps.hpp"
#include "tests/support/wayland/RawGammaClient.hpp"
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
  // The steady clock keeps the limit at five seconds even if the system time is set meanwhile.
  // When it runs out, the caller gets false and the test fails instead of hanging.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < deadline) {
    // The descriptor is fetched anew on each pass, because the screen gives it up once the
    // connection is lost. The result of poll is dropped on purpose: TakeChanges is asked after a
    // timeout too, so changes the screen has already read are found without new data on the
    // socket. The 100 ms bound keeps the deadline checked.
    pollfd polled{screen.Changes().Descriptor(), POLLIN, 0};
    static_cast<void>(poll(&polled, 1, 100));
    if (screen.TakeChanges()) {
      return true;
    }
  }
  return false;
}

// Picks out of the compositor's record the tables set on one output. The output goes by the
// compositor's own name for it, which need not be the name the screen lists.
std::vector<GammaEvent> Tables(const TestCompositor& compositor, const std::string& output) {
  return EventsOf(compositor.Events(), GammaEventKind::SetGamma, output);
}

// One ramp to one output, the answer as it comes.
class WaylandGammaTest : public ::testing::Test {
 protected:
  // Both outputs exist before a screen connects, so they belong to its first listing and are no
  // change. The order counts: the tests expect OUT-256 first and primary.
  WaylandGammaTest() {
    compositor_.AddOutput("OUT-256", 256);
    compositor_.AddOutput("OUT-1024", 1024);
  }

  // Gives null on failure, after recording the reason, since an ASSERT cannot be used in a
  // function that returns a value. Each test therefore checks for null before it goes on. The
  // screen is handed the fixture's log, so it has to end before the fixture does, as a local of
  // the test body does.
  std::unique_ptr<WaylandScreenGamma> Open() {
    auto opened = WaylandScreenGamma::Open(log_, compositor_.SocketPath());
    EXPECT_TRUE(opened.has_value()) << (opened ? "" : opened.error().error.Text());
    return opened ? std::move(*opened) : nullptr;
  }

  TestCompositor compositor_;
  wltest::RecordingLog log_;
};

TEST_F(WaylandGammaTest, EachOutputGetsItsTableResampledToItsGammaSizeInOneBatch) {
  const std::unique_ptr<WaylandScreenGamma> screen = Open();
  ASSERT_NE(screen, nullptr);
  const std::vector<OutputInfo> listing = screen->Listing();
  ASSERT_EQ(listing.size(), 2U);
  EXPECT_EQ(listing[0], (OutputInfo{.name = "OUT-256", .primary = true, .gammaSize = 256}));
  EXPECT_EQ(listing[1], (OutputInfo{.name = "OUT-1024", .primary = false, .gammaSize = 1024}));
  // The protocol only sets tables, so before the first ramp is sent there is nothing to give back,
  // and the error names the protocol.
  const auto before = screen->Capture("OUT-256");
  ASSERT_FALSE(before.has_value()) << "the protocol cannot read a ramp";
  EXPECT_EQ(before.error().what, "zwlr_gamma_control_v1");

  // Two different ramps, so that tables swapped between the outputs would show.
  const GammaRamp first = test::SpreadRamp(1);
  const GammaRamp second = test::SpreadRamp(2);
  // The entries hold addresses, so both ramps must live until ApplyEach returns.
  const std::vector<OutputRamp> ramps{{"OUT-256", &first}, {"OUT-1024", &second}};
  // One answer per output, in the order of the request; a default Applied is success.
  EXPECT_EQ(screen->ApplyEach(ramps), (std::vector<Applied>{{}, {}}));

  const std::vector<GammaEvent> at256 = Tables(compositor_, "OUT-256");
  const std::vector<GammaEvent> at1024 = Tables(compositor_, "OUT-1024");
  ASSERT_EQ(at256.size(), 1U);
  ASSERT_EQ(at1024.size(), 1U);
  // At 256 entries the words go as they are, bit for bit.
  std::vector<std::uint16_t> words(first.words.size());
  // The cast keeps the bits and changes only how they are read: a stored -1 is sent as 65535.
  std::transform(first.words.begin(), first.words.end(), words.begin(),
                 [](std::int16_t w) { return std::bit_cast<std::uint16_t>(w); });
  EXPECT_EQ(at256[0].words, words);
  EXPECT_EQ(at1024[0].words, test::ReferenceTables(second, 1024));
  // What comes back is the whole ramp as it was passed in, not the 1024-entry table made from it.
  EXPECT_EQ(screen->Capture("OUT-1024"), second) << "the ramp last sent is the baseline";
  EXPECT_FALSE(screen->TakeChanges()) << "nothing came or went";
}

TEST_F(WaylandGammaTest, ARefusedTableOrAWithdrawnControlIsNotTakenAndSaysWhy) {
  const std::unique_ptr<WaylandScreenGamma> screen = Open();
  ASSERT_NE(screen, nullptr);
  const GammaRamp ramp = test::SpreadRamp(3);

  // Set after Open, so the control is already granted and its size known; it is the table that
  // gets refused, not the control.
  compositor_.RefuseTables("OUT-256", true);
  const Error refused{"zwlr_gamma_control_v1 failed", "the compositor refused the table"};
  EXPECT_EQ(test::ApplyTo(*screen, "OUT-256", ramp), std::unexpected(refused));
  // The output stays listed with size 0, which is how a listing shows an output without a working
  // control.
  EXPECT_EQ(screen->Listing().at(0).gammaSize, 0U) << "the refused control is gone";
  // A different ramp meets the same error: the reason is kept with the output, and Capture gives
  // it as well.
  EXPECT_EQ(test::ApplyTo(*screen, "OUT-256", test::SpreadRamp(4)), std::unexpected(refused))
      << "and stays gone";
  EXPECT_EQ(screen->Capture("OUT-256"), std::unexpected(refused));
  // Asked directly, without waiting on the descriptor, because the refusal was already read while
  // the ramp was being applied.
  EXPECT_TRUE(screen->TakeChanges()) << "the output's gamma size changed";
  EXPECT_EQ(test::ApplyTo(*screen, "OUT-1024", ramp), Applied()) << "the other output carries on";

  // Here the control fails with no request under way, so the screen learns of it only by reading
  // its descriptor. That is why this waits, unlike the refusal above.
  compositor_.FailControl("OUT-1024");
  EXPECT_TRUE(ChangeArrives(*screen)) << "a withdrawn control may mean a lost ramp";
  const Applied withdrawn = test::ApplyTo(*screen, "OUT-1024", ramp);
  ASSERT_FALSE(withdrawn.has_value());
  EXPECT_NE(withdrawn.error().why.find("withdrew"), std::string::npos) << withdrawn.error().Text();
  EXPECT_TRUE(log_.Says("OUT-1024: zwlr_gamma_control_v1 failed: the compositor withdrew it"))
      << "what happened unasked reaches the log";
  EXPECT_FALSE(screen->Capture("OUT-1024").has_value());
  EXPECT_EQ(test::Names(*screen), (std::vector<std::string>{"OUT-256", "OUT-1024"}))
      << "the outputs are still there";
}

// An output whose control the compositor refuses from the start: held by another client, or
// without gamma. The compositor's record shows the refusal, so that a test that finds none there
// means something.
TEST_F(WaylandGammaTest, AnOutputWhoseControlIsRefusedSaysSo) {
  // The other client has to hold the control before the screen opens. The round trip makes sure
  // the compositor has handled its request, and the client lives to the end of the test, so the
  // output stays taken.
  wltest::RawGammaClient other(compositor_.SocketPath());
  other.GetControl("OUT-256");
  ASSERT_TRUE(other.Roundtrip());
  compositor_.AddOutput("NO-GAMMA", 0);
  const std::unique_ptr<WaylandScreenGamma> screen = Open();
  ASSERT_NE(screen, nullptr);
  // Both cases share one message because the protocol's failed event carries no reason that could
  // tell them apart.
  const Error refused{"zwlr_gamma_control_v1 failed",
                      "another client holds the output, or it has no gamma"};
  for (const char* output : {"OUT-256", "NO-GAMMA"}) {
    EXPECT_EQ(test::ApplyTo(*screen, output, test::SpreadRamp(5)), std::unexpected(refused))
        << output;
    EXPECT_TRUE(log_.Says(std::string(output) + ": zwlr_gamma_control_v1 failed: another client"))
        << output;
    // Exactly one refusal, even after a ramp was applied: the screen asks for the control once and
    // does not ask again with each ramp.
    EXPECT_EQ(EventsOf(compositor_.Events(), GammaEventKind::ControlFailed, output).size(), 1U)
        << output;
  }
  EXPECT_TRUE(Tables(compositor_, "OUT-256").empty());
  EXPECT_EQ(test::ApplyTo(*screen, "OUT-1024", test::SpreadRamp(5)), Applied());
  // A name that is not listed gets an error of its own, distinct from a refused control.
  EXPECT_EQ(test::ApplyTo(*screen, "OUT-9", test::SpreadRamp(5)),
            std::unexpected(Error{"output OUT-9", "the compositor lists no such output"}));
}

TEST_F(WaylandGammaTest, OutputsThatComeAndGoAreReportedOnTheDescriptor) {
  const std::unique_ptr<WaylandScreenGamma> screen = Open();
  ASSERT_NE(screen, nullptr);
  // The outputs found while opening are not news; only what happens afterwards counts as a change.
  EXPECT_FALSE(screen->TakeChanges());

  compositor_.AddOutput("OUT-4096", 4096);
  ASSERT_TRUE(ChangeArrives(*screen));
  const std::vector<OutputInfo> after = screen->Listing();
  ASSERT_EQ(after.size(), 3U);
  EXPECT_EQ(after.back(), (OutputInfo{.name = "OUT-4096", .primary = false, .gammaSize = 4096}))
      << "known whole once the change is reported";
  const GammaRamp ramp = test::SpreadRamp(4);
  EXPECT_EQ(test::ApplyTo(*screen, "OUT-4096", ramp), Applied());
  const std::vector<GammaEvent> tables = Tables(compositor_, "OUT-4096");
  ASSERT_EQ(tables.size(), 1U);
  EXPECT_EQ(tables[0].words, test::ReferenceTables(ramp, 4096));

  compositor_.RemoveOutput("OUT-256");
  ASSERT_TRUE(ChangeArrives(*screen));
  EXPECT_EQ(test::Names(*screen), (std::vector<std::string>{"OUT-1024", "OUT-4096"}));
  // OUT-1024 was listed as not primary while OUT-256 was there. The role follows the first place
  // in the listing, so it moves on when the first output goes.
  EXPECT_TRUE(screen->Listing().front().primary);
  EXPECT_FALSE(test::ApplyTo(*screen, "OUT-256", ramp).has_value())
      << "a gone output takes nothing";
  // The failed attempt on the gone output leaves no change behind.
  EXPECT_FALSE(screen->TakeChanges());
}

// News that a round trip of ApplyEach reads are kept for the next TakeChanges, which reports
// them at once, without waiting for the descriptor, with the listing whole.
TEST_F(WaylandGammaTest, NewsReadWhileApplyingAreReportedByTheNextTakeChanges) {
  const std::unique_ptr<WaylandScreenGamma> screen = Open();
  ASSERT_NE(screen, nullptr);
  compositor_.AddOutput("OUT-512", 512);
  // Without this wait the round trip below could finish before the output is announced, and there
  // would be no news for it to read.
  ASSERT_TRUE(compositor_.WaitFor(
      [](const std::vector<GammaEvent>& events) {
        return !EventsOf(events, GammaEventKind::OutputAdded, "OUT-512").empty();
      },
      5s));
  // The ramp goes to another output, so the new one is noticed only in passing.
  EXPECT_EQ(test::ApplyTo(*screen, "OUT-256", test::SpreadRamp(6)), Applied());
  // A direct call rather than ChangeArrives: the news has left the socket, so a caller waiting for
  // the descriptor alone could miss it.
  EXPECT_TRUE(screen->TakeChanges());
  EXPECT_EQ(test::Names(*screen), (std::vector<std::string>{"OUT-256", "OUT-1024", "OUT-512"}));
  EXPECT_EQ(screen->Listing().back().gammaSize, 512U);
  EXPECT_FALSE(screen->TakeChanges()) << "told once";
}

// Each output by the compositor's name; one that goes and comes back is known by it again.
TEST_F(WaylandGammaTest, AnOutputThatComesBackIsKnownByItsNameAgain) {
  const std::unique_ptr<WaylandScreenGamma> screen = Open();
  ASSERT_NE(screen, nullptr);
  // The second round removes an output that has already come back once and has had a ramp from
  // this screen.
  for (int round = 1; round <= 2; ++round) {
    compositor_.RemoveOutput("OUT-256");
    // The removal is taken in before the output is added again, so that each step is reported as a
    // change of its own.
    ASSERT_TRUE(ChangeArrives(*screen)) << "round " << round;
    compositor_.AddOutput("OUT-256", 256);
    ASSERT_TRUE(ChangeArrives(*screen)) << "round " << round;
    const std::vector<OutputInfo> after = screen->Listing();
    ASSERT_EQ(after.size(), 2U) << "round " << round;
    EXPECT_EQ(after[0], (OutputInfo{.name = "OUT-1024", .primary = true, .gammaSize = 1024}));
    EXPECT_EQ(after[1], (OutputInfo{.name = "OUT-256", .primary = false, .gammaSize = 256}));
    // In round 2 this shows that the ramp sent in round 1, SpreadRamp(11), is forgotten along with
    // the removed output, though the name is the same.
    EXPECT_FALSE(screen->Capture("OUT-256").has_value())
        << "the compositor put its own ramp back on the output that came back";
    const GammaRamp ramp = test::SpreadRamp(10 + round);
    EXPECT_EQ(test::ApplyTo(*screen, "OUT-256", ramp), Applied());
    // The last table is the one to compare, since round 1 has already sent one to an output of
    // this name.
    EXPECT_EQ(Tables(compositor_, "OUT-256").back().words, test::ReferenceTables(ramp, 256));
  }
}

// Before version 4 the compositor names no output: each gets a name of its own for the run.
TEST(WaylandGammaBeforeNames, EachOutputHasANameOfItsOwnThatStays) {
  TestCompositor compositor(TestCompositor::Options{.outputVersion = 3});
  compositor.AddOutput("OUT-256", 256);
  compositor.AddOutput("OUT-1024", 1024);
  wltest::RecordingLog log;
  auto opened = WaylandScreenGamma::Open(log, compositor.SocketPath());
  ASSERT_TRUE(opened.has_value()) << opened.error().error.Text();
  // The first star opens the expected, the second the pointer in it; opened keeps owning the
  // screen.
  WaylandScreenGamma& screen = **opened;
  const std::vector<std::string> names = test::Names(screen);
  ASSERT_EQ(names.size(), 2U);
  // Only the form is checked, as the number is the screen's own choice.
  const std::regex made("^wl_output-[0-9]+$");
  EXPECT_TRUE(std::regex_match(names[0], made)) << names[0];
  EXPECT_TRUE(std::regex_match(names[1], made)) << names[1];
  EXPECT_NE(names[0], names[1]);
  // The listing keeps the order in which the outputs were added, so the second made-up name
  // belongs to OUT-1024. The checks below rely on that.
  EXPECT_EQ(screen.Listing().at(1).gammaSize, 1024U);

  const GammaRamp ramp = test::SpreadRamp(7);
  EXPECT_EQ(test::ApplyTo(screen, names[1], ramp), Applied());
  ASSERT_EQ(Tables(compositor, "OUT-1024").size(), 1U) << "the name finds its own output";
  EXPECT_EQ(Tables(compositor, "OUT-1024")[0].words, test::ReferenceTables(ramp, 1024));
  EXPECT_TRUE(Tables(compositor, "OUT-256").empty());

  compositor.AddOutput("OUT-512", 512);
  ASSERT_TRUE(ChangeArrives(screen));
  const std::vector<std::string> more = test::Names(screen);
  ASSERT_EQ(more.size(), 3U);
  EXPECT_EQ(more[0], names[0]) << "a name stays for the run";
  EXPECT_EQ(more[1], names[1]);
  EXPECT_TRUE(std::regex_match(more[2], made)) << more[2];
}

TEST_F(WaylandGammaTest, TheCompositorGoingAwayLeavesNoOutputsAndNoDescriptor) {
  const std::unique_ptr<WaylandScreenGamma> screen = Open();
  ASSERT_NE(screen, nullptr);
  compositor_.Stop();
  EXPECT_TRUE(ChangeArrives(*screen));
  // With no descriptor left, a caller's event loop has nothing to go on polling.
  EXPECT_TRUE(screen->Changes().Empty());
  EXPECT_TRUE(log_.Says("the Wayland connection: the compositor hung up"));
  EXPECT_TRUE(screen->Listing().empty());
  const GammaRamp ramp = test::SpreadRamp(5);
  // The error names the lost connection rather than an unknown output, although the listing is
  // empty by now.
  EXPECT_EQ(test::ApplyTo(*screen, "OUT-256", ramp),
            std::unexpected(Error{"the Wayland connection", "the compositor hung up"}));
  // The loss is reported once, like any other change.
  EXPECT_FALSE(screen->TakeChanges());
}

TEST(WaylandGammaProbe, TellsNoConnectionFromNoProtocolFromOffered) {
  TestCompositor compositor;
  compositor.AddOutput("OUT", 256);
  // A compositor that can be reached but does not offer the gamma-control manager.
  TestCompositor desktop(TestCompositor::Options{.gammaControl = false});
  wltest::RecordingLog log;
  EXPECT_EQ(ProbeWaylandGamma(log, compositor.SocketPath()), WaylandGammaSupport::Offered);
  EXPECT_EQ(ProbeWaylandGamma(log, desktop.SocketPath()), WaylandGammaSupport::NoProtocol);
  // The probe takes no control: a holder's would be lost, or the compositor's ramp put back.
  EXPECT_TRUE(EventsOf(compositor.Events(), GammaEventKind::ControlCreated).empty());
  // Checked before the failing probe below, as all three share the log: neither an offer nor a
  // missing protocol is worth a line.
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_EQ(ProbeWaylandGamma(log, "/nonexistent/wayland-socket"),
            WaylandGammaSupport::NoConnection);
  // Comparing the whole log shows that the failed connection adds exactly one line, with the
  // system's reason for a path that does not exist.
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"wl_display_connect: " +
                                                   std::string(std::strerror(ENOENT))}));
}

TEST(WaylandGammaOpen, SaysWhyThereIsNoScreen) {
  TestCompositor desktop(TestCompositor::Options{.gammaControl = false});
  desktop.AddOutput("DP-1", 1024);
  wltest::RecordingLog log;
  const auto withoutProtocol = WaylandScreenGamma::Open(log, desktop.SocketPath());
  ASSERT_FALSE(withoutProtocol.has_value());
  // The failure carries two parts: the kind of support, in the same terms as the probe, and an
  // error naming what was missing.
  EXPECT_EQ(withoutProtocol.error().support, WaylandGammaSupport::NoProtocol);
  EXPECT_EQ(withoutProtocol.error().error.what, "zwlr_gamma_control_manager_v1");
  const auto unreachable = WaylandScreenGamma::Open(log, "/nonexistent/wayland-socket");
  ASSERT_FALSE(unreachable.has_value());
  EXPECT_EQ(unreachable.error().support, WaylandGammaSupport::NoConnection);
  EXPECT_EQ(unreachable.error().error, (Error{"wl_display_connect", std::strerror(ENOENT)}));
  // Opening gives up before asking for a control when the manager is not there.
  EXPECT_TRUE(EventsOf(desktop.Events(), GammaEventKind::ControlCreated).empty());
}

}  // namespace
}  // namespace dca::wayland
