/*
 * Builds the complete set of drawing objects for one DPI from the layout table and the module's
 * resources, then answers what each control draws with. Make creates each distinct font and brush
 * once, and LookOf picks from them by lookup. The looks hold borrowed handles, so the set must
 * outlive their use by the controls.
 */
#include "ui/win/DpiResources.hpp"

#include <algorithm>
#include <string>

#include "platform/win/WideText.hpp"
#include "ui/win/Resources.h"

namespace dca::win {

std::unique_ptr<DpiResources> DpiResources::Make(HINSTANCE instance, UINT dpi) {
  // Each early return drops this half-made set together with the objects already in it, so a
  // caller never sees an incomplete one.
  std::unique_ptr<DpiResources> made(new DpiResources);
  for (const layout::Control& control : layout::kControls) {
    const layout::Font* font = control.font;
    // Fonts are shared by the address of their table entry, not by equal contents.
    if (font != nullptr && made->FontOf(font) == nullptr) {
      // A negative height asks for the em size (character height) rather than the cell height.
      const std::wstring face = Utf8ToWide(font->face);
      // Table heights are in twips, 1440 to the inch: 240 twips give -16 at 96 DPI and -24 at 144
      // DPI.
      FontHandle handle(CreateFontW(-layout::TwipsToPixels(font->height, static_cast<int>(dpi)), 0,
                                    0, 0, font->weight, FALSE, font->underline ? TRUE : FALSE,
                                    FALSE, static_cast<DWORD>(font->charset), OUT_DEFAULT_PRECIS,
                                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                    DEFAULT_PITCH | FF_DONTCARE, face.c_str()));
      if (!handle) {
        return nullptr;
      }
      made->fonts_.emplace_back(font, std::move(handle));
    }
    // Brushes are shared by colour value, so controls with equal backgrounds use one brush.
    if (control.background && made->BrushOf(*control.background) == nullptr) {
      const layout::Rgb colour = *control.background;
      BrushHandle brush(CreateSolidBrush(RGB(colour.red, colour.green, colour.blue)));
      if (!brush) {
        return nullptr;
      }
      made->brushes_.emplace_back(colour, std::move(brush));
    }
  }
  // Loaded at their own size whatever the DPI; the image control stretches them to its box.
  made->headerPicture_.reset(static_cast<HBITMAP>(
      LoadImageW(instance, MAKEINTRESOURCEW(DCA_IDB_HEADER_PICTURE), IMAGE_BITMAP, 0, 0, 0)));
  made->headerPictureMask_.reset(static_cast<HBITMAP>(LoadImageW(
      instance, MAKEINTRESOURCEW(DCA_IDB_HEADER_PICTURE_MASK), IMAGE_BITMAP, 0, 0, LR_MONOCHROME)));
  made->linkPointer_ = LoadCursorW(instance, MAKEINTRESOURCEW(DCA_IDC_LINK_POINTER));
  if (!made->headerPicture_ || !made->headerPictureMask_ || made->linkPointer_ == nullptr) {
    return nullptr;
  }
  return made;
}

ControlLook DpiResources::LookOf(const layout::Control& control) const {
  ControlLook look;
  look.font = FontOf(control.font);
  // A control without a background of its own shows its parent's, else the dialog face.
  const std::optional<layout::Rgb> background = control.background ? control.background
                                                : control.parent
                                                    ? layout::ControlOf(*control.parent).background
                                                    : std::nullopt;
  // Only the direct parent is consulted: if neither it nor the control names a colour, the
  // system's brush is used, which nobody here frees.
  look.background = background ? BrushOf(*background) : GetSysColorBrush(COLOR_BTNFACE);
  if (control.image == layout::Image::HeaderPicture) {
    look.picture = headerPicture_.get();
    look.pictureMask = headerPictureMask_.get();
  }
  if (control.pointer == layout::Pointer::Link) {
    look.pointer = linkPointer_;
  }
  return look;
}

HFONT DpiResources::FontOf(const layout::Font* font) const {
  const auto found = std::find_if(fonts_.begin(), fonts_.end(),
                                  [font](const auto& entry) { return entry.first == font; });
  // Make relies on the null answer to tell that a font has yet to be created.
  return found != fonts_.end() ? found->second.get() : nullptr;
}

HBRUSH DpiResources::BrushOf(layout::Rgb colour) const {
  const auto found = std::find_if(brushes_.begin(), brushes_.end(),
                                  [colour](const auto& entry) { return entry.first == colour; });
  return found != brushes_.end() ? found->second.get() : nullptr;
}

}  // namespace dca::win
