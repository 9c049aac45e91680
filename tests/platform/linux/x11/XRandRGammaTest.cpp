#include <gtest/gtest.h>

#include <poll.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/linux/x11/XRandRGamma.hpp"
#include "platform/linux/x11/XRandRScreen.hpp"
#include "tests/support/x11/ServerGamma.hpp"

namespace dca::x11 {
namespace {

GammaRamp SampleRamp() {
  GammaRamp ramp;
  for (int i = 0; i < kRampWords; ++i) {
    // Both signs of the stored words, and different channels.
    ramp.words[static_cast<std::size_t>(i)] =
        static_cast<std::int16_t>(static_cast<std::uint16_t>((i * 40503 + 12345) & 0xFFFF));
  }
  return ramp;
}

std::vector<std::uint16_t> ToTable(const xtest::ServerWords& words, std::size_t entries) {
  return {words.begin(), words.begin() + static_cast<std::ptrdiff_t>(entries)};
}

// Waits up to `milliseconds` for the screen's change source to turn readable.
bool TurnsReadable(const ScreenGamma& screen, int milliseconds) {
  pollfd watched{screen.Changes().Descriptor(), POLLIN, 0};
  return watched.fd >= 0 && poll(&watched, 1, milliseconds) == 1;
}

class XRandRGammaTest : public ::testing::Test {
 protected:
  void SetUp() override { server_.ResetToIdentity(); }

  [[nodiscard]] static std::unique_ptr<ScreenGamma> OpenScreen(
      ChangeWatch watch = ChangeWatch::Watched) {
    XRandRDisplayGamma service({}, watch);
    OpenedScreen screen = service.OpenScreen();
    EXPECT_TRUE(screen.has_value()) << (screen ? "" : screen.error().detail);
    return screen ? std::move(*screen) : nullptr;
  }

  [[nodiscard]] unsigned long BogusCrtc() const {
    const std::vector<unsigned long> all = server_.AllCrtcs();
    return *std::max_element(all.begin(), all.end()) + 1000;
  }

