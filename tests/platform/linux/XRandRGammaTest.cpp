/*
 * Exercises the RandR gamma backend against a running X server: capturing and applying ramps,
 * surviving X errors, and announcing monitors that come and go. The tests open a screen, act
 * through it and compare with what server_ reports, so the backend is not judged by its own
 * answers alone. Several expect exactly one monitor at the start, and the two that switch DUMMY1
 * on switch it off again for the tests after them. The X error handler belongs to the whole
 * process, so the test that replaces it also puts the old one back.
 */
#include <gtest/gtest.h>

#include <poll.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "platform/linux/x11/XRandRGamma.hpp"
#include "platform/linux/x11/XRandRScreen.hpp"
#include "tests/platform/linux/ServerGamma.hpp"

namespace dca::xrandr {
namespace {

// The multiplier is odd, so words do not repeat within 65536 steps, and a shifted or swapped word
// shows up in a comparison. The first three values are 12345, 52848 and 27815; the second is
// stored as -12688.
GammaRamp SampleRamp() {
  GammaRamp ramp;
  for (int i = 0; i < kRampWords; ++i) {
    // Both signs of the stored words, and different channels.
    ramp.words[static_cast<std::size_t>(i)] =
        static_cast<std::int16_t>(static_cast<std::uint16_t>((i * 40503 + 12345) & 0xFFFF));
  }
  return ramp;
}

// A global, because Xlib passes an error handler no user data through which a test could hand it a
// counter.
int countedErrors = 0;
int CountingHandler(Display*, XErrorEvent*) {
  ++countedErrors;
  // Xlib ignores this value; returning at all is what lets the program go on, where the default
  // handler would exit.
  return 0;
}

class XRandRGammaTest : public ::testing::Test {
 protected:
  void SetUp() override { server_.ResetToIdentity(); }

  // The service is destroyed on return, so the screen must work without it. A failed opening
  // becomes null, which callers have to check before use.
  [[nodiscard]] std::unique_ptr<ScreenGamma> OpenScreen() {
    XRandRDisplayGamma service;
    return service.OpenScreen().value_or(nullptr);
  }

