/*
 * Tests the RandR gamma backend against a live X server that starts with one monitor on. Most
 * tests open a screen through the fixture, act on it, and compare with what ServerGamma reads from
 * or writes to the server on its own. Two tests go below the public service and use connections
 * and made-up CRTC entries, to get refusals from the server itself. Others switch monitors with
 * xrandr and follow the news from the descriptor through TakeChanges to the listing. Outputs stay
 * as a test leaves them, so a test that switches one must switch it back.
 */
#include <gtest/gtest.h>

#include <poll.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/linux/x11/XRandRGamma.hpp"
#include "platform/linux/x11/XRandRGamma_internal.hpp"
#include "tests/support/ScreenSteps.hpp"
#include "tests/support/fakes/FakeLog.hpp"
#include "tests/support/x11/SeamPrinting.hpp"
#include "tests/support/x11/ServerGamma.hpp"

namespace dca::x11 {
namespace {

// The words start 12345, 52848, 27815: the third is 93351 cut to 16 bits, and the second is stored
// as -12688. The multiplier is odd, so no value comes back within 65536 steps, and a shifted or
// swapped word is noticed.
GammaRamp SampleRamp() {
  GammaRamp ramp;
  for (int i = 0; i < kRampWords; ++i) {
    // Both signs of the stored words, and different channels.
    ramp.words[static_cast<std::size_t>(i)] =
        static_cast<std::int16_t>(static_cast<std::uint16_t>((i * 40503 + 12345) & 0xFFFF));
  }
  return ramp;
}

// Takes the first words up to `entries`, which counts all three channels together and must not
// exceed the size of `words`. A CRTC of gamma size 256 takes 768; 765 makes a table for size 255.
std::vector<std::uint16_t> ToTable(const xtest::ServerWords& words, std::size_t entries) {
  return {words.begin(), words.begin() + static_cast<std::ptrdiff_t>(entries)};
}

// Waits up to `milliseconds` for the screen's change source to turn readable.
bool TurnsReadable(const ScreenGamma& screen, int milliseconds) {
  // A timeout of 0 asks for the state right now. The check for a negative descriptor keeps a
  // screen without a source from waiting out the time.
  pollfd watched{screen.Changes().Descriptor(), POLLIN, 0};
  return watched.fd >= 0 && poll(&watched, 1, milliseconds) == 1;
}

// What a call refused, or a stand-in that fails every comparison when it was not refused.
template <class T>
Error RefusalOf(const std::expected<T, Error>& answer) {
  return answer ? Error{"(nothing refused)", {}} : answer.error();
}

// SetUp resets the gamma tables alone. There is no TearDown to bring back a monitor that a test
// has switched off.
class XRandRGammaTest : public ::testing::Test {
 protected:
  void SetUp() override { server_.ResetToIdentity(); }

  // The service ends with this call, so the screens the tests use have to work without it. An
  // ASSERT cannot be used in a function that returns a value, so a failure is recorded and null
  // returned; callers check for null before going on.
  [[nodiscard]] std::unique_ptr<ScreenGamma> OpenScreen(ChangeWatch watch = ChangeWatch::Watched) {
    XRandRDisplayGamma service(log_, {}, watch);
    OpenedScreen screen = service.OpenScreen();
    EXPECT_TRUE(screen.has_value()) << (screen ? "" : screen.error().error.Text());
    return screen ? std::move(*screen) : nullptr;
  }

  // An id 1000 above the highest CRTC, for example 1065 when the highest is 65, for the server to
  // refuse. It needs a server with at least one CRTC, since the maximum is dereferenced.
  [[nodiscard]] unsigned long BogusCrtc() const {
    const std::vector<unsigned long> all = server_.AllCrtcs();
    return *std::max_element(all.begin(), all.end()) + 1000;
  }

