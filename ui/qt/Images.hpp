#pragma once

#include <QCursor>
#include <QPixmap>

#include "app/Layout.hpp"

namespace dca::qt {

/// The picture drawn for `image` at its natural size; null for Image::None.
[[nodiscard]] QPixmap ImagePixmap(layout::Image image);

/// The link pointer: its 16 x 16 drawing doubled, hot spot in the centre.
[[nodiscard]] QCursor LinkPointerCursor();

}  // namespace dca::qt