  xtest::ServerGamma server_;
};

TEST_F(XRandRGammaTest, CapturesTheIdentityRampTheServerHolds) {
  const std::unique_ptr<ScreenGamma> screen = OpenScreen();
  ASSERT_NE(screen, nullptr);
  const std::vector<OutputId> outputs = screen->Outputs();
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
  const std::vector<OutputInfo> listing = screen->Listing();
  ASSERT_FALSE(listing.empty());
  EXPECT_EQ(xtest::CrtcsOf(*screen, server_).front(), primary);
  EXPECT_TRUE(listing.front().primary);
  EXPECT_EQ(listing.front().id, screen->Outputs().front());
  const xtest::ServerWords written = xtest::ToServerWords(SampleRamp());
  server_.Write(primary, written);

  const std::optional<GammaRamp> ramp = screen->Capture(listing.front().id);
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

  const unsigned long written = xtest::CrtcsOf(*screen, server_).front();
  for (const unsigned long crtc : server_.AllCrtcs()) {
    EXPECT_EQ(server_.Read(crtc),
              crtc == written ? xtest::ToServerWords(ramp) : xtest::IdentityWords())
        << "CRTC " << crtc;
  }
}

TEST_F(XRandRGammaTest, AScreenOpenedUnwatchedHasNoChangeSourceAndStillSetsAndReadsTheRamp) {
  // What the command line opens: a one-shot run has no use for change events.
  const std::unique_ptr<ScreenGamma> watching = OpenScreen(ChangeWatch::Watched);
  ASSERT_NE(watching, nullptr);
  EXPECT_FALSE(watching->Changes().Empty());

  const std::unique_ptr<ScreenGamma> screen = OpenScreen(ChangeWatch::Unwatched);
  ASSERT_NE(screen, nullptr);
  EXPECT_TRUE(screen->Changes().Empty());
  EXPECT_EQ(screen->Changes().Descriptor(), -1);
  EXPECT_EQ(screen->Outputs(), watching->Outputs());
  const GammaRamp ramp = SampleRamp();
  ASSERT_TRUE(ApplyOne(*screen, screen->Outputs().front(), ramp));
  EXPECT_EQ(server_.Read(server_.PrimaryCrtc()), xtest::ToServerWords(ramp));
  const std::optional<GammaRamp> back = screen->Capture(screen->Outputs().front());
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(xtest::ToServerWords(*back), xtest::ToServerWords(ramp));
  EXPECT_FALSE(screen->TakeChanges());
}

TEST_F(XRandRGammaTest, TheRampOutlivesTheConnection) {
  const GammaRamp ramp = SampleRamp();
  {
    const std::unique_ptr<ScreenGamma> screen = OpenScreen();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(ApplyOne(*screen, screen->Outputs().front(), ramp));
  }
  EXPECT_EQ(server_.Read(server_.PrimaryCrtc()), xtest::ToServerWords(ramp));
}

TEST_F(XRandRGammaTest, ARefusedRequestFailsOnlyTheOutputItBelongsTo) {
  const auto bogus = static_cast<xcb_randr_crtc_t>(BogusCrtc());
  const auto real = static_cast<xcb_randr_crtc_t>(server_.PrimaryCrtc());
  {
    std::expected<RandRConnection, NoScreen> randr = ConnectRandR({});
    ASSERT_TRUE(randr.has_value()) << randr.error().detail;
    XRandRScreenGamma screen(
        std::move(*randr), {{bogus, 256, "BOGUS", false}, {real, 256, "REAL", true}}, std::nullopt);
    const std::vector<OutputId> outputs = screen.Outputs();
    ASSERT_EQ(outputs.size(), 2U);
    const OutputId toBogus = outputs[0];
    const OutputId toReal = outputs[1];
    const OutputId stranger = toBogus + toReal;  // not one of the screen's outputs

    EXPECT_FALSE(screen.Capture(toBogus).has_value());
    EXPECT_FALSE(screen.Capture(stranger).has_value());
    const GammaRamp sample = SampleRamp();
    const GammaRamp identity = IdentityRamp();
    const std::array<OutputRamp, 5> ramps{
        OutputRamp{toBogus, &identity}, OutputRamp{toReal, &sample}, OutputRamp{stranger, &sample},
        OutputRamp{toBogus, &sample}, OutputRamp{toReal, nullptr}};
    EXPECT_EQ(screen.ApplyEach(ramps), (std::vector<bool>{false, true, false, false, false}));
    EXPECT_EQ(server_.Read(real), xtest::ToServerWords(sample));
    EXPECT_FALSE(ApplyOne(screen, toBogus, identity));
    // Nothing of the refusals sticks to the connection.
    ASSERT_TRUE(ApplyOne(screen, toReal, identity));
    EXPECT_EQ(server_.Read(real), xtest::IdentityWords());
  }
  // A later screen works as well.
  const std::unique_ptr<ScreenGamma> screen = OpenScreen();
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(ApplyOne(*screen, screen->Outputs().front(), SampleRamp()));
  EXPECT_EQ(server_.Read(real), xtest::ToServerWords(SampleRamp()));
}

// Each refusal says which request the server refused and how, read from the server's own answer.
TEST_F(XRandRGammaTest, ARefusalNamesTheRequestAndTheServersError) {
  const auto bogus = static_cast<xcb_randr_crtc_t>(BogusCrtc());
  const auto real = static_cast<xcb_randr_crtc_t>(server_.PrimaryCrtc());
  ASSERT_EQ(server_.GammaSize(real), 256);
  const xtest::ServerWords sample = xtest::ToServerWords(SampleRamp());
  std::expected<RandRConnection, NoScreen> connected = ConnectRandR({});
  ASSERT_TRUE(connected.has_value()) << connected.error().detail;
  RandRConnection& randr = *connected;
  const auto written = [&randr](xcb_randr_crtc_t crtc, const std::vector<std::uint16_t>& table) {
    return CheckRequest(randr, SendCrtcGamma(randr, crtc, table), "RRSetCrtcGamma");
  };
  struct Case {
    const char* what;
    std::function<std::optional<std::string>()> refusal;  // nullopt when nothing was refused
    std::string expected;
  };
  const std::vector<Case> cases{
      {"reading a CRTC that does not exist",
       [&] {
         const auto read = ReadCrtcGamma(randr, bogus);
         return read ? std::nullopt : std::optional(read.error());
       },
       "RRGetCrtcGamma: BadRRCrtc"},
      {"writing to a CRTC that does not exist",
       [&] {
         const auto sent = written(bogus, ToTable(sample, 768));
         return sent ? std::nullopt : std::optional(sent.error());
       },
       "RRSetCrtcGamma: BadRRCrtc"},
      {"writing a table of another size than the CRTC's",
       [&] {
         const auto sent = written(real, ToTable(sample, 765));
         return sent ? std::nullopt : std::optional(sent.error());
       },
       "RRSetCrtcGamma: BadMatch"},
      {"listing the CRTCs of a window that does not exist",
       [&] {
         RandRConnection elsewhere = ConnectRandR({}).value();
         elsewhere.root = xcb_generate_id(elsewhere.connection.get());  // its own, never made
         const auto listed = ListScreen(elsewhere, AskXwayland::Yes);
         return listed ? std::nullopt : std::optional(listed.error());
       },
       std::string(randr.current ? "RRGetScreenResourcesCurrent" : "RRGetScreenResources") +
           ": BadWindow"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.refusal(), c.expected) << c.what;
  }
  // The refused writes changed nothing, and the connection still answers.
  EXPECT_EQ(server_.Read(real), xtest::IdentityWords());
  ASSERT_TRUE(written(real, ToTable(sample, 768)).has_value());
  EXPECT_EQ(server_.Read(real), sample);
  EXPECT_EQ(RequestFailure("RRGetCrtcGamma", nullptr, randr),
            "RRGetCrtcGamma: the connection broke");
}

TEST_F(XRandRGammaTest, NoDisplayMeansNoScreenAndSaysWhichDisplay) {
  struct Case {
    std::string display;
    std::string detail;
  };
  const std::vector<Case> cases{
      {":999", "cannot connect to display :999"},
      {"no display here", "cannot connect to display no display here: not a display name"},
  };
  for (const Case& c : cases) {
    XRandRDisplayGamma service(c.display);
    const OpenedScreen screen = service.OpenScreen();
    ASSERT_FALSE(screen.has_value()) << c.display;
    EXPECT_EQ(screen.error().reason, NoScreenReason::NoDisplay) << c.display;
    EXPECT_EQ(screen.error().detail, c.detail);
    EXPECT_FALSE(CanOpenDisplay(c.display)) << c.display;
  }
  EXPECT_TRUE(CanOpenDisplay());
}

// A server without a monitor on has no CRTC to write to yet: a screen without outputs, which
// lists the monitor once it is switched on.
TEST_F(XRandRGammaTest, AServerWithNoMonitorOnGivesAScreenThatListsTheFirstOneSwitchedOn) {
  const std::vector<std::string> outputs = server_.OutputNames();
  ASSERT_FALSE(outputs.empty());
  const std::string first = outputs.front();
  ASSERT_EQ(server_.DrivingCrtcs().size(), 1U);
  ASSERT_EQ(xtest::RunProgram({"xrandr", "--output", first, "--off"}), 0);
  const bool allOff = server_.DrivingCrtcs().empty();
  XRandRDisplayGamma service;
  const OpenedScreen screen = service.OpenScreen();
  const std::vector<OutputId> listedOff = screen ? (*screen)->Outputs() : std::vector<OutputId>{99};
  ASSERT_EQ(xtest::RunProgram({"xrandr", "--output", first, "--mode", "1024x768", "--primary"}), 0);

  EXPECT_TRUE(allOff);
  ASSERT_TRUE(screen.has_value()) << screen.error().detail;
  EXPECT_TRUE(listedOff.empty());
  ASSERT_TRUE(TurnsReadable(**screen, 5000));
  EXPECT_TRUE((*screen)->TakeChanges());
  const std::vector<OutputInfo> listing = (*screen)->Listing();
  ASSERT_EQ(listing.size(), 1U);
  EXPECT_EQ(listing.front().name, first);
  EXPECT_TRUE(listing.front().primary);
  ASSERT_TRUE(ApplyOne(**screen, listing.front().id, SampleRamp()));
  EXPECT_EQ(server_.Read(server_.PrimaryCrtc()), xtest::ToServerWords(SampleRamp()));
}

// A monitor switched on while the program runs is announced on the descriptor and listed; one
// switched off leaves the list again.
TEST_F(XRandRGammaTest, MonitorsSwitchedOnAndOffAreAnnouncedAndListed) {
  const std::unique_ptr<ScreenGamma> screen = OpenScreen();
  ASSERT_NE(screen, nullptr);
  ASSERT_EQ(server_.DrivingCrtcs().size(), 1U);
  ASSERT_FALSE(screen->Changes().Empty());
  EXPECT_FALSE(TurnsReadable(*screen, 0));
  EXPECT_FALSE(screen->TakeChanges());

  xtest::RunProgram({"xrandr", "--addmode", "DUMMY1", "1024x768"});
  ASSERT_EQ(xtest::RunProgram(
                {"xrandr", "--output", "DUMMY1", "--mode", "1024x768", "--right-of", "DUMMY0"}),
            0);
  const std::vector<unsigned long> driving = server_.DrivingCrtcs();
  ASSERT_TRUE(TurnsReadable(*screen, 5000));
  const bool changedOn = screen->TakeChanges();
  const std::vector<OutputId> on = screen->Outputs();
  const std::vector<unsigned long> onCrtcs = xtest::CrtcsOf(*screen, server_);
  // What the switch sent has been taken: nothing more to read.
  const bool stillReadable = TurnsReadable(*screen, 0);
  ASSERT_EQ(xtest::RunProgram({"xrandr", "--output", "DUMMY1", "--off"}), 0);
  ASSERT_TRUE(TurnsReadable(*screen, 5000));
  const bool changedOff = screen->TakeChanges();

  EXPECT_TRUE(changedOn);
  EXPECT_FALSE(stillReadable);
  ASSERT_EQ(driving.size(), 2U);
  EXPECT_EQ(std::set<unsigned long>(onCrtcs.begin(), onCrtcs.end()),
            std::set<unsigned long>(driving.begin(), driving.end()));
  EXPECT_EQ(on.size(), 2U);
  EXPECT_TRUE(changedOff);
  EXPECT_EQ(xtest::CrtcsOf(*screen, server_), std::vector<unsigned long>{server_.PrimaryCrtc()});
}

// A change that arrives while the backend waits for the server must still be announced: a
// connection that reads it with a reply would never turn readable for it.
TEST_F(XRandRGammaTest, AChangeDuringAWriteOrACaptureIsStillAnnounced) {
  const std::unique_ptr<ScreenGamma> screen = OpenScreen();
  ASSERT_NE(screen, nullptr);
  const OutputId primary = screen->Outputs().front();
  xtest::RunProgram({"xrandr", "--addmode", "DUMMY1", "1024x768"});
  ASSERT_EQ(xtest::RunProgram(
                {"xrandr", "--output", "DUMMY1", "--mode", "1024x768", "--right-of", "DUMMY0"}),
            0);
  const bool applied = ApplyOne(*screen, primary, SampleRamp());
  const bool announcedOn = TurnsReadable(*screen, 5000);
  const bool changedOn = screen->TakeChanges();
  const std::size_t listedOn = screen->Outputs().size();

  ASSERT_EQ(xtest::RunProgram({"xrandr", "--output", "DUMMY1", "--off"}), 0);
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
    ASSERT_TRUE(
        ApplyOne(*screen, screen->Outputs().front(), i % 2 == 0 ? SampleRamp() : IdentityRamp()));
  }
  server_.Write(server_.PrimaryCrtc(), xtest::ToServerWords(SampleRamp()));
  EXPECT_FALSE(TurnsReadable(*screen, 200));
  EXPECT_FALSE(screen->TakeChanges());
}

}  // namespace
}  // namespace dca::x11
