#include "ui/qt/Images.hpp"

// The XPM sources are C arrays; the window and the icon are built straight from them.
#include "app/images/header_picture.xpm"
#include "app/images/link_cursor.xpm"
#include "app/images/window_icon.xpm"

namespace dca::qt {

QPixmap ImagePixmap(layout::Image image) {
  switch (image) {
    case layout::Image::WindowIcon:
      return QPixmap(window_icon_xpm);
    case layout::Image::HeaderPicture:
      return QPixmap(header_picture_xpm);
    case layout::Image::LinkPointer:
      return QPixmap(link_cursor_xpm);
    case layout::Image::None:
      break;
  }
  return {};
}

QCursor LinkPointerCursor() {
  const QPixmap drawn = ImagePixmap(layout::Image::LinkPointer);
  const QPixmap doubled =
      drawn.scaled(drawn.size() * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  return QCursor(doubled, doubled.width() / 2, doubled.height() / 2);
}

}  // namespace dca::qt
