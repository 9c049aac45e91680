#pragma once

#include <windows.h>

#include <memory>
#include <utility>
#include <vector>

#include "app/Layout.hpp"
#include "platform/win/WinHandles.hpp"
#include "ui/win/ChildControl.hpp"

namespace dca::win {

/// The GDI objects the window's controls draw with at one DPI: the table's fonts at that DPI, a
/// brush per background colour, the header picture and its mask, and the link pointer. Made and
/// replaced as a whole; a DPI change makes a new set, hands it to the controls, then drops the old.
class DpiResources {
 public:
  DpiResources(const DpiResources&) = delete;
  DpiResources& operator=(const DpiResources&) = delete;
  ~DpiResources() = default;

  /// The set for `dpi` from the program's resources in `instance`; nullptr when an object could
  /// not be made.
  [[nodiscard]] static std::unique_ptr<DpiResources> Make(HINSTANCE instance, UINT dpi);

  /// What a control of the table draws with.
  [[nodiscard]] ControlLook LookOf(const layout::Control& control) const;

 private:
  DpiResources() = default;

  [[nodiscard]] HFONT FontOf(const layout::Font* font) const;
  [[nodiscard]] HBRUSH BrushOf(layout::Rgb colour) const;

  std::vector<std::pair<const layout::Font*, FontHandle>> fonts_;
  std::vector<std::pair<layout::Rgb, BrushHandle>> brushes_;
  BitmapHandle headerPicture_;
  BitmapHandle headerPictureMask_;
  HCURSOR linkPointer_ = nullptr;  // from the module's resources: shared, never destroyed
};

}  // namespace dca::win
