#pragma once

#include <QLabel>
#include <QRect>
#include <functional>
#include <utility>

namespace dca::qt {

/// A label that runs `onClick` when the left button is pressed and released within the part of its
/// box that its parent shows; a double-click is one click.
class LinkLabel final : public QLabel {
 public:
  LinkLabel(std::function<void()> onClick, QWidget* parent)
      : QLabel(parent), onClick_(std::move(onClick)) {}

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  [[nodiscard]] QRect VisibleBox() const;

  std::function<void()> onClick_;
  bool pressed_ = false;
};

}  // namespace dca::qt
