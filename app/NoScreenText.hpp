#pragma once

#include <string_view>

#include "platform/DisplayGamma.hpp"

namespace dca {

/// The command line's words for why there is no screen.
[[nodiscard]] std::string_view NoScreenReasonText(NoScreenReason reason);

/// What the window's title says from the start when there is no screen for this reason; empty
/// when it says nothing until a change is refused (no display, Xwayland).
[[nodiscard]] std::string_view NoScreenTitleNotice(NoScreenReason reason);

}  // namespace dca
