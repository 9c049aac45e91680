/*
 * Clicks restore on a controller whose display, files, message box and view record what reaches
 * them, and checks which ramp becomes the baseline. Each case prepares the ramp file, loads the
 * controller at given slider values, clicks, then compares the ramps applied and the warnings
 * shown. A readable, well-formed file replaces the baseline; otherwise the one already held stays
 * and is applied all the same. Sliders away from zero add a write of their own before the
 * baseline's, so most cases load at zero to see that one write alone.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "ControllerFixture.hpp"
#include "tests/support/ControllerState.hpp"

namespace dca::test {
namespace {

using Strings = std::vector<std::string>;

// The name exists on disk, so a bare existence check would find it; the controller must still warn
// of a missing file and not try to read the directory.
TEST_F(ControllerTest, ADirectoryNamedLikeTheFileCountsAsNoFile) {
  std::filesystem::create_directory(RampPath());
  LoadAt({0, 0, 0});
  controller.OnRestoreClick();
  ASSERT_EQ(messageBox.Shown().size(), 1U);
  EXPECT_EQ(messageBox.Shown()[0].message, kMissingFileWarning);
  EXPECT_EQ(display.AppliedRamps(), std::vector<GammaRamp>{captured});
}

// A good file is in place on purpose: the warning can then come only from the directory being
// unknown.
TEST_F(ControllerTest, AnUnknownProgramDirectoryCountsAsNoFile) {
  WriteRampFile(ScatteredRamp(2));
  files.SetDirectoryUnknown(true);
  LoadAt({0, 0, 0});
  controller.OnRestoreClick();
  EXPECT_EQ(messageBox.Shown(),
            (std::vector<fake::ShownWarning>{{kWindowHandle, "提示", kMissingFileWarning}}));
  EXPECT_EQ(display.AppliedRamps(), std::vector<GammaRamp>{captured});
}

TEST_F(ControllerTest, TheFileReadOnceStaysTheBaselineAfterItIsDeleted) {
  const GammaRamp fileRamp = ScatteredRamp(2);
  WriteRampFile(fileRamp);
  LoadAt({0, 0, 0});
  controller.OnRestoreClick();
  std::filesystem::remove(RampPath());
  // Drops what the first restore recorded, so the checks below see the second one alone.
  ForgetCalls();

  controller.OnRestoreClick();

  EXPECT_EQ(messageBox.Shown(),
            (std::vector<fake::ShownWarning>{{kWindowHandle, "提示", kMissingFileWarning}}));
  EXPECT_EQ(display.AppliedRamps(), std::vector<GammaRamp>{fileRamp});
}

// The file is read again at each restore; a ramp kept from the first reading would make this fail.
TEST_F(ControllerTest, AChangedFileTakesEffectAtTheNextRestore) {
  WriteRampFile(ScatteredRamp(2));
  LoadAt({0, 0, 0});
  controller.OnRestoreClick();
  const GammaRamp changed = ScatteredRamp(3);
  WriteRampFile(changed);
  ForgetCalls();

  controller.OnRestoreClick();

  EXPECT_EQ(display.AppliedRamps(), std::vector<GammaRamp>{changed});
}

// A file that is there but not in the format leaves the baseline as it was and says where the
// reading stopped.
struct MalformedCase {
  // Also the suffix of the generated test name, so it may hold only letters, digits and
  // underscores.
  const char* name;
  std::string text;
  std::vector<std::string> place;  // parts the warning must contain
};
void PrintTo(const MalformedCase& c, std::ostream* os) {
  *os << c.name;
}

class MalformedFileTest : public ControllerTest,
                          public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedFileTest, WarnsWithThePlaceAndAppliesTheUnchangedBaseline) {
  files.WriteFile(kRampFileName, GetParam().text);
  // With green at 8, zeroing it is the one slider change that writes, which gives one apply before
  // the box and one after it.
  LoadAt({0, 8, 0});
  std::size_t appliesWhileOpen = 0;
  messageBox.WhileOpen(
      [&](const fake::ShownWarning&) { appliesWhileOpen = display.Applies().size(); });

  controller.OnRestoreClick();

  ASSERT_EQ(messageBox.Shown().size(), 1U);
  const fake::ShownWarning& warning = messageBox.Shown()[0];
  EXPECT_EQ(warning.owner, kWindowHandle);
  EXPECT_EQ(warning.title, "提示");
  EXPECT_NE(warning.message, kMissingFileWarning);
  EXPECT_NE(warning.message.find("配置文件"), std::string::npos) << warning.message;
  for (const std::string& part : GetParam().place) {
    EXPECT_NE(warning.message.find(part), std::string::npos) << warning.message;
  }
  EXPECT_EQ(appliesWhileOpen, 1U);  // the one intermediate ramp, for (0, 0, 0)
  EXPECT_EQ(display.AppliedRamps(), (std::vector<GammaRamp>{captured, captured}));
  EXPECT_EQ(StateOf(controller).outputs.at(0).baseRamp, captured);
}

INSTANTIATE_TEST_SUITE_P(
    Files, MalformedFileTest,
    ::testing::Values(
        MalformedCase{
            "LetterInTheSecondLine", "0,0,0\r\n1,x,1\r\n", {"第 2 行", "第 3 列", "第 5 个数"}},
        MalformedCase{"TooFewNumbers", "1,2,3\r\n4,5,6\r\n", {"第 3 行", "第 7 个数"}},
        MalformedCase{"LoneLineFeed", "1,2,3\n4,5,6\n", {"第 1 行", "第 6 列", "第 3 个数"}},
        MalformedCase{"OutOfRange", "0,0,0\r\n0,0,40000\r\n", {"第 2 行", "第 5 列", "第 6 个数"}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The expected ramp is the file's and not the captured one: a failed reading keeps the latest
// baseline and does not go back to the first.
TEST_F(ControllerTest, AMalformedFileKeepsTheRampReadEarlier) {
  const GammaRamp fileRamp = ScatteredRamp(2);
  WriteRampFile(fileRamp);
  LoadAt({0, 0, 0});
  controller.OnRestoreClick();
  files.WriteFile(kRampFileName, "this is no ramp");
  ForgetCalls();

  controller.OnRestoreClick();

  EXPECT_EQ(messageBox.Shown().size(), 1U);
  EXPECT_EQ(display.AppliedRamps(), std::vector<GammaRamp>{fileRamp});
}

TEST_F(ControllerTest, AFileGoneBetweenTheTestAndTheReadingIsReportedAsUnreadable) {
  WriteRampFile(ScatteredRamp(2));
  // The hook deletes the file once the presence test has said yes, so the reading that follows is
  // what fails.
  files.AfterPresenceTest(
      [](const FilePath& path) { std::filesystem::remove(fake::StdPath(path)); });
  LoadAt({0, 0, 0});

  controller.OnRestoreClick();

  ASSERT_EQ(messageBox.Shown().size(), 1U);
  EXPECT_NE(messageBox.Shown()[0].message, kMissingFileWarning);
  EXPECT_NE(messageBox.Shown()[0].message.find("无法打开"), std::string::npos)
      << messageBox.Shown()[0].message;
  EXPECT_EQ(display.AppliedRamps(), std::vector<GammaRamp>{captured});
}

TEST_F(ControllerTest, ARefusedBaselineAtTheRestoreShowsTheNotice) {
  WriteRampFile(ScatteredRamp(2));
  LoadAt({0, 0, 9});
  // Zeroing blue writes the captured ramp, which is accepted; only the file's ramp, written
  // second, is refused.
  display.SetApplyAccepts([this](const GammaRamp& ramp) { return ramp == captured; });

  controller.OnRestoreClick();

  ASSERT_EQ(display.Applies().size(), 2U);
  EXPECT_TRUE(display.Applies()[0].accepted);
  EXPECT_FALSE(display.Applies()[1].accepted);
  EXPECT_EQ(view.Title(), kRefusedTitle);
  EXPECT_TRUE(messageBox.Shown().empty());
}

}  // namespace
}  // namespace dca::test
