#include "app/Dispatch.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/AdjusterController.hpp"
#include "app/Layout.hpp"
#include "core/RampFile.hpp"
#include "tests/support/ExpectedRamp.hpp"
#include "tests/support/fakes/EventLog.hpp"
#include "tests/support/fakes/FakeAdjusterView.hpp"
#include "tests/support/fakes/FakeDisplayGamma.hpp"
#include "tests/support/fakes/FakeLog.hpp"
#include "tests/support/fakes/FakeMessageBox.hpp"
#include "tests/support/fakes/FakeProcess.hpp"
#include "tests/support/fakes/FakeProgramFiles.hpp"
#include "tests/support/fakes/FakeShell.hpp"

namespace dca::test {
namespace {

using layout::Action;
using layout::Id;
using Strings = std::vector<std::string>;

// A loaded controller on fakes that record everything in one log, the red slider moved to 3 so
// that a recompute and a restore both show, and no ramp file beside the program.
struct Rig {
  Rig() {
    display.SetDisplayRamp(baseline);
    view.SetSliderChangedHandler([this](ChannelIndex /*index*/) { controller.OnSliderChanged(); });
    controller.OnWindowLoad();
    view.SetSliderValue(0, 3);
    log.Clear();
    display.ClearRecords();
  }

  // What the dispatch did that anyone outside the controller sees.
  [[nodiscard]] Strings Effects() const {
    return log.Matching({"View.SetSliderValue", "View.SetChannelLabelText", "View.SetWindowTitle",
                         "ScreenGamma.", "Shell.", "MessageBox.", "ProgramFiles.", "Process."});
  }

  [[nodiscard]] std::string RampFile() const {
    return fake::StdPath(RampFilePath(files.Directory())).string();
  }

  const GammaRamp baseline = ScatteredRamp(1);
  fake::EventLog log;
  fake::FakeDisplayGamma display{log};
  fake::FakeShell shell{log};
  fake::FakeMessageBox messageBox{log};
  fake::FakeProgramFiles files{log};
  fake::FakeProcess process{log};
  fake::FakeAdjusterView view{log};
  fake::FakeLog errors;
  AdjusterController controller{view, {display, shell, messageBox, files, process, errors}};
};

const std::string kMissingFile =
    "MessageBox.ShowWarning 提示: 未找到配置文件，本次仅恢复到默认的状态！";

struct DispatchCase {
  const char* name;
  Action action;
  Strings effects;                ///< "<ramp file>" stands for the ramp file's path
  std::vector<Percents> written;  ///< the ramps written, as the baseline at these settings
};
void PrintTo(const DispatchCase& c, std::ostream* os) {
  *os << c.name;
}

class DispatchTest : public ::testing::TestWithParam<DispatchCase> {};

// Each action runs its handler and nothing else: the recompute of the three channels, the restore
// (red back to zero and written, green and blue already there, no file, so the warning and the
// baseline), or one address handed to the shell.
TEST_P(DispatchTest, RunsTheHandlerOfTheAction) {
  Rig rig;
  Dispatch(rig.controller, GetParam().action);
  Strings expected;
  for (const std::string& effect : GetParam().effects) {
    const std::string placeholder = "<ramp file>";
    const std::size_t at = effect.find(placeholder);
    expected.push_back(at == std::string::npos ? effect
                                               : effect.substr(0, at) + rig.RampFile() +
                                                     effect.substr(at + placeholder.size()));
  }
  EXPECT_EQ(rig.Effects(), expected);
  std::vector<GammaRamp> written;
  for (const Percents& percents : GetParam().written) {
    written.push_back(ExpectedRamp(rig.baseline, percents));
  }
  EXPECT_EQ(rig.display.AppliedRamps(), written);
}

INSTANTIATE_TEST_SUITE_P(
    Actions, DispatchTest,
    ::testing::Values(
        DispatchCase{"None", Action::None, {}, {}},
        DispatchCase{"SliderChanged",
                     Action::SliderChanged,
                     {"View.SetChannelLabelText 0 红色 3%", "View.SetChannelLabelText 1 绿色 0%",
                      "View.SetChannelLabelText 2 蓝色 0%", "ScreenGamma.Apply accepted",
                      "ScreenGamma.TakeChanges"},
                     {{3, 0, 0}}},
        DispatchCase{
            "Restore",
            Action::Restore,
            {"View.SetSliderValue 0 0", "View.SetChannelLabelText 0 红色 0%",
             "View.SetChannelLabelText 1 绿色 0%", "View.SetChannelLabelText 2 蓝色 0%",
             "ScreenGamma.Apply accepted", "ScreenGamma.TakeChanges", "View.SetSliderValue 1 0",
             "View.SetSliderValue 2 0", "ProgramFiles.ExecutableDirectory",
             "ProgramFiles.RampFileExists <ramp file> no", kMissingFile, "MessageBox.Closed",
             "ScreenGamma.Apply accepted", "ScreenGamma.TakeChanges"},
            {{0, 0, 0}, {0, 0, 0}}},
        DispatchCase{"HomePage",
                     Action::HomePage,
                     {"Shell.OpenWebAddress " DCA_EXPECTED_MAKER_HOME_PAGE_ADDRESS},
                     {}},
        DispatchCase{"SiteLink",
                     Action::SiteLink,
                     {"Shell.OpenWebAddress " DCA_EXPECTED_AUTHOR_SITE_ADDRESS},
                     {}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
}  // namespace dca::test
