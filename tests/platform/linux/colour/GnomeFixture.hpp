#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/GammaRamp.hpp"
#include "tests/support/ExpectedRamp.hpp"
#include "tests/support/ReferenceResample.hpp"
#include "tests/support/gnome/GnomeSession.hpp"
#include "tests/support/x11/ServerGamma.hpp"

namespace dca::gnome {

/// Two monitors under a real Mutter, each with a default profile of the tests' own: the primary's
/// calibration has 256 scattered words, the other's 1024 smooth ones (which is resampled to 256
/// levels when read). Mutter has put the primary's calibration on its CRTC before a test starts.
class OnGnome : public ::testing::Test {
 protected:
  void SetUp() override {
    session_.Reset(server_);
    const std::vector<unsigned long> driving = server_.DrivingCrtcs();
    ASSERT_EQ(driving.size(), 2U) << "run under tools/with-xorg.sh --second-monitor";
    const unsigned long primary = server_.PrimaryCrtc();
    crtcs_ = {primary, driving[0] == primary ? driving[1] : driving[0]};
    for (const unsigned long crtc : crtcs_) {
      connectors_.push_back(server_.OutputName(crtc));
    }
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Mutter keeps one record per profile id, the md5 of the bytes: bytes an earlier run of
    // this session installed are registered and at once deleted again as Mutter drops its old
    // record of them. The run's process makes them new.
    const std::string run = test + " in run " + std::to_string(getpid());

    bases_.push_back(test::ScatteredRamp(7));
    std::vector<std::uint16_t> words;
    for (const std::int16_t w : bases_[0].words) {
      words.push_back(std::bit_cast<std::uint16_t>(w));
    }
    session_.InstallDefault(connectors_[0], TestProfile(words, 256, "base of " + run),
                            "test-base-0-" + test + ".icc");

    constexpr std::size_t kEntries = 1024;
    std::vector<std::uint16_t> smooth;
    for (int c = 0; c < 3; ++c) {
      for (std::size_t j = 0; j < kEntries; ++j) {
        const double x = static_cast<double>(j) / (kEntries - 1);
        smooth.push_back(static_cast<std::uint16_t>(
            std::lround(65535.0 * (0.05 * c + (0.9 - 0.1 * c) * std::pow(x, 0.8 + 0.2 * c)))));
      }
    }
    GammaRamp resampled;
    for (ChannelIndex c = 0; c < 3; ++c) {
      std::vector<std::int16_t> channel;
      for (std::size_t j = 0; j < kEntries; ++j) {
        channel.push_back(
            std::bit_cast<std::int16_t>(smooth[kEntries * static_cast<std::size_t>(c) + j]));
      }
      const std::vector<std::uint16_t> table = test::ReferenceTable(channel, 256);
      for (int i = 0; i < 256; ++i) {
        resampled.At(i, c) = std::bit_cast<std::int16_t>(table[static_cast<std::size_t>(i)]);
      }
    }
    bases_.push_back(resampled);
    session_.InstallDefault(connectors_[1], TestProfile(smooth, kEntries, "base of " + run),
                            "test-base-1-" + test + ".icc");

    ASSERT_EQ(WaitForCrtc(server_, crtcs_[0], MutterWords(bases_[0])), MutterWords(bases_[0]))
        << "Mutter did not put the primary's calibration on its CRTC";
  }

  void TearDown() override { session_.Reset(server_); }

  /// Our profiles for the output with `connector` that colord knows.
  [[nodiscard]] std::vector<std::string> OurProfiles(const std::string& connector) const {
    std::vector<std::string> ours;
    for (const std::string& file : session_.ProfileFiles()) {
      if (file.starts_with(session_.IccFolder() + "/display-colour-adjuster-" + connector + "-")) {
        ours.push_back(file);
      }
    }
    return ours;
  }

  xtest::ServerGamma server_;
  GnomeSession session_;
  std::vector<unsigned long> crtcs_;     // primary first
  std::vector<std::string> connectors_;  // of crtcs_
  std::vector<GammaRamp> bases_;         // the calibrations as 256 levels, of crtcs_
};

}  // namespace dca::gnome
