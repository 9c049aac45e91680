#include "ui/qt/LinkLabel.hpp"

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
  const bool click = pressed_ && VisibleBox().contains(event->position().toPoint());
  pressed_ = false;
  event->accept();
  if (click) {
    onClick_();
  }
}

void LinkLabel::mouseDoubleClickEvent(QMouseEvent* event) {
  // QWidget would take the second press of a double-click as a new press: one click only.
  event->accept();
}

QRect LinkLabel::VisibleBox() const {
  if (parentWidget() == nullptr) {
    return rect();
  }
  // The parent clips the part of the box that lies beyond its edges.
  return rect().intersected(QRect(mapFromParent(QPoint(0, 0)), parentWidget()->size()));
}

}  // namespace dca::qt
