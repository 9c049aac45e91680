/*
 * Turns the reason for having no screen into fixed text, worded separately for the command line
 * and for the window title. In both switches NoDisplay and Xwayland share one outcome, which is
 * the return after the switch.
 */
#include "app/NoScreenText.hpp"

#include "app/Texts.hpp"

namespace dca {

std::string_view NoScreenReasonText(NoScreenReason reason) {
  switch (reason) {
    case NoScreenReason::DesktopGivesNoGamma:
      return texts::kDesktopGivesNoGamma;
    case NoScreenReason::NoSessionBus:
      return texts::kNoSessionBus;
    case NoScreenReason::ColourManagerUnreachable:
      return texts::kColourManagerUnreachable;
    case NoScreenReason::NoDisplay:
    case NoScreenReason::Xwayland:
      break;
  }
  // Xwayland gets the same words as NoDisplay, and so would a value outside the enumerators.
  return texts::kNoDisplay;
}

std::string_view NoScreenTitleNotice(NoScreenReason reason) {
  switch (reason) {
    case NoScreenReason::DesktopGivesNoGamma:
      return texts::kNoDesktopGammaNotice;
    case NoScreenReason::NoSessionBus:
      return texts::kNoSessionBusNotice;
    case NoScreenReason::ColourManagerUnreachable:
      return texts::kColourManagerUnreachableNotice;
    case NoScreenReason::NoDisplay:
    case NoScreenReason::Xwayland:
      break;
  }
  return {};
}

}  // namespace dca
