#pragma once

#include "app/AdjusterController.hpp"

namespace dca {

/// The tests' look at what the controller holds.
struct ControllerInspector {
  [[nodiscard]] static const AdjusterState& State(const AdjusterController& controller) {
    return controller.state_;
  }
};

/// The outputs and baselines `controller` holds now.
[[nodiscard]] inline const AdjusterState& StateOf(const AdjusterController& controller) {
  return ControllerInspector::State(controller);
}

}  // namespace dca
