#pragma once

#include <QLabel>
#include <functional>
#include <utility>

namespace dca::qt {

/// A label that runs `onClick` when the left button is pressed and released within its box.
class LinkLabel final : public QLabel {
 public:
  LinkLabel(std::function<void()> onClick, QWidget* parent)
      : QLabel(parent), onClick_(std::move(onClick)) {}

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void()> onClick_;
  bool pressed_ = false;
};

}  // namespace dca::qt
