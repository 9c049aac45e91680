#include "app/Dispatch.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "app/AdjusterController.hpp"
#include "app/Layout.hpp"
#include "tests/support/ExpectedRamp.hpp"
#include "tests/support/fakes/EventLog.hpp"
#include "tests/support/fakes/FakeAdjusterView.hpp"
#include "tests/support/fakes/FakeDisplayGamma.hpp"
#include "tests/support/fakes/FakeMessageBox.hpp"
#include "tests/support/fakes/FakeProcess.hpp"
#include "tests/support/fakes/FakeProgramFiles.hpp"
#include "tests/support/fakes/FakeShell.hpp"

namespace dca::test {
namespace {

// A loaded controller on fakes that record everything in one log, one slider moved off zero so
// that a recompute and a restore both show.
struct Rig {
  Rig() {
    display.SetDisplayRamp(ScatteredRamp(1));
    view.SetSliderChangedHandler([this](ChannelIndex /*index*/) { controller.OnSliderChanged(); });
    controller.OnWindowLoad();
    view.SetSliderValue(0, 3);
    log.Clear();
  }

  // The log with the fake program directory, which differs between rigs, named alike.
  [[nodiscard]] std::vector<std::string> Trace() const {
    const std::string directory = fake::StdPath(files.Directory()).string();
    std::vector<std::string> events = log.Events();
    for (std::string& event : events) {
      if (const std::size_t at = event.find(directory); at != std::string::npos) {
        event.replace(at, directory.size(), "<program directory>");
      }
    }
    return events;
  }

  fake::EventLog log;
  fake::FakeDisplayGamma display{log};
  fake::FakeShell shell{log};
  fake::FakeMessageBox messageBox{log};
  fake::FakeProgramFiles files{log};
  fake::FakeProcess process{log};
  fake::FakeAdjusterView view{log};
  AdjusterController controller{view, {display, shell, messageBox, files, process}};
};

struct DispatchCase {
  const char* name;
  layout::Action action;
  void (AdjusterController::*handler)();  ///< nullptr: nothing is to happen
};
void PrintTo(const DispatchCase& c, std::ostream* os) {
  *os << c.name;
}

class DispatchTest : public ::testing::TestWithParam<DispatchCase> {};

// Dispatching an action does exactly what calling its handler does, call for call.
TEST_P(DispatchTest, RunsTheHandlerOfTheAction) {
  Rig dispatched;
  Rig called;
  Dispatch(dispatched.controller, GetParam().action);
  if (GetParam().handler != nullptr) {
    (called.controller.*GetParam().handler)();
    EXPECT_FALSE(called.log.Events().empty()) << "the handler left no trace to compare";
  }
  EXPECT_EQ(dispatched.Trace(), called.Trace());
}

INSTANTIATE_TEST_SUITE_P(
    Actions, DispatchTest,
    ::testing::Values(
        DispatchCase{"None", layout::Action::None, nullptr},
        DispatchCase{"SliderChanged", layout::Action::SliderChanged,
                     &AdjusterController::OnSliderChanged},
        DispatchCase{"Restore", layout::Action::Restore, &AdjusterController::OnRestoreClick},
        DispatchCase{"HomePage", layout::Action::HomePage, &AdjusterController::OnHomePageClick},
        DispatchCase{"SiteLink", layout::Action::SiteLink, &AdjusterController::OnSiteLinkClick}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
}  // namespace dca::test
