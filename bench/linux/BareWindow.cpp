// The yardstick for start-up: a bare Qt 6 window with one horizontal scroll bar, shown the same
// way as the program's window and ending once it is on the screen. With --label it also shows
// one line of Chinese text, which makes Qt initialise fontconfig and load a CJK font as the
// program must.
#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QString>
#include <QWidget>
#include <cstring>
#include <optional>

#include "bench/linux/ShownProbe.hpp"

int main(int argc, char** argv) {
  const bool withLabel = argc > 1 && std::strcmp(argv[1], "--label") == 0;
  qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication app(argc, argv);
  QWidget window;
  window.setFixedSize(275, 218);
  QScrollBar bar(Qt::Horizontal, &window);
  bar.setGeometry(112, 80, 153, 17);
  std::optional<QLabel> label;
  if (withLabel) {
    label.emplace(QString::fromUtf8("显示屏颜色调整工具"), &window);
    label->setGeometry(40, 14, 201, 25);
  }
  window.show();
  dca::bench::ExitWhenShown(window);
  return QApplication::exec();
}
