#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/AdjusterController.hpp"
#include "core/RampFile.hpp"
#include "tests/support/ExpectedRamp.hpp"
#include "tests/support/fakes/EventLog.hpp"
#include "tests/support/fakes/FakeAdjusterView.hpp"
#include "tests/support/fakes/FakeDisplayGamma.hpp"
#include "tests/support/fakes/FakeMessageBox.hpp"
#include "tests/support/fakes/FakeProcess.hpp"
#include "tests/support/fakes/FakeProgramFiles.hpp"
#include "tests/support/fakes/FakeShell.hpp"

namespace dca::test {

inline constexpr NativeWindow kWindowHandle = 0x4D2;
inline const std::string kTitle = "显示器颜色调整器";
inline const std::string kRefusedTitle = "显示器颜色调整器（显示器未接受颜色设置）";
inline const std::string kNoDesktopGammaTitle =
    "显示器颜色调整器（此桌面不允许程序更改显示器颜色）";
inline const std::string kMissingFileWarning = "未找到配置文件，本次仅恢复到默认的状态！";

// A controller wired to fresh fakes, its view notifying OnSliderChanged as a front-end does.
// The display starts with a ramp unlike the linear one, so a wrong baseline shows.
class ControllerTest : public ::testing::Test {
 protected:
  ControllerTest() {
    display.SetDisplayRamp(captured);
    view.SetSliderChangedHandler([this](ChannelIndex /*index*/) { controller.OnSliderChanged(); });
  }

  void Load() { controller.OnWindowLoad(); }

  // Loads, then moves the sliders to `percents` the way a user does, and forgets those calls.
  void LoadAt(const Percents& percents) {
    Load();
    for (ChannelIndex c = 0; c < 3; ++c) {
      view.SetSliderValue(c, percents[static_cast<std::size_t>(c)]);
    }
    ForgetCalls();
  }

  void ForgetCalls() {
    log.Clear();
    display.ClearRecords();
  }

  Percents SliderValues() const {
    return {view.SliderValue(0), view.SliderValue(1), view.SliderValue(2)};
  }

  std::filesystem::path RampPath() const { return fake::StdPath(RampFilePath(files.Directory())); }
  void WriteRampFile(const GammaRamp& ramp) { files.WriteFile(kRampFileName, RampFileText(ramp)); }

  const GammaRamp captured = ScatteredRamp(1);

  fake::EventLog log;
  fake::FakeDisplayGamma display{log};
  fake::FakeShell shell{log};
  fake::FakeMessageBox messageBox{log};
  fake::FakeProgramFiles files{log};
  fake::FakeProcess process{log};
  fake::FakeAdjusterView view{log, kWindowHandle, kTitle};
  AdjusterController controller{view, {display, shell, messageBox, files, process}};
};

/// A sequence of user moves, each (slider, value); every move must end in one write.
struct MovesCase {
  const char* name;
  std::vector<std::pair<ChannelIndex, int>> moves;
};
inline void PrintTo(const MovesCase& c, std::ostream* os) {
  *os << c.name;
}
/// The move sequences of the one- and the several-output controller tests.
inline const std::vector<MovesCase> kMoveCases{
    {"GreenAlone", {{1, -10}}},
    {"OneAfterAnother", {{0, 20}, {1, -10}, {2, 5}}},
    {"BothEnds", {{2, 50}, {0, -50}, {1, 1}, {1, -1}}},
    {"BackToZero", {{0, 30}, {0, 0}}},
};

}  // namespace dca::test