  fake::FakeLog log_;
  xtest::ServerGamma server_;
};

// The expected words are the ones SetUp put there through the other connection.
TEST_F(XRandRGammaTest, CapturesTheIdentityRampTheServerHolds) {
  const std::unique_ptr<ScreenGamma> screen = OpenScreen();
  ASSERT_NE(screen, nullptr);
  const std::vector<OutputInfo> listing = screen->Listing();
  ASSERT_EQ(listing.size(), 1U);
  const std::expected<GammaRamp, Error> ramp = screen->Capture(listing.front().name);
  ASSERT_TRUE(ramp.has_value()) << ramp.error().Text();
  EXPECT_EQ(xtest::ToServerWords(*ramp), xtest::IdentityWords());
  EXPECT_TRUE(log_.Lines().empty());
}

TEST_F(XRandRGammaTest, ThePrimaryOutputsCrtcComesFirstUnderItsNameAndGivesItsWords) {
  const std::unique_ptr<ScreenGamma> screen = OpenScreen();
  ASSERT_NE(screen, nullptr);
  const unsigned long primary = server_.PrimaryCrtc();
  ASSERT_NE(primary, 0UL);
  const std::vector<OutputInfo> listing = screen->Listing();
  ASSERT_FALSE(listing.empty());
  EXPECT_EQ(listing.front().name, server_.OutputName(primary));
  EXPECT_EQ(xtest::CrtcsOf(*screen, server_).front(), primary);
  EXPECT_TRUE(listing.front().primary);
  EXPECT_EQ(listing.front().gammaSize, static_cast<std::size_t>(server_.GammaSize(primary)));
  EXPECT_FALSE(listing.front().advancedColour);
  const xtest::ServerWords written = xtest::ToServerWords(SampleRamp());
  // Written after the screen was opened, so Capture passes only if it asks the server and does not
  // answer from something read at opening.
  server_.Write(primary, written);

  const std::expected<GammaRamp, Error> ramp = screen->Capture(listing.front().name);
  ASSERT_TRUE(ramp.has_value()) << ramp.error().Text();
  EXPECT_EQ(xtest::ToServerWords(*ramp), written);
}

TEST_F(XRandRGammaTest, ApplySendsTheExactWordsToItsCrtcOnly) {
  const std::unique_ptr<ScreenGamma> screen = OpenScreen();
  ASSERT_NE(screen, nullptr);
  const GammaRamp ramp = SampleRamp();
  const std::vector<std::string> names = test::Names(*screen);
  ASSERT_EQ(names.size(), 1U);
  ASSERT_EQ(test::ApplyTo(*screen, names.front(), ramp), Applied());

  const unsigned long written = server_.CrtcOf(names.front());
  // Goes through all CRTCs, also those that drive no output, so a write that strays to an idle one
  // is caught as well.
  for (const unsigned long crtc : server_.AllCrtcs()) {
    EXPECT_EQ(server_.Read(crtc),
              crtc == written ? xtest::ToServerWords(ramp) : xtest::IdentityWords())
        << "CRTC " << crtc;
  }
}

TEST_F(XRandRGammaTest, AScreenOpenedUnwatchedHasNoChangeSourceAndStillSetsAndReadsTheRamp) {
  // What the command line opens: a one-shot run has no use for change events.
  const std::unique_ptr<ScreenGamma> watching = OpenScreen(ChangeWatch::Watched);
  // The watched screen stays open beside the unwatched one, to serve as the reference for its
  // listing.
  ASSERT_NE(watching, nullptr);
  EXPECT_FALSE(watching->Changes().Empty());

  const std::unique_ptr<ScreenGamma> screen = OpenScreen(ChangeWatch::Unwatched);
  ASSERT_NE(screen, nullptr);
  // Without a source the set is empty and its descriptor is -1, which TurnsReadable above turns
  // down without waiting.
  EXPECT_TRUE(screen->Changes().Empty());
  EXPECT_EQ(screen->Changes().Descriptor(), -1);
  EXPECT_EQ(screen->Listing(), watching->Listing());
  const GammaRamp ramp = SampleRamp();
  const std::string name = test::Names(*screen).front();
  ASSERT_EQ(test::ApplyTo(*screen, name, ramp), Applied());
  EXPECT_EQ(server_.Read(server_.PrimaryCrtc()), xtest::ToServerWords(ramp));
  const std::expected<GammaRamp, Error> back = screen->Capture(name);
  ASSERT_TRUE(back.has_value()) << back.error().Text();
  EXPECT_EQ(xtest::ToServerWords(*back), xtest::ToServerWords(ramp));
  // Asking for changes is allowed on an unwatched screen and simply reports none.
  EXPECT_FALSE(screen->TakeChanges());
  EXPECT_TRUE(log_.Lines().empty());
}

// The inner block closes the screen before the check. The gamma table belongs to the server, so
// the ramp must still be there when read through the fixture's connection.
TEST_F(XRandRGammaTest, TheRampOutlivesTheConnection) {
  const GammaRamp ramp = SampleRamp();
  {
    const std::unique_ptr<ScreenGamma> screen = OpenScreen();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(test::ApplyTo(*screen, test::Names(*screen).front(), ramp), Applied());
  }
  EXPECT_EQ(server_.Read(server_.PrimaryCrtc()), xtest::ToServerWords(ramp));
}

// Through the seam: each output's answer is its own, and a refusal carries the request and the
// error the server answered with, or why the request was never sent.
TEST_F(XRandRGammaTest, ARefusalFailsOnlyItsOutputAndItsAnswerSaysWhatTheServerSaid) {
  const auto bogus = static_cast<xcb_randr_crtc_t>(BogusCrtc());
  const auto real = static_cast<xcb_randr_crtc_t>(server_.PrimaryCrtc());
  // The table sizes below, 256 and 255, rest on this: the second is wrong only because the first
  // is right.
  ASSERT_EQ(server_.GammaSize(real), 256);
  {
    // The screen is built over a hand-written CRTC list and takes over the connection, which lets
    // the test name CRTCs that no real listing would give.
    std::expected<RandRConnection, NoScreen> randr = ConnectRandR({});
    ASSERT_TRUE(randr.has_value()) << randr.error().error.Text();
    // A CRTC that does not exist, and the real one twice: once as it is, once as if its table
    // had one entry fewer than it has.
    const std::unique_ptr<ScreenGamma> screen = ScreenOverCrtcs(
        log_, std::move(*randr),
        {{bogus, 256, "BOGUS", false}, {real, 256, "REAL", true}, {real, 255, "SHORT", false}});
    const Error noCrtc{"RRSetCrtcGamma", "BadRRCrtc"};

    EXPECT_EQ(RefusalOf(screen->Capture("BOGUS")), (Error{"RRGetCrtcGamma", "BadRRCrtc"}));
    // A name outside the list is refused by the lookup, so the error names that step and not a
    // server request.
    EXPECT_EQ(RefusalOf(screen->Capture("STRANGER")),
              (Error{"find output STRANGER", "no CRTC drives it"}));
    const GammaRamp sample = SampleRamp();
    const GammaRamp identity = IdentityRamp();
    // Good and bad entries are mixed so that a refusal has neighbours on both sides, and answers
    // must come back in this order. BOGUS appears twice and must be refused both times. REAL
    // appears twice as well, first with a ramp and then with null, which is refused without a
    // request.
    const std::array<OutputRamp, 6> ramps{
        OutputRamp{"BOGUS", &identity},  OutputRamp{"REAL", &sample},
        OutputRamp{"STRANGER", &sample}, OutputRamp{"SHORT", &identity},
        OutputRamp{"BOGUS", &sample},    OutputRamp{"REAL", nullptr}};
    EXPECT_EQ(screen->ApplyEach(ramps),
              (std::vector<Applied>{
                  std::unexpected(noCrtc), Applied(),
                  std::unexpected(Error{"find output STRANGER", "no CRTC drives it"}),
                  std::unexpected(Error{"RRSetCrtcGamma", "BadMatch"}), std::unexpected(noCrtc),
                  std::unexpected(Error{"RRSetCrtcGamma", "no ramp to send"})}));
    // The sample from the second entry survives the two later entries for the same CRTC: SHORT is
    // refused for its size, and the null ramp sends nothing.
    EXPECT_EQ(server_.Read(real), xtest::ToServerWords(sample));
    EXPECT_EQ(test::ApplyTo(*screen, "BOGUS", identity), Applied(std::unexpected(noCrtc)));
    // Nothing of the refusals sticks to the connection.
    ASSERT_EQ(test::ApplyTo(*screen, "REAL", identity), Applied());
    // Reading identity here shows that the write after the refusals took effect, since the CRTC
    // held the sample until then.
    EXPECT_EQ(server_.Read(real), xtest::IdentityWords());
  }
  // A later screen works as well.
  const std::unique_ptr<ScreenGamma> screen = OpenScreen();
  // The first screen and its connection are gone with the block above, so this one starts from a
  // new connection.
  ASSERT_NE(screen, nullptr);
  ASSERT_EQ(test::ApplyTo(*screen, test::Names(*screen).front(), SampleRamp()), Applied());
  EXPECT_EQ(server_.Read(real), xtest::ToServerWords(SampleRamp()));
}

// Each request's refusal says which request the server refused and how, read from the server's
// own answer.
TEST_F(XRandRGammaTest, ARefusalNamesTheRequestAndTheServersError) {
  const auto bogus = static_cast<xcb_randr_crtc_t>(BogusCrtc());
  const auto real = static_cast<xcb_randr_crtc_t>(server_.PrimaryCrtc());
  ASSERT_EQ(server_.GammaSize(real), 256);
  const xtest::ServerWords sample = xtest::ToServerWords(SampleRamp());
  std::expected<RandRConnection, NoScreen> connected = ConnectRandR({});
  ASSERT_TRUE(connected.has_value()) << connected.error().error.Text();
  RandRConnection& randr = *connected;
  // Sends one table and waits for the server's verdict on it, so the refusal belongs to this
  // request and to no later one. It uses the connection by reference, which therefore has to
  // outlive the cases.
  const auto written = [&randr](xcb_randr_crtc_t crtc, const std::vector<std::uint16_t>& table) {
    return CheckRequest(randr, SendCrtcGamma(randr, crtc, table), "RRSetCrtcGamma");
  };
  // The request is kept as a function, so it is sent when the loop reaches the case and not while
  // the table of cases is built.
  struct Case {
    const char* what;
    std::function<Error()> refusal;
    Error expected;
  };
  const std::vector<Case> cases{
      {"reading a CRTC that does not exist",
       [&] { return RefusalOf(ReadCrtcGamma(randr, bogus)); },
       {"RRGetCrtcGamma", "BadRRCrtc"}},
      {"writing to a CRTC that does not exist",
       [&] { return RefusalOf(written(bogus, ToTable(sample, 768))); },
       {"RRSetCrtcGamma", "BadRRCrtc"}},
      {"writing a table of another size than the CRTC's",
       [&] { return RefusalOf(written(real, ToTable(sample, 765))); },
       {"RRSetCrtcGamma", "BadMatch"}},
      {"listing the CRTCs of a window that does not exist",
       [&] {
         // A connection of its own, so that the false root does not spoil `randr` for the cases
         // and writes that follow. Generating an id only reserves a number on the client's side;
         // as no window is created with it, the server answers BadWindow. Which listing request is
         // refused depends on `current`, read from `randr` because both connections reach the same
         // server.
         RandRConnection elsewhere = ConnectRandR({}).value();
         elsewhere.root = xcb_generate_id(elsewhere.connection.get());  // its own, never made
         return RefusalOf(ListScreen(elsewhere, AskXwayland::Yes));
       },
       {randr.current ? "RRGetScreenResourcesCurrent" : "RRGetScreenResources", "BadWindow"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.refusal(), c.expected) << c.what;
  }
  // The refused writes changed nothing, and the connection still answers.
  EXPECT_EQ(server_.Read(real), xtest::IdentityWords());
  // The full 768 words go through on the same connection that has just carried the refused
  // requests.
  ASSERT_TRUE(written(real, ToTable(sample, 768)).has_value());
  EXPECT_EQ(server_.Read(real), sample);
  // With no error from the server to name, null stands for an answer that never came, and the text
  // says so.
  EXPECT_EQ(Refusal("RRGetCrtcGamma", nullptr, randr),
            (Error{"RRGetCrtcGamma", "the connection broke"}));
}

// Sets DISPLAY for as long as it lives (unset when `value` is null), then puts it back.
class DisplayVariable {
 public:
  explicit DisplayVariable(const char* value) {
    if (const char* before = std::getenv("DISPLAY")) {
      // Copied into a string, because the pointer from getenv may no longer hold the old value
      // once setenv or unsetenv has run.
      before_ = before;
    }
    if (value != nullptr) {
      setenv("DISPLAY", value, 1);
    } else {
      unsetenv("DISPLAY");
    }
  }
  // A copy would put the variable back a second time, at the end of its own life.
  DisplayVariable(const DisplayVariable&) = delete;
  DisplayVariable& operator=(const DisplayVariable&) = delete;
  ~DisplayVariable() {
    if (before_) {
      setenv("DISPLAY", before_->c_str(), 1);
    }
  }

 private:
  std::optional<std::string> before_;
};

// Two names are passed directly: one well formed with no server behind it, one that cannot be
// parsed. The third case takes the variable itself away. All three share the reason NoDisplay, and
// the error text tells them apart.
TEST_F(XRandRGammaTest, NoDisplayMeansNoScreenAndSaysWhichDisplayAndWhy) {
  struct Case {
    std::string display;
    Error error;
  };
  const std::vector<Case> cases{
      {":999", {"connect to display :999", "no X server there let it in"}},
      {"no display here", {"connect to display no display here", "not a display name"}},
  };
  for (const Case& c : cases) {
    XRandRDisplayGamma service(log_, c.display);
    const OpenedScreen screen = service.OpenScreen();
    ASSERT_FALSE(screen.has_value()) << c.display;
    EXPECT_EQ(screen.error().reason, NoScreenReason::NoDisplay) << c.display;
    EXPECT_EQ(screen.error().error, c.error);
  }
  {
    // Lives in a block of its own, around both the construction and the opening, so DISPLAY is
    // unset whichever of them reads it and is back before the next test connects.
    const DisplayVariable unset(nullptr);
    XRandRDisplayGamma service(log_);
    const OpenedScreen screen = service.OpenScreen();
    ASSERT_FALSE(screen.has_value());
    EXPECT_EQ(screen.error().reason, NoScreenReason::NoDisplay);
    EXPECT_EQ(screen.error().error, (Error{"connect to a display", "DISPLAY is not set"}));
  }
  EXPECT_TRUE(log_.Lines().empty());
}

// A server without a monitor on has no CRTC to write to yet: a screen without outputs, which
// lists the monitor once it is switched on.
TEST_F(XRandRGammaTest, AServerWithNoMonitorOnGivesAScreenThatListsTheFirstOneSwitchedOn) {
  const std::vector<std::string> outputs = server_.OutputNames();
  ASSERT_FALSE(outputs.empty());
  const std::string first = outputs.front();
  // The test counts on a single monitor, so that switching that one off leaves the server with
  // none.
  ASSERT_EQ(server_.DrivingCrtcs().size(), 1U);
  ASSERT_EQ(xtest::RunProgram({"xrandr", "--output", first, "--off"}), 0);
  // From here until the monitor is on again, results are stored and not asserted. An early return
  // would leave the server without a monitor for the tests that follow.
  const bool allOff = server_.DrivingCrtcs().empty();
  XRandRDisplayGamma service(log_);
  const OpenedScreen screen = service.OpenScreen();
  // When no screen was opened, the made-up entry keeps the list from looking like the empty one
  // the test expects.
  const std::vector<std::string> listedOff =
      screen ? test::Names(**screen) : std::vector<std::string>{"no screen"};
  ASSERT_EQ(xtest::RunProgram({"xrandr", "--output", first, "--mode", "1024x768", "--primary"}), 0);

  EXPECT_TRUE(allOff);
  ASSERT_TRUE(screen.has_value()) << screen.error().error.Text();
  EXPECT_TRUE(listedOff.empty());
  // The monitor is on again by now, yet the capture is still refused: the screen goes by its old
  // list until TakeChanges below has taken the news.
  EXPECT_EQ(RefusalOf((*screen)->Capture(first)),
            (Error{"find output " + first, "no CRTC drives it"}));
  ASSERT_TRUE(TurnsReadable(**screen, 5000));
  EXPECT_TRUE((*screen)->TakeChanges());
  const std::vector<OutputInfo> listing = (*screen)->Listing();
  ASSERT_EQ(listing.size(), 1U);
  EXPECT_EQ(listing.front().name, first);
  EXPECT_TRUE(listing.front().primary);
  ASSERT_EQ(test::ApplyTo(**screen, first, SampleRamp()), Applied());
  EXPECT_EQ(server_.Read(server_.PrimaryCrtc()), xtest::ToServerWords(SampleRamp()));
}

// A monitor switched on while the program runs is announced on the descriptor and listed; one
// switched off leaves the list again.
TEST_F(XRandRGammaTest, MonitorsSwitchedOnAndOffAreAnnouncedAndListed) {
  const std::unique_ptr<ScreenGamma> screen = OpenScreen();
  ASSERT_NE(screen, nullptr);
  ASSERT_EQ(server_.DrivingCrtcs().size(), 1U);
  ASSERT_FALSE(screen->Changes().Empty());
  // A newly opened screen must be quiet, or the waits below could answer to something left over
  // from opening.
  EXPECT_FALSE(TurnsReadable(*screen, 0));
  EXPECT_FALSE(screen->TakeChanges());

  // The result is not checked here; the next command needs the mode and its result is.
  xtest::RunProgram({"xrandr", "--addmode", "DUMMY1", "1024x768"});
  ASSERT_EQ(xtest::RunProgram(
                {"xrandr", "--output", "DUMMY1", "--mode", "1024x768", "--right-of", "DUMMY0"}),
            0);
  // The driving CRTCs are read while both monitors are on and compared later, after the second one
  // has been switched off again.
  const std::vector<unsigned long> driving = server_.DrivingCrtcs();
  ASSERT_TRUE(TurnsReadable(*screen, 5000));
  const bool changedOn = screen->TakeChanges();
  const std::vector<std::string> on = test::Names(*screen);
  const std::vector<unsigned long> onCrtcs = xtest::CrtcsOf(*screen, server_);
  // What the switch sent has been taken: nothing more to read.
  const bool stillReadable = TurnsReadable(*screen, 0);
  ASSERT_EQ(xtest::RunProgram({"xrandr", "--output", "DUMMY1", "--off"}), 0);
  ASSERT_TRUE(TurnsReadable(*screen, 5000));
  const bool changedOff = screen->TakeChanges();

  // The checks wait until DUMMY1 is off, so a failure among them does not hand a second monitor to
  // the next test.
  EXPECT_TRUE(changedOn);
  EXPECT_FALSE(stillReadable);
  ASSERT_EQ(driving.size(), 2U);
  // The order of the two lists is not under test here, so they are compared as sets.
  EXPECT_EQ(std::set<unsigned long>(onCrtcs.begin(), onCrtcs.end()),
            std::set<unsigned long>(driving.begin(), driving.end()));
  EXPECT_EQ(std::set<std::string>(on.begin(), on.end()),
            (std::set<std::string>{"DUMMY0", "DUMMY1"}));
  EXPECT_TRUE(changedOff);
  EXPECT_EQ(test::Names(*screen), std::vector<std::string>{"DUMMY0"});
  EXPECT_EQ(xtest::CrtcsOf(*screen, server_), std::vector<unsigned long>{server_.PrimaryCrtc()});
  EXPECT_TRUE(log_.Lines().empty());
}

// A change that arrives while the backend waits for the server must still be announced, and
// the next TakeChanges reports it.
TEST_F(XRandRGammaTest, AChangeDuringAWriteOrACaptureIsStillAnnounced) {
  const std::unique_ptr<ScreenGamma> screen = OpenScreen();
  ASSERT_NE(screen, nullptr);
  const std::string primary = test::Names(*screen).front();
  xtest::RunProgram({"xrandr", "--addmode", "DUMMY1", "1024x768"});
  ASSERT_EQ(xtest::RunProgram(
                {"xrandr", "--output", "DUMMY1", "--mode", "1024x768", "--right-of", "DUMMY0"}),
            0);
  // xrandr has finished, so its events may already be waiting when the write reads the server's
  // answer. Reading that answer can pull the events off the socket into xcb's own queue, where a
  // poll on the socket no longer sees them. The descriptor has to turn readable all the same.
  const Applied applied = test::ApplyTo(*screen, primary, SampleRamp());
  const bool announcedOn = TurnsReadable(*screen, 5000);
  const bool changedOn = screen->TakeChanges();
  const std::size_t listedOn = screen->Listing().size();

  ASSERT_EQ(xtest::RunProgram({"xrandr", "--output", "DUMMY1", "--off"}), 0);
  // The same for a capture, which waits for a reply that carries the ramp, where the write waits
  // to learn whether it was refused.
  const std::expected<GammaRamp, Error> captured = screen->Capture(primary);
  const bool announcedOff = TurnsReadable(*screen, 5000);
  const bool changedOff = screen->TakeChanges();

  // Both monitor switches are over before the first of these checks, so one monitor is on again
  // whatever they find.
  EXPECT_EQ(applied, Applied());
  EXPECT_TRUE(announcedOn);
  EXPECT_TRUE(changedOn);
  EXPECT_EQ(listedOn, 2U);
  EXPECT_TRUE(captured.has_value());
  EXPECT_TRUE(announcedOff);
  EXPECT_TRUE(changedOff);
  EXPECT_EQ(test::Names(*screen), std::vector<std::string>{primary});
}

// Writing gamma is no change of outputs: it must not wake the watcher, or each write would
// trigger another.
TEST_F(XRandRGammaTest, ItsOwnWritesAnnounceNothing) {
  const std::unique_ptr<ScreenGamma> screen = OpenScreen();
  ASSERT_NE(screen, nullptr);
  // Sample, identity, sample: each round changes the words the server holds, so a server that
  // skipped equal tables could not hide an event.
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(test::ApplyTo(*screen, test::Names(*screen).front(),
                            i % 2 == 0 ? SampleRamp() : IdentityRamp()),
              Applied());
  }
  // A write from another connection must stay silent too, not just the screen's own.
  server_.Write(server_.PrimaryCrtc(), xtest::ToServerWords(SampleRamp()));
  // Events may arrive a little after the write, so this waits 200 ms; asking with 0 could miss a
  // late one.
  EXPECT_FALSE(TurnsReadable(*screen, 200));
  EXPECT_FALSE(screen->TakeChanges());
}

}  // namespace
}  // namespace dca::x11