  xtest::ServerGamma server_;
};

TEST_F(XRandRGammaTest, CapturesTheIdentityRampTheServerHolds) {
  const std::unique_ptr<ScreenGamma> screen = OpenScreen();
  ASSERT_NE(screen, nullptr);
  const std::vector<OutputId> outputs = screen->Outputs();
  // With one monitor, outputs.front() below is the only CRTC a capture could mean.
  ASSERT_EQ(outputs.size(), 1U);
  const std::optional<GammaRamp> ramp = screen->Capture(outputs.front());
  ASSERT_TRUE(ramp.has_value());
  EXPECT_EQ(xtest::ToServerWords(*ramp), xtest::IdentityWords());
}

TEST_F(XRandRGammaTest, ThePrimaryOutputsCrtcComesFirstAndGivesItsWords) {
  const std::unique_ptr<ScreenGamma> screen = OpenScreen();
  ASSERT_NE(screen, nullptr);
  const unsigned long primary = server_.PrimaryCrtc();
  ASSERT_NE(primary, 0UL);
  const std::vector<OutputId> outputs = screen->Outputs();
  ASSERT_FALSE(outputs.empty());
  EXPECT_EQ(outputs.front(), primary);
  const xtest::ServerWords written = xtest::ToServerWords(SampleRamp());
  // Written after the screen was opened, so a ramp remembered from opening would not pass for the
  // captured one.
  server_.Write(primary, written);

  const std::optional<GammaRamp> ramp = screen->Capture(primary);
  ASSERT_TRUE(ramp.has_value());
  EXPECT_EQ(xtest::ToServerWords(*ramp), written);
}

TEST_F(XRandRGammaTest, ApplySendsTheExactWordsToItsCrtcOnly) {
  const std::unique_ptr<ScreenGamma> screen = OpenScreen();
  ASSERT_NE(screen, nullptr);
  const GammaRamp ramp = SampleRamp();
  const std::vector<OutputId> outputs = screen->Outputs();
  ASSERT_EQ(outputs.size(), 1U);
  ASSERT_TRUE(ApplyOne(*screen, outputs.front(), ramp));

  // Walks the CRTCs that drive no monitor too: SetUp left the identity on the server, so a write
  // that strayed to another CRTC would show.
  for (const unsigned long crtc : server_.AllCrtcs()) {
    EXPECT_EQ(server_.Read(crtc),
              crtc == outputs.front() ? xtest::ToServerWords(ramp) : xtest::IdentityWords())
        << "CRTC " << crtc;
  }
}

TEST_F(XRandRGammaTest, AScreenOpenedUnwatchedHasNoDescriptorAndStillSetsAndReadsTheRamp) {
  // What the command line opens: a one-shot run has no use for change events.
  XRandRDisplayGamma watched;
  const std::unique_ptr<ScreenGamma> watching = watched.OpenScreen().value_or(nullptr);
  ASSERT_NE(watching, nullptr);
  EXPECT_FALSE(watching->Changes().Empty());

  XRandRDisplayGamma unwatched({}, ChangeWatch::Unwatched);
  const std::unique_ptr<ScreenGamma> screen = unwatched.OpenScreen().value_or(nullptr);
  ASSERT_NE(screen, nullptr);
  EXPECT_TRUE(screen->Changes().Empty());
  // Leaving out the watch must not change which outputs are found or their order, so the watching
  // screen serves as the reference.
  EXPECT_EQ(screen->Outputs(), watching->Outputs());
  const GammaRamp ramp = SampleRamp();
  ASSERT_TRUE(ApplyOne(*screen, screen->Outputs().front(), ramp));
  EXPECT_EQ(server_.Read(server_.PrimaryCrtc()), xtest::ToServerWords(ramp));
  const std::optional<GammaRamp> back = screen->Capture(screen->Outputs().front());
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(xtest::ToServerWords(*back), xtest::ToServerWords(ramp));
  // With no descriptor to wait on, asking for changes is still allowed and reports none.
  EXPECT_FALSE(screen->TakeChanges());
}

TEST_F(XRandRGammaTest, TheRampOutlivesTheConnection) {
  const GammaRamp ramp = SampleRamp();
  {
    // The inner scope destroys the screen before the server is read, so the ramp has to live in
    // the server and not depend on the client that set it.
    const std::unique_ptr<ScreenGamma> screen = OpenScreen();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(ApplyOne(*screen, screen->Outputs().front(), ramp));
  }
  EXPECT_EQ(server_.Read(server_.PrimaryCrtc()), xtest::ToServerWords(ramp));
}

TEST_F(XRandRGammaTest, AnXErrorFailsOnlyTheOutputItBelongsTo) {
  const std::vector<unsigned long> all = server_.AllCrtcs();
  // Above the highest CRTC id the server lists, so it names no CRTC and requests for it draw an X
  // error.
  const RRCrtc bogus = *std::max_element(all.begin(), all.end()) + 1000;
  const RRCrtc real = server_.PrimaryCrtc();

  // Installed before the screen exists, so it is the handler the backend's traps must restore. The
  // checks up to the restoring call are EXPECTs, which do not leave the test early with this
  // handler still in place.
  XErrorHandler previous = XSetErrorHandler(&CountingHandler);
  countedErrors = 0;
  {
    CrtcSet crtcs;
    // Listing the bogus CRTC as a driving one gets it past the membership check, so that the
    // server itself has to refuse it.
    crtcs.driving = {{bogus, 256}, {real, 256}};
    XRandRScreenGamma screen(DisplayPtr(XOpenDisplay(nullptr)), crtcs);

    EXPECT_FALSE(screen.Capture(bogus).has_value());
    EXPECT_FALSE(screen.Capture(real + bogus).has_value());  // not one of its outputs
    const GammaRamp sample = SampleRamp();
    const GammaRamp identity = IdentityRamp();
    // The good entry stands between bad ones: bogus is listed but unknown to the server, real +
    // bogus is not listed at all. Results keep the order of the entries, so only the second may be
    // true, and an error before or after it must not spoil it.
    const std::array<OutputRamp, 4> ramps{OutputRamp{bogus, &identity}, OutputRamp{real, &sample},
                                          OutputRamp{real + bogus, &sample},
                                          OutputRamp{bogus, &sample}};
    EXPECT_EQ(screen.ApplyEach(ramps), (std::vector<bool>{false, true, false, false}));
    EXPECT_EQ(server_.Read(real), xtest::ToServerWords(sample));
    EXPECT_FALSE(ApplyOne(screen, bogus, identity));
  }
  // The trapped errors never reached the handler installed before, which is back in place.
  EXPECT_EQ(countedErrors, 0);
  // XSetErrorHandler returns the handler it replaces, so one call both restores the old one and
  // shows which was in place.
  EXPECT_EQ(XSetErrorHandler(previous), &CountingHandler);

  // A later, valid screen works: nothing of the failure sticks.
  const std::unique_ptr<ScreenGamma> screen = OpenScreen();
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(ApplyOne(*screen, real, IdentityRamp()));
  EXPECT_EQ(server_.Read(real), xtest::IdentityWords());
}

// An error on one connection fails the trap of that connection only, even inside another's trap.
TEST_F(XRandRGammaTest, NestedTrapsKeepTheirConnectionsApart) {
  // Declared before the traps, so the connections are closed only after the traps that use them
  // are gone.
  const DisplayPtr outerDisplay(XOpenDisplay(nullptr));
  const DisplayPtr innerDisplay(XOpenDisplay(nullptr));
  ASSERT_NE(outerDisplay, nullptr);
  ASSERT_NE(innerDisplay, nullptr);
  const std::vector<unsigned long> all = server_.AllCrtcs();
  const RRCrtc bogus = *std::max_element(all.begin(), all.end()) + 1000;

  ErrorTrap outer(outerDisplay.get());
  {
    ErrorTrap inner(innerDisplay.get());
    // This call waits for its reply, so the error arrives here, while the inner trap is the newest
    // one, though it belongs to the outer connection.
    const CrtcGammaPtr refused(XRRGetCrtcGamma(outerDisplay.get(), bogus));
    // True means no error on the trap's own connection; the inner one must not claim the outer
    // one's error.
    EXPECT_TRUE(inner.SyncAndCheck());
  }
  EXPECT_FALSE(outer.SyncAndCheck());
}

TEST_F(XRandRGammaTest, NoDisplayMeansNoScreen) {
  XRandRDisplayGamma service(":999");
  EXPECT_FALSE(service.OpenScreen().has_value());
  EXPECT_FALSE(CanOpenDisplay(":999"));
  EXPECT_TRUE(CanOpenDisplay());
}

// Waits up to `milliseconds` for the screen's change descriptor to turn readable.
bool TurnsReadable(const ScreenGamma& screen, int milliseconds) {
  // poll skips a negative descriptor and would merely wait out the time, so that case returns
  // false at once. A timeout gives 0 and a failure -1, which also count as not readable; a wait of
  // 0 just looks.
  pollfd watched{screen.Changes().Descriptor(), POLLIN, 0};
  return watched.fd >= 0 && poll(&watched, 1, milliseconds) == 1;
}

// A monitor switched on while the program runs is announced on the descriptor and listed; one
// switched off leaves the list again.
TEST_F(XRandRGammaTest, MonitorsSwitchedOnAndOffAreAnnouncedAndListed) {
  const std::unique_ptr<ScreenGamma> screen = OpenScreen();
  ASSERT_NE(screen, nullptr);
  ASSERT_EQ(server_.DrivingCrtcs().size(), 1U);
  ASSERT_FALSE(screen->Changes().Empty());
  // Opening must leave nothing pending, or the wait after the switch could succeed without the
  // switch.
  EXPECT_FALSE(TurnsReadable(*screen, 0));
  EXPECT_FALSE(screen->TakeChanges());

  // xrandr can switch an output only to a mode attached to it, so the mode is added first; the
  // exit code of the switch itself is what the test relies on.
  xtest::RunProgram({"xrandr", "--addmode", "DUMMY1", "1024x768"});
  ASSERT_EQ(xtest::RunProgram(
                {"xrandr", "--output", "DUMMY1", "--mode", "1024x768", "--right-of", "DUMMY0"}),
            0);
  const std::vector<unsigned long> driving = server_.DrivingCrtcs();
  ASSERT_TRUE(TurnsReadable(*screen, 5000));
  // What is seen while DUMMY1 is on is stored and judged after it is off, so the ASSERT on the
  // number of CRTCs cannot end the test with the second monitor still on.
  const bool changedOn = screen->TakeChanges();
  const std::vector<OutputId> on = screen->Outputs();
  // What the switch sent has been taken: nothing more to read.
  const bool stillReadable = TurnsReadable(*screen, 0);
  ASSERT_EQ(xtest::RunProgram({"xrandr", "--output", "DUMMY1", "--off"}), 0);
  ASSERT_TRUE(TurnsReadable(*screen, 5000));
  const bool changedOff = screen->TakeChanges();

  EXPECT_TRUE(changedOn);
  EXPECT_FALSE(stillReadable);
  ASSERT_EQ(driving.size(), 2U);
  // Compared as sets, because the order in which server_ lists CRTCs need not match the screen's.
  EXPECT_EQ(std::set<OutputId>(on.begin(), on.end()),
            std::set<OutputId>(driving.begin(), driving.end()));
  EXPECT_TRUE(changedOff);
  EXPECT_EQ(screen->Outputs(), std::vector<OutputId>{server_.PrimaryCrtc()});
}

// A change that arrives while the backend waits for the server is read with the reply, so the
// connection never turns readable for it: the descriptor must still announce it.
TEST_F(XRandRGammaTest, AChangeReadDuringAWriteOrACaptureIsStillAnnounced) {
  const std::unique_ptr<ScreenGamma> screen = OpenScreen();
  ASSERT_NE(screen, nullptr);
  const OutputId primary = screen->Outputs().front();
  xtest::RunProgram({"xrandr", "--addmode", "DUMMY1", "1024x768"});
  ASSERT_EQ(xtest::RunProgram(
                {"xrandr", "--output", "DUMMY1", "--mode", "1024x768", "--right-of", "DUMMY0"}),
            0);
  // The write's round trip reads the events of the switch with its reply.
  const bool applied = ApplyOne(*screen, primary, SampleRamp());
  // Asked only after the write: an earlier wait would have found the event on the connection
  // itself and missed the case being tested.
  const bool announcedOn = TurnsReadable(*screen, 5000);
  const bool changedOn = screen->TakeChanges();
  const std::size_t listedOn = screen->Outputs().size();

  ASSERT_EQ(xtest::RunProgram({"xrandr", "--output", "DUMMY1", "--off"}), 0);
  // The same case through a read: the capture waits for a reply as well, and takes in the events
  // of switching off.
  const std::optional<GammaRamp> captured = screen->Capture(primary);
  const bool announcedOff = TurnsReadable(*screen, 5000);
  const bool changedOff = screen->TakeChanges();

  EXPECT_TRUE(applied);
  EXPECT_TRUE(announcedOn);
  EXPECT_TRUE(changedOn);
  EXPECT_EQ(listedOn, 2U);
  EXPECT_TRUE(captured.has_value());
  EXPECT_TRUE(announcedOff);
  EXPECT_TRUE(changedOff);
  EXPECT_EQ(screen->Outputs(), std::vector<OutputId>{primary});
}

// Writing gamma is no change of outputs: it must not wake the watcher, or each write would
// trigger another.
TEST_F(XRandRGammaTest, ItsOwnWritesAnnounceNothing) {
  const std::unique_ptr<ScreenGamma> screen = OpenScreen();
  ASSERT_NE(screen, nullptr);
  for (int i = 0; i < 3; ++i) {
    // Sample, identity, sample: starting from the identity, each write really changes the ramp, so
    // silence is not due to the words being the same.
    ASSERT_TRUE(
        ApplyOne(*screen, screen->Outputs().front(), i % 2 == 0 ? SampleRamp() : IdentityRamp()));
  }
  // A gamma write from outside the screen must stay as quiet as its own.
  server_.Write(server_.PrimaryCrtc(), xtest::ToServerWords(SampleRamp()));
  // Waits 200 ms rather than just looking, so an event still on its way would be caught.
  EXPECT_FALSE(TurnsReadable(*screen, 200));
  EXPECT_FALSE(screen->TakeChanges());
}

}  // namespace
}  // namespace dca::xrandr
