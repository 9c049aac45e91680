/*
 * Makes a label act as a link: a left press sets a flag, and the release clears it and runs the
 * callback if the pointer is still inside, so dragging off cancels.
 */
#include "frmMon/qt/LinkLabel.hpp"

#include <QMouseEvent>

namespace dca::qt {

void LinkLabel::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    pressed_ = true;
    event->accept();
    return;
  }
  QLabel::mousePressEvent(event);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QLabel::mouseReleaseEvent(event);
    return;
  }
  const bool click = pressed_ && rect().contains(event->position().toPoint());
  pressed_ = false;
  event->accept();
  if (click) {
    onClick_();
  }
}

}  // namespace dca::qt
