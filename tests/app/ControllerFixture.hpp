#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <iterator>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "app/AdjusterController.hpp"
#include "core/RampFile.hpp"
#include "tests/support/ControllerState.hpp"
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

inline constexpr NativeWindow kWindowHandle = 0x4D2;
inline const std::string kTitle = "显示器颜色调整器";
inline const std::string kRefusedTitle = "显示器颜色调整器（显示器未接受颜色设置）";
inline const std::string kNoDesktopGammaTitle =
    "显示器颜色调整器（此桌面不允许程序更改显示器颜色）";
inline const std::string kMissingFileWarning = "未找到配置文件，本次仅恢复到默认的状态！";

// A controller wired to fresh fakes, its view notifying OnSliderChanged as a front-end does.
// The display starts with one output whose ramp is unlike the linear one, so a wrong baseline
// shows; ConnectOutputs adds more.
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

  // Connects outputs after the first until there are `count` (at most three), each with a
  // baseline unlike the others': the first keeps `captured`, the second gets a scattered ramp of
  // its own and the third the linear ramp. Before the load, so that it finds them all.
  void ConnectOutputs(std::size_t count) {
    const GammaRamp more[] = {ScatteredRamp(7), LinearRamp()};
    if (count > 1 + std::size(more)) {
      throw std::logic_error("ControllerTest: at most three outputs");
    }
    while (outputs.size() < count) {
      baselines.push_back(more[outputs.size() - 1]);
      outputs.push_back(display.AddOutput(baselines.back()));
    }
  }

  [[nodiscard]] const GammaRamp& BaselineOf(fake::OutputHandle output) const {
    for (std::size_t i = 0; i < outputs.size(); ++i) {
      if (outputs[i] == output) {
        return baselines[i];
      }
    }
    throw std::logic_error("ControllerTest: not one of the fixture's outputs");
  }

  // Every one of `some` (all the fixture's outputs when empty) holds its own baseline adjusted by
  // `percents`.
  void ExpectEachAdjustedBy(const Percents& percents,
                            std::vector<fake::OutputHandle> some = {}) const {
    for (const fake::OutputHandle output : some.empty() ? outputs : some) {
      EXPECT_EQ(display.OutputRampOf(output), ExpectedRamp(BaselineOf(output), percents))
          << "output " << output;
    }
  }

  // The output that the screen calls `name`.
  [[nodiscard]] fake::OutputHandle HandleNamed(const std::string& name) const {
    return display.HandleNamed(name);
  }

  // The outputs the controller holds, in its order.
  [[nodiscard]] std::vector<fake::OutputHandle> StateIds() const {
    std::vector<fake::OutputHandle> ids;
    for (const OutputState& output : StateOf(controller).outputs) {
      ids.push_back(HandleNamed(output.name));
    }
    return ids;
  }

  const GammaRamp captured = ScatteredRamp(1);
  // The connected outputs, primary first, and the baseline each had before the load.
  std::vector<fake::OutputHandle> outputs{fake::FakeDisplayGamma::kFirstOutput};
  std::vector<GammaRamp> baselines{captured};

  fake::EventLog log;
  fake::FakeDisplayGamma display{log};
  fake::FakeShell shell{log};
  fake::FakeMessageBox messageBox{log};
  fake::FakeProgramFiles files{log};
  fake::FakeProcess process{log};
  fake::FakeAdjusterView view{log, kWindowHandle, kTitle};
  fake::FakeLog errors;
  AdjusterController controller{view, {display, shell, messageBox, files, process, errors}};
};

/// The counts of outputs that the tables of behaviour shared by one and several outputs run with.
inline constexpr std::size_t kOutputCounts[] = {1, 2, 3};

inline std::string OutputCountName(std::size_t count) {
  static const char* const kNames[] = {"OneOutput", "TwoOutputs", "ThreeOutputs"};
  return kNames[count - 1];
}

/// A controller test run once for each of kOutputCounts, with the outputs connected before it
/// starts.
class OutputCountTest : public ControllerTest, public ::testing::WithParamInterface<std::size_t> {
 protected:
  OutputCountTest() { ConnectOutputs(GetParam()); }
};

/// A controller test run for each case of a table with each of kOutputCounts.
template <typename Case>
class CaseAndOutputCountTest : public ControllerTest,
                               public ::testing::WithParamInterface<std::tuple<Case, std::size_t>> {
 protected:
  CaseAndOutputCountTest() { ConnectOutputs(std::get<1>(this->GetParam())); }
  [[nodiscard]] const Case& TestCase() const { return std::get<0>(this->GetParam()); }
};

/// The name of a case and output count: "<case>_<count>", the case named by its `name`.
struct CaseAndOutputCountName {
  template <typename Info>
  std::string operator()(const Info& info) const {
    return std::string(std::get<0>(info.param).name) + "_" +
           OutputCountName(std::get<1>(info.param));
  }
};

}  // namespace dca::test
