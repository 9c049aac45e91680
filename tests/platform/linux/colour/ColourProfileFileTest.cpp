// The colour-profile backend's files, without colord: profiles written and read with LittleCMS,
// checked against the ICC layout and md5sum, and the names of ours in the ICC folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/colour/IccProfile.hpp"
#include "platform/linux/colour/ProfileFolder.hpp"
#include "tests/support/ExpectedRamp.hpp"
#include "tests/support/ReferenceResample.hpp"
#include "tests/support/gnome/GnomeSession.hpp"
#include "tests/support/program/ProgramDriver.hpp"

namespace dca::colour {
namespace {

// The stream is closed when the function returns, so the bytes are in the file before a caller
// hands the returned path to a reader such as md5sum. Binary mode keeps every byte as given, which
// the digest tests depend on.
std::string WriteFile(const std::string& folder, const std::string& name,
                      const std::vector<std::uint8_t>& bytes) {
  const std::string path = folder + "/" + name;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return path;
}

// Ramp words are held signed while the table given to TestProfile is unsigned, so the bits are
// kept and not the value: -1 becomes 65535 and -32768 becomes 32768.
std::vector<std::uint16_t> Unsigned(const GammaRamp& ramp) {
  std::vector<std::uint16_t> words;
  for (const std::int16_t w : ramp.words) {
    words.push_back(std::bit_cast<std::uint16_t>(w));
  }
  return words;
}

TEST(ColourProfileFile, TheCalibrationComesBackWordForWord) {
  for (const std::uint32_t seed : {1U, 2U, 3U}) {
    const GammaRamp ramp = test::ScatteredRamp(seed);
    // An empty base is valid here and yields a fresh profile, which the second half of the loop
    // then uses as its own base.
    const auto srgb = ProfileWithCalibration({}, ramp, "test");
    ASSERT_TRUE(srgb) << srgb.error().Text();
    EXPECT_EQ(ReadCalibration(*srgb), ramp);
    // Again over a profile of ours: the calibration is replaced, not added.
    const auto again = ProfileWithCalibration(*srgb, IdentityRamp(), "test");
    ASSERT_TRUE(again) << again.error().Text();
    EXPECT_EQ(ReadCalibration(*again), IdentityRamp());
  }
}

TEST(ColourProfileFile, OtherTableSizesAreResampledTo256Levels) {
  // The sizes lie on both sides of 256, so the table is stretched for 2 and 16 entries and thinned
  // out for 1024 and 4096.
  for (const std::size_t entries : {2U, 16U, 1024U, 4096U}) {
    std::vector<std::uint16_t> table;
    GammaRamp expected;
    for (ChannelIndex c = 0; c < 3; ++c) {
      std::vector<std::int16_t> channel;
      for (std::size_t j = 0; j < entries; ++j) {
        // Each channel is a straight line with its own top, so swapped channels would show. With 2
        // entries, channel 0 runs from 0 to 65535, channel 1 to 65535 * 8 / 9 = 58253 and channel
        // 2 to 50971. Multiplying before dividing by 9 matters, as (9 - c) / 9 alone would be 0
        // for channels 1 and 2 in integers.
        const auto word = static_cast<std::uint16_t>((j * 65535 / (entries - 1)) *
                                                     static_cast<std::size_t>(9 - c) / 9);
        // The table grows one whole channel after another, not entry by entry, because the loop
        // over channels is the outer one.
        table.push_back(word);
        channel.push_back(std::bit_cast<std::int16_t>(word));
      }
      // The expected levels come from the test support's own resampling, one channel at a time,
      // and not from the code under test.
      const std::vector<std::uint16_t> levels = test::ReferenceTable(channel, 256);
      for (int i = 0; i < 256; ++i) {
        expected.At(i, c) = std::bit_cast<std::int16_t>(levels[static_cast<std::size_t>(i)]);
      }
    }
    EXPECT_EQ(ReadCalibration(gnome::TestProfile(table, entries, "resampled")), expected)
        << entries << " entries";
  }
}

TEST(ColourProfileFile, NoCalibrationIsTheIdentityAndNoProfileIsAnError) {
  EXPECT_EQ(ReadCalibration(gnome::TestProfile({}, 0, "no vcgt")), IdentityRamp());
  EXPECT_FALSE(ReadCalibration(std::vector<std::uint8_t>{1, 2, 3}));
  // Reading no bytes is an error, although ProfileWithCalibration accepts an empty base: only the
  // writer takes it to mean that there is no profile to start from.
  EXPECT_FALSE(ReadCalibration({}));
  // These 200 bytes are longer than the 128-byte ICC header, so being too short for a header
  // cannot be why they are refused.
  EXPECT_FALSE(ProfileWithCalibration(std::vector<std::uint8_t>(200, 7), IdentityRamp(), "x"));
}

TEST(ColourProfileFile, OursKeepsTheOtherTagsOfTheProfileItReplaces) {
  const drive::TempDirectory folder;
  const std::vector<std::uint8_t> base =
      gnome::TestProfile(Unsigned(test::ScatteredRamp(4)), 256, "the user's own");
  const auto ours = ProfileWithCalibration(base, test::ScatteredRamp(5), "ours");
  ASSERT_TRUE(ours) << ours.error().Text();
  EXPECT_EQ(gnome::ProfileCopyright(WriteFile(folder.Path(), "ours.icc", *ours)), "the user's own");
  EXPECT_EQ(ReadCalibration(*ours), test::ScatteredRamp(5));
}

// The dictionary keeps UTF-16: a file name's characters come back whole, one beyond 16 bits too.
// D-Bus and Wayland carry UTF-8 alone; a byte that is no UTF-8 all the same becomes U+FFFD.
TEST(ColourProfileFile, MetadataGoesOverTheBasesOwnAndComesBackByteForByte) {
  const drive::TempDirectory folder;
  // A hex escape in a C++ literal runs on as long as hex digits follow, so the characters after
  // these escapes must not be digits or the letters a to f.
  const std::string odd = "/home/u/\xC3\xA9t\xC3\xA9/\xF0\x9F\x8E\xA8.icc";
  // One key is in the base alone and one is in both, so the result shows that the base's entries
  // are kept and that the newer value wins for a shared key.
  const auto base = ProfileWithCalibration({}, IdentityRamp(), "base",
                                           {{"EDID_md5", "0123"}, {"shared", "theirs"}});
  ASSERT_TRUE(base) << base.error().Text();
  // In the last value, FF can never occur in UTF-8, and C3 opens a two-byte character that the
  // full stop does not continue. Each becomes a U+FFFD of its own, EF BF BD in UTF-8, and the full
  // stop survives.
  const auto ours =
      ProfileWithCalibration(*base, test::ScatteredRamp(8), "ours",
                             {{"shared", "ours"}, {"file", odd}, {"bytes", "a\xFF\xC3."}});
  ASSERT_TRUE(ours) << ours.error().Text();
  const auto read = ReadMetadata(*ours);
  ASSERT_TRUE(read) << read.error().Text();
  EXPECT_THAT(*read, ::testing::UnorderedElementsAre(
                         ::testing::Pair("EDID_md5", "0123"), ::testing::Pair("shared", "ours"),
                         ::testing::Pair("file", odd),
                         ::testing::Pair("bytes", "a\xEF\xBF\xBD\xEF\xBF\xBD.")));
  // The dictionary is also read without ReadMetadata, so a mistake that writing and reading share,
  // and that would cancel out in the round trip above, still shows.
  const std::map<std::wstring, std::wstring> raw =
      gnome::ProfileDictionary(WriteFile(folder.Path(), "ours.icc", *ours));
  EXPECT_EQ(raw.at(L"shared"), L"ours");
  EXPECT_EQ(raw.at(L"file"), L"/home/u/\u00e9t\u00e9/\U0001F3A8.icc");
  EXPECT_EQ(ReadCalibration(*ours), test::ScatteredRamp(8));

  // A profile without a dictionary has empty metadata and is no error; only bytes that are no
  // profile fail.
  EXPECT_THAT(ReadMetadata(gnome::TestProfile({}, 0, "plain")),
              ::testing::Optional(::testing::IsEmpty()));
  EXPECT_FALSE(ReadMetadata(std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(ColourProfileFile, WhatOursReplacedIsItsOwnMetadata) {
  const Replaced cases[] = {
      {"icc-0123", "/home/u/.local/share/icc/calibrated.icc", ""},
      {"", "", ""},  // the output had no profile
      {"", "/home/u/own.icc", "1"},
  };
  for (const Replaced& replaced : cases) {
    EXPECT_EQ(ReplacedIn(MetadataOf(replaced)), replaced) << replaced.file;
  }
  // No record is nullopt, which is distinct from the all-empty Replaced above: that one is a
  // record, and says that the output had no profile.
  EXPECT_EQ(ReplacedIn({}), std::nullopt);
  EXPECT_EQ(ReplacedIn({{"EDID_md5", "0123"}}), std::nullopt);
}

// A profile of ours hands on what it recorded; any other is what ours replace.
TEST(ProfileFolder, TheBaselineOfOursHandsOnItsRecord) {
  ProfileFolder folder("/home/u/.local/share/icc");
  const Replaced first{"icc-0123", "/home/u/.local/share/icc/calibrated.icc", ""};
  const auto ours = folder.Make("DP-1", Baseline{{}, first}, test::ScatteredRamp(9));
  ASSERT_TRUE(ours) << ours.error().Text();
  const Replaced theirs{"icc-4567", "/elsewhere.icc", ""};
  // The record inside the profile's bytes wins over the profile passed in as the current one.
  EXPECT_EQ(folder.BaselineOf("DP-1", ours->path, ours->bytes, theirs).replaced, first);
  // For another connector the same file is not ours, so it counts as a profile to be replaced and
  // its embedded record is ignored.
  EXPECT_EQ(folder.BaselineOf("DP-2", ours->path, ours->bytes, theirs).replaced, theirs);
  const auto unrecorded = folder.Make("DP-1", Baseline{{}, std::nullopt}, test::ScatteredRamp(9));
  ASSERT_TRUE(unrecorded);
  // A profile of ours without a record hands on that absence; the profile passed in does not fill
  // the gap.
  EXPECT_EQ(folder.BaselineOf("DP-1", unrecorded->path, unrecorded->bytes, theirs).replaced,
            std::nullopt);
  // A second generation, made from the baseline of the first, must still carry the first record,
  // or the original profile would be lost after one more change.
  const auto again = folder.Make("DP-1", folder.BaselineOf("DP-1", ours->path, ours->bytes, theirs),
                                 test::ScatteredRamp(10));
  ASSERT_TRUE(again);
  EXPECT_THAT(ReadMetadata(again->bytes).value_or(ProfileMetadata()),
              ::testing::IsSupersetOf(MetadataOf(first)));
}

// The header's profile ID is the MD5 of the profile with its flags, rendering intent and ID
// zeroed, as the ICC specification has it; the file name uses the MD5 of the whole file.
TEST(ColourProfileFile, TheProfileIdAndTheFileDigestAreMd5s) {
  const drive::TempDirectory folder;
  const auto ours = ProfileWithCalibration({}, test::ScatteredRamp(6), "digest");
  ASSERT_TRUE(ours);
  const std::string whole = WriteFile(folder.Path(), "whole.icc", *ours);
  EXPECT_EQ(Md5Hex(*ours), gnome::Md5sum(whole));

  std::vector<std::uint8_t> zeroed = *ours;
  std::string id;
  // The ID fills bytes 84 to 99 of the header. Each byte is turned into two lower-case digits, as
  // md5sum prints them (0xA5 gives "a5"), before it is zeroed.
  for (std::size_t i = 84; i < 100; ++i) {
    static constexpr char kDigits[] = "0123456789abcdef";
    id += kDigits[zeroed[i] >> 4U];
    id += kDigits[zeroed[i] & 0xFU];
    zeroed[i] = 0;
  }
  // Bytes 44 to 47 are the flags and 64 to 67 the rendering intent.
  for (const std::size_t i : {44U, 45U, 46U, 47U, 64U, 65U, 66U, 67U}) {
    zeroed[i] = 0;
  }
  EXPECT_EQ(id, gnome::Md5sum(WriteFile(folder.Path(), "zeroed.icc", zeroed)));
}

TEST(ProfileFolder, OursAreKnownByConnectorAndDigest) {
  const ProfileFolder folder("/home/u/.local/share/icc");
  const std::string md5(32, 'a');
  const std::string dp1 = folder.ProfilePath("DP-1", md5);
  EXPECT_EQ(dp1, "/home/u/.local/share/icc/display-colour-adjuster-DP-1-" + md5 + ".icc");
  // Whether it is ours for the connector, and ours for any.
  const struct {
    std::string path;
    std::string connector;
    bool ours;
    bool anyOurs;
  } cases[] = {
      {dp1, "DP-1", true, true},
      {dp1, "DP-1-1", false, true},
      {folder.ProfilePath("DP-1-1", md5), "DP-1", false, true},
      {folder.ProfilePath("DP-1", std::string(31, 'a')), "DP-1", false, false},
      {folder.ProfilePath("DP-1", std::string(32, 'A')), "DP-1", false, false},
      {"/elsewhere/display-colour-adjuster-DP-1-" + md5 + ".icc", "DP-1", false, false},
      {"/home/u/.local/share/icc/sub/display-colour-adjuster-DP-1-" + md5 + ".icc", "DP-1", false,
       false},
      {"/home/u/.local/share/icc/edid-" + md5 + ".icc", "DP-1", false, false},
      {"/home/u/.local/share/icc/display-colour-adjuster-" + md5 + ".icc", "", false, false},
      {folder.ProfilePath("HDMI A/1", md5), "HDMI A/1", true, true},
  };
  // A connector that begins another's name must not claim its files: after the prefix for DP-1,
  // the DP-1-1 file goes on with "1-" and the digest, which is not 32 digits. The digest must be
  // exactly 32 lower-case hex digits, the file must lie directly in the folder, and the connector
  // part must not be empty.
  for (const auto& c : cases) {
    EXPECT_EQ(folder.IsOurs(c.path, c.connector), c.ours) << c.path << " for " << c.connector;
    EXPECT_EQ(folder.IsOurs(c.path), c.anyOurs) << c.path;
  }
  // Replacement goes byte by byte: the space, the slash and the full stop give one underscore
  // each, and the two UTF-8 bytes of é give two.
  EXPECT_EQ(FileNamePart("HDMI A/1.é"), "HDMI_A_1___");
}

TEST(ProfileFolder, TheUsersFolderIsMadeAndListsOnlyOurs) {
  const drive::TempDirectory home;
  const char* before = std::getenv("XDG_DATA_HOME");
  // The value is copied because setenv may invalidate the pointer that getenv returned.
  const std::string saved = before != nullptr ? before : "";
  setenv("XDG_DATA_HOME", (home.Path() + "/data").c_str(), 1);
  const auto folder = ProfileFolder::OfUser();
  // The variable is put back before the first assertion, since a failing ASSERT returns at once
  // and would leave it changed for later tests. One that was unset is removed, not set to an empty
  // string.
  if (before != nullptr) {
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
  }
  ASSERT_TRUE(folder) << folder.error().Text();
  EXPECT_EQ(folder->Path(), home.Path() + "/data/icc");
  EXPECT_TRUE(std::filesystem::is_directory(folder->Path()));

  const std::string ours = folder->ProfilePath("DUMMY0", std::string(32, 'b'));
  const std::vector<std::uint8_t> bytes{1, 2, 3};
  const auto pending = folder->WriteHidden(ours, bytes);
  ASSERT_TRUE(pending) << pending.error().Text();
  // Hidden while it is written: the desktop ignores dot files.
  EXPECT_EQ(std::filesystem::path(pending->hiddenPath).filename().string().front(), '.');
  EXPECT_THAT(folder->OursFor("DUMMY0"), ::testing::IsEmpty());
  // The rename stays within one folder, so the finished file appears under its final name in a
  // single step.
  std::filesystem::rename(pending->hiddenPath, ours);
  WriteFile(folder->Path(), "someone-else.icc", {4});
  EXPECT_THAT(folder->OursFor("DUMMY0"), ::testing::ElementsAre(ours));
  EXPECT_THAT(folder->OursFor("DUMMY1"), ::testing::IsEmpty());
  // Every output's, and what a write that did not finish left.
  const std::string other = folder->ProfilePath("DUMMY1", std::string(32, 'c'));
  const auto half = folder->WriteHidden(other, bytes);
  ASSERT_TRUE(half);
  WriteFile(folder->Path(), ".someone-else.icc.part", {5});
  // Unlike OursFor, AllOurs includes hidden leftovers, but only those named like ours: the other
  // .part file and someone-else.icc stay out.
  EXPECT_THAT(folder->AllOurs(), ::testing::UnorderedElementsAre(ours, half->hiddenPath));
  const auto read = ReadWholeFile(ours, 100);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, bytes);
  // The file has 3 bytes, and going over the limit is an error, not a shortened read.
  EXPECT_FALSE(ReadWholeFile(ours, 2));
}

}  // namespace
}  // namespace dca::colour
