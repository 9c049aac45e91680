/*
 * Maps a control's action from the layout table to one controller call, so a window needs no
 * handler table of its own; None returns without touching the controller.
 */
#include "app/Dispatch.hpp"

namespace dca {

void Dispatch(AdjusterController& controller, layout::Action action) {
  switch (action) {
    case layout::Action::None:
      break;
    case layout::Action::SliderChanged:
      controller.OnSliderChanged();
      break;
    case layout::Action::Restore:
      controller.OnRestoreClick();
      break;
    case layout::Action::HomePage:
      controller.OnHomePageClick();
      break;
    case layout::Action::SiteLink:
      controller.OnSiteLinkClick();
      break;
  }
}

}  // namespace dca
