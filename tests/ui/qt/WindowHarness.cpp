/*
 * Drives a real adjuster window with synthetic mouse input and builds the ramps, paths and texts
 * the tests compare against. A Window is usable once its constructor returns, since that waits
 * until the window is exposed and active. Its mouse methods translate a widget's local point into
 * window coordinates and send the event to the native window handle. BoxCloser works beside them
 * from a timer, so it can answer a modal box while the code that opened the box is still waiting.
 */
#include "tests/ui/qt/WindowHarness.hpp"

#include <QApplication>
#include <QCoreApplication>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWindow>
#include <stdexcept>

#include "app/AdjusterController.hpp"

namespace dca::qttest {

BoxCloser::BoxCloser(const QWidget* owner) : owner_(owner) {
  poll_.setInterval(10);
  // The connection ends with poll_, a member, so the captured this stays valid for as long as the
  // timer can fire.
  QObject::connect(&poll_, &QTimer::timeout, [this] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // A box still being shown is left for the next tick, 10 ms later.
    if (box == nullptr || !box->isVisible() || box->button(QMessageBox::Ok) == nullptr) {
      return;
    }
    // Recorded before the click, because the click may close the box and end its lifetime.
    seen_.push_back({box->windowTitle(), box->text(), box->icon(), box->buttons().size(),
                     box->button(QMessageBox::Ok) != nullptr, box->parentWidget() == owner_,
                     box->button(QMessageBox::Ok)->text()});
    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
  });
  poll_.start();
}

// display_ is declared before counting_, so it already exists when it stands in for a null
// argument.
Window::Window(DisplayGammaService* display) : counting_(display != nullptr ? *display : display_) {
  window_ = std::make_unique<qt::AdjusterWindow>(
      AdjusterServices{counting_, shell, messageBox_, files_, process, errors_});
  window_->show();
  if (!QTest::qWaitForWindowExposed(window_.get())) {
    throw std::runtime_error("the window was never exposed");
  }
  window_->activateWindow();
  if (!QTest::qWaitForWindowActive(window_.get())) {
    throw std::runtime_error("the window never became active");
  }
}

Window::~Window() = default;

QScrollBar* Window::Slider(int index) const {
  return qobject_cast<QScrollBar*>(window_->Control(layout::SliderOf(index)));
}

QLabel* Window::ChannelLabel(int index) const {
  return qobject_cast<QLabel*>(window_->Control(layout::ChannelLabelOf(index)));
}

QPushButton* Window::Button(layout::Id id) const {
  return qobject_cast<QPushButton*>(window_->Control(id));
}

void Window::Click(QWidget* widget, QPoint local) const {
  QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {},
                    widget->mapTo(window_.get(), local));
}

void Window::Press(QWidget* widget, QPoint local) const {
  QTest::mousePress(window_->windowHandle(), Qt::LeftButton, {},
                    widget->mapTo(window_.get(), local));
}

void Window::Move(QWidget* widget, QPoint local) const {
  QTest::mouseMove(window_->windowHandle(), widget->mapTo(window_.get(), local));
}

void Window::Release(QWidget* widget, QPoint local) const {
  QTest::mouseRelease(window_->windowHandle(), Qt::LeftButton, {},
                      widget->mapTo(window_.get(), local));
}

QRect SubControlRect(const QScrollBar* bar, QStyle::SubControl part) {
  // Filled by hand because QScrollBar::initStyleOption is protected.
  QStyleOptionSlider option;
  option.initFrom(bar);
  option.subControls = QStyle::SC_All;
  option.orientation = bar->orientation();
  option.minimum = bar->minimum();
  option.maximum = bar->maximum();
  option.sliderPosition = bar->sliderPosition();
  option.sliderValue = bar->value();
  option.singleStep = bar->singleStep();
  option.pageStep = bar->pageStep();
  option.upsideDown = bar->invertedAppearance();
  if (bar->orientation() == Qt::Horizontal) {
    option.state |= QStyle::State_Horizontal;
  }
  const QRect rect = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar);
  // The centre of an empty rectangle would send a click to some other part without notice.
  if (rect.isEmpty()) {
    throw std::runtime_error("the style gives the scroll bar part no room");
  }
  return rect;
}

QPoint SubControlCentre(const QScrollBar* bar, QStyle::SubControl part) {
  return SubControlRect(bar, part).center();
}

xtest::ServerWords SampleBaseline() {
  xtest::ServerWords words{};
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::size_t level = i % 256;
    const std::size_t channel = i / 256;
    // A dimmer, slightly tinted ramp: channel c tops out at (90 - 5c) percent.
    words[i] = static_cast<std::uint16_t>(level * 257 * (90 - 5 * channel) / 100);
  }
  return words;
}

GammaRamp RampOf(const xtest::ServerWords& words) {
  GammaRamp ramp;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // The bits are kept, so words above 32767 turn negative: 55704 becomes -9832.
    ramp.words[i] = static_cast<std::int16_t>(words[i]);
  }
  return ramp;
}

std::filesystem::path RampFileBesideTest() {
  // Needs a living application object, which supplies the directory.
  return std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / "mc.ms";
}

QString LabelText(int channel, int percent) {
  // The channel must be 0 to 2; LabelText(1, -5) gives "绿色 -5%".
  static const std::array<const char*, 3> kPrefixes{"红色 ", "绿色 ", "蓝色 "};
  return QString::fromUtf8(kPrefixes[static_cast<std::size_t>(channel)]) +
         QString::number(percent) + QStringLiteral("%");
}

}  // namespace dca::qttest
