#pragma once

#include "app/AdjusterController.hpp"
#include "app/Layout.hpp"

namespace dca {

/// Runs the controller's handler of the event that a control of the table raised; both windows
/// hand every control event here with the control's action.
void Dispatch(AdjusterController& controller, layout::Action action);

}  // namespace dca
