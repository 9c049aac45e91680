// The test compositor behaves as the wlroots compositors do for the paths the program's tests rely
// on, checked with a bare client that shares no code with the program.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/wayland/RawGammaClient.hpp"
#include "tests/support/wayland/TestCompositor.hpp"

namespace dca::wltest {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// A table unlike any other `seed`'s, with distinct channels.
std::vector<std::uint16_t> Table(std::uint32_t size, std::uint32_t seed) {
  // The channels lie one after another, as SetGamma events record them: red, green, blue. Widening
  // 3 to size_t first keeps the product out of 32-bit arithmetic.
  std::vector<std::uint16_t> words(std::size_t{3} * size);
  std::uint32_t x = seed;
  for (std::uint16_t& word : words) {
    // A linear congruential step; unsigned arithmetic wraps modulo 2^32, so the sequence is fixed
    // by the seed and a test can rebuild a table instead of keeping it. The upper half is taken
    // because the low bits of such a generator repeat after short periods. Seed 1 gives x =
    // 1015568748 and a first word of 15496, seed 2 a first word of 15521.
    x = x * 1664525U + 1013904223U;
    word = static_cast<std::uint16_t>(x >> 16);
  }
  return words;
}

// Takes a fresh copy of the record on every call, so two calls can see different states while the
// compositor's thread runs. Checks that must agree with each other should share one Events() copy.
std::size_t Count(const TestCompositor& compositor, GammaEventKind kind,
                  const std::string& output = {}) {
  return EventsOf(compositor.Events(), kind, output).size();
}

TEST(TestCompositor, EachOutputGivesItsGammaSizeAndRecordsTheTablesItGets) {
  TestCompositor compositor;
  const std::vector<std::pair<std::string, std::uint32_t>> outputs{{"OUT-256", 256},
                                                                   {"OUT-1024", 1024}};
  // Both outputs exist before the client connects, so it learns of them in the order they were
  // added, which the ElementsAre below relies on.
  for (const auto& [name, size] : outputs) {
    compositor.AddOutput(name, size);
  }
  RawGammaClient client(compositor.SocketPath());
  ASSERT_TRUE(client.Connected());
  ASSERT_TRUE(client.HasManager());
  EXPECT_THAT(client.Outputs(), ElementsAre("OUT-256", "OUT-1024"));
  for (const auto& [name, size] : outputs) {
    client.GetControl(name);
  }
  // Requests are answered asynchronously; the roundtrip returns once the compositor has worked
  // through those sent before it, so each size or failure is known by then.
  ASSERT_TRUE(client.Roundtrip());
  std::uint32_t seed = 1;
  for (const auto& [name, size] : outputs) {
    EXPECT_EQ(client.GammaSize(name), size) << name;
    EXPECT_FALSE(client.Failed(name)) << name;
    ASSERT_TRUE(client.SetGamma(name, Table(size, seed++)));
  }
  // An accepted table gets no answer of its own. This roundtrip is what ensures that both tables
  // are in the record before it is copied.
  ASSERT_TRUE(client.Roundtrip());

  const std::vector<GammaEvent> events = compositor.Events();
  // Starting again at 1 pairs the same seeds with the same outputs, 1 with OUT-256 and 2 with
  // OUT-1024, so a table recorded for the wrong output would not match.
  seed = 1;
  for (const auto& [name, size] : outputs) {
    const std::vector<GammaEvent> created = EventsOf(events, GammaEventKind::ControlCreated, name);
    ASSERT_EQ(created.size(), 1U) << name;
    // The client runs inside the test process, so the compositor must report this process's own
    // ids.
    EXPECT_EQ(created[0].pid, getpid());
    EXPECT_EQ(created[0].uid, getuid());
    const std::vector<GammaEvent> tables = EventsOf(events, GammaEventKind::SetGamma, name);
    ASSERT_EQ(tables.size(), 1U) << name;
    EXPECT_EQ(tables[0].words, Table(size, seed++)) << name;
  }
  EXPECT_THAT(EventsOf(events, GammaEventKind::Restore), IsEmpty());
}

TEST(TestCompositor, ALaterAskerOfATakenOutputGetsFailedAndTheHolderKeepsIt) {
  TestCompositor compositor;
  compositor.AddOutput("OUT", 256);
  RawGammaClient holder(compositor.SocketPath());
  holder.GetControl("OUT");
  // Two connections have no order between them. Finishing this roundtrip before the second client
  // asks is what makes `holder` the first.
  ASSERT_TRUE(holder.Roundtrip());
  RawGammaClient later(compositor.SocketPath());
  later.GetControl("OUT");
  ASSERT_TRUE(later.Roundtrip());
  EXPECT_TRUE(later.Failed("OUT"));
  EXPECT_EQ(later.GammaSize("OUT"), std::nullopt);

  ASSERT_TRUE(holder.SetGamma("OUT", Table(256, 7)));
  ASSERT_TRUE(holder.Roundtrip());
  EXPECT_FALSE(holder.Failed("OUT"));
  const std::vector<GammaEvent> tables = EventsOf(compositor.Events(), GammaEventKind::SetGamma);
  ASSERT_EQ(tables.size(), 1U);
  EXPECT_EQ(tables[0].words, Table(256, 7));
  // The refused control never held the output, so its failure must not count as a restore.
  EXPECT_EQ(Count(compositor, GammaEventKind::Restore), 0U);
}

// Every way a control ends, and whether the compositor's own ramp comes back.
TEST(TestCompositor, AControlThatEndsRestoresTheOutputUnlessTheOutputWentWithIt) {
  // `end` is a plain function pointer, so its lambdas cannot capture and get all they need as
  // arguments. The client comes as a reference to its unique_ptr so that a case can destroy it,
  // which leaves the pointer null for the checks after it.
  struct Case {
    const char* how;
    void (*end)(TestCompositor&, std::unique_ptr<RawGammaClient>&);
    bool failedSeen;
    std::size_t restores;
  };
  const std::vector<Case> cases{
      {"destroy request",
       [](TestCompositor&, std::unique_ptr<RawGammaClient>& c) {
         c->DestroyControl("OUT");
         c->Roundtrip();
       },
       false, 1},
      {"disconnect", [](TestCompositor&, std::unique_ptr<RawGammaClient>& c) { c.reset(); }, false,
       1},
      {"compositor sends failed",
       [](TestCompositor& t, std::unique_ptr<RawGammaClient>& c) {
         t.FailControl("OUT");
         c->Roundtrip();
       },
       true, 1},
      {"tables refused",
       [](TestCompositor& t, std::unique_ptr<RawGammaClient>& c) {
         // The control already had one table accepted when refusal is switched on, so the failure
         // of the next one ends a control that held the output and one restore is due.
         t.RefuseTables("OUT", true);
         c->SetGamma("OUT", Table(256, 3));
         c->Roundtrip();
       },
       true, 1},
      {"output removed",
       [](TestCompositor& t, std::unique_ptr<RawGammaClient>& c) {
         t.RemoveOutput("OUT");
         c->Roundtrip();
       },
       false, 0},
  };
  for (const Case& c : cases) {
    TestCompositor compositor;
    compositor.AddOutput("OUT", 256);
    auto client = std::make_unique<RawGammaClient>(compositor.SocketPath());
    client->GetControl("OUT");
    ASSERT_TRUE(client->Roundtrip()) << c.how;
    ASSERT_TRUE(client->SetGamma("OUT", Table(256, 1))) << c.how;
    ASSERT_TRUE(client->Roundtrip()) << c.how;
    // Starting from zero ties the restores counted later to the way the control ended.
    EXPECT_EQ(Count(compositor, GammaEventKind::Restore), 0U) << c.how;

    c.end(compositor, client);
    // After a disconnect there is no client left to make a roundtrip with, so the compositor's
    // thread has to be waited for. Where no restore is expected the condition holds at once, and
    // that case relies on the roundtrip inside its `end`.
    EXPECT_TRUE(compositor.WaitFor(
        [&](const std::vector<GammaEvent>& events) {
          return EventsOf(events, GammaEventKind::Restore).size() >= c.restores;
        },
        5s))
        << c.how;
    // The wait is content with more restores than expected; this exact count catches a second one.
    EXPECT_EQ(Count(compositor, GammaEventKind::Restore, "OUT"), c.restores) << c.how;
    if (client != nullptr) {
      EXPECT_EQ(client->Failed("OUT"), c.failedSeen) << c.how;
      EXPECT_TRUE(client->Connected()) << c.how;
    }
  }
}

TEST(TestCompositor, AnOutputWithoutGammaAnswersEveryControlWithFailed) {
  TestCompositor compositor;
  compositor.AddOutput("HEADLESS-1", 0);
  RawGammaClient client(compositor.SocketPath());
  client.GetControl("HEADLESS-1");
  // The failed event is an ordinary answer and not a protocol error, so the connection survives
  // and the roundtrip succeeds.
  ASSERT_TRUE(client.Roundtrip());
  EXPECT_TRUE(client.Failed("HEADLESS-1"));
  EXPECT_EQ(client.GammaSize("HEADLESS-1"), std::nullopt);
  EXPECT_EQ(Count(compositor, GammaEventKind::ControlFailed, "HEADLESS-1"), 1U);
  EXPECT_EQ(Count(compositor, GammaEventKind::ControlCreated), 0U);
}

TEST(TestCompositor, WithoutGammaControlOnlyTheOutputsAreOffered) {
  TestCompositor compositor(TestCompositor::Options{.gammaControl = false});
  compositor.AddOutput("DP-1", 1024);
  RawGammaClient client(compositor.SocketPath());
  ASSERT_TRUE(client.Connected());
  EXPECT_FALSE(client.HasManager());
  EXPECT_THAT(client.Outputs(), ElementsAre("DP-1"));
}

TEST(TestCompositor, ATableOfTheWrongLengthIsAProtocolError) {
  TestCompositor compositor;
  compositor.AddOutput("OUT", 1024);
  RawGammaClient client(compositor.SocketPath());
  client.GetControl("OUT");
  ASSERT_TRUE(client.Roundtrip());
  // A table sized for 256 words a channel where the output wants 1024.
  ASSERT_TRUE(client.SetGamma("OUT", Table(256, 1)));
  // Sending worked because the length is judged by the compositor: 3 * 256 = 768 words came where
  // 3 * 1024 = 3072 are due. The error reaches the client only here and ends its connection.
  EXPECT_FALSE(client.Roundtrip());
  EXPECT_FALSE(client.Connected());
  EXPECT_EQ(Count(compositor, GammaEventKind::ProtocolError, "OUT"), 1U);
  EXPECT_EQ(Count(compositor, GammaEventKind::SetGamma), 0U);
}

TEST(TestCompositor, OutputsComeAndGoWhileClientsAreConnected) {
  TestCompositor compositor;
  compositor.AddOutput("A", 256);
  RawGammaClient client(compositor.SocketPath());
  EXPECT_THAT(client.Outputs(), ElementsAre("A"));
  compositor.AddOutput("B", 1024);
  // A new output takes two trips: the first announces the global, the second brings the name,
  // which is sent only after the client has bound it. A removal needs no request from the client,
  // so one trip is enough below.
  ASSERT_TRUE(client.Roundtrip());
  ASSERT_TRUE(client.Roundtrip());
  EXPECT_THAT(client.Outputs(), UnorderedElementsAre("A", "B"));
  compositor.RemoveOutput("A");
  ASSERT_TRUE(client.Roundtrip());
  EXPECT_THAT(client.Outputs(), ElementsAre("B"));
  client.GetControl("B");
  ASSERT_TRUE(client.Roundtrip());
  EXPECT_EQ(client.GammaSize("B"), 1024U);
}

TEST(TestCompositor, StoppingDisconnectsEveryClient) {
  TestCompositor compositor;
  compositor.AddOutput("OUT", 256);
  RawGammaClient client(compositor.SocketPath());
  // Makes sure the compositor has taken the client in before it stops, so that both the connection
  // and its end are recorded.
  ASSERT_TRUE(client.Roundtrip());
  compositor.Stop();
  EXPECT_FALSE(client.Roundtrip());
  // The path string outlives the socket. This attempt must fail and leave no trace, hence exactly
  // one ClientConnected below.
  EXPECT_FALSE(RawGammaClient(compositor.SocketPath()).Connected());
  const std::vector<GammaEvent> events = compositor.Events();
  EXPECT_EQ(EventsOf(events, GammaEventKind::ClientConnected).size(), 1U);
  EXPECT_EQ(EventsOf(events, GammaEventKind::ClientDisconnected).size(), 1U);
}

}  // namespace
}  // namespace dca::wltest
