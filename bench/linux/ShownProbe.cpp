#include "bench/linux/ShownProbe.hpp"

#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <cstdlib>

namespace dca::bench {
namespace {

class ExposeWatcher final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
      // Queued: Qt paints and flushes the window while it handles this expose event.
      QTimer::singleShot(0, [] {
        std::puts("shown");
        std::fflush(stdout);
        std::_Exit(0);
      });
    }
    return false;
  }
};

}  // namespace

void ExitWhenShown(QWidget& window) {
  window.winId();  // makes the native window, so that its QWindow exists
  window.windowHandle()->installEventFilter(new ExposeWatcher(window.windowHandle()));
}

}  // namespace dca::bench
