#include "ui/qt/AdjusterWindow.hpp"

#include <QCloseEvent>
#include <QColor>
#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>
#include <string>

#include "app/Dispatch.hpp"
#include "ui/qt/Images.hpp"
#include "ui/qt/LinkLabel.hpp"

namespace dca::qt {
namespace {

// The table is in twips for 96 DPI; Qt's device-independent pixels are those pixels, and its
// high-DPI scaling maps them to the screen.
constexpr int kLogicalDpi = 96;

int Px(layout::Twips twips) {
  return layout::TwipsToPixels(twips, kLogicalDpi);
}

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QColor ToQColor(const layout::Rgb& rgb) {
  return QColor(rgb.red, rgb.green, rgb.blue);
}

QFont ToQFont(const layout::Font& font) {
  QStringList families{FromUtf8(font.face), FromUtf8(font.latinFace)};
  for (std::string_view fallback : layout::kCjkFallbackFaces) {
    families << FromUtf8(fallback);
  }
  QFont qfont;
  qfont.setFamilies(families);
  qfont.setPixelSize(Px(font.height));
  qfont.setWeight(static_cast<QFont::Weight>(font.weight));
  qfont.setUnderline(font.underline);
  qfont.setItalic(false);
  qfont.setStrikeOut(false);
  return qfont;
}

std::string ObjectName(const layout::Control& control) {
  std::string name(control.name);
  if (control.index >= 0) {
    name += '_' + std::to_string(control.index);
  }
  return name;
}

// A click in the track moves the value by one step whatever the desktop's style prefers. Without
// the absolute-position hints no button jumps the thumb, and Qt ignores the middle button.
class TrackStepStyle final : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == SH_ScrollBar_LeftClickAbsolutePosition ||
        hint == SH_ScrollBar_MiddleClickAbsolutePosition) {
      return 0;
    }
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

// The wheel is none of a scroll bar's moves; QScrollBar handles it in event(), not wheelEvent().
class WheelDropper final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Wheel) {
      event->accept();
      return true;
    }
    return QObject::eventFilter(watched, event);
  }
};

// A table entry's place, looks and manners on the widget built for it.
void Dress(QWidget& widget, const layout::Control& control) {
  widget.setObjectName(QString::fromStdString(ObjectName(control)));
  widget.setGeometry(Px(control.left), Px(control.top), Px(control.width), Px(control.height));
  if (control.font != nullptr) {
    widget.setFont(ToQFont(*control.font));
  }
  QPalette palette = widget.palette();
  if (control.textColour) {
    palette.setColor(QPalette::WindowText, ToQColor(*control.textColour));
    palette.setColor(QPalette::ButtonText, ToQColor(*control.textColour));
  }
  if (control.background) {
    palette.setColor(QPalette::Window, ToQColor(*control.background));
    widget.setAutoFillBackground(true);
  }
  widget.setPalette(palette);
  if (!control.tooltip.empty()) {
    widget.setToolTip(FromUtf8(control.tooltip));
  }
  if (control.pointer == layout::Pointer::Link) {
    widget.setCursor(LinkPointerCursor());
  }
  widget.setFocusPolicy(layout::TakesFocus(control.kind) ? Qt::StrongFocus : Qt::NoFocus);
}

QLabel* BuildImage(const layout::Control& control, QWidget* parent) {
  auto* image = new QLabel(parent);
  image->setPixmap(ImagePixmap(control.image));
  image->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return image;
}

}  // namespace

AdjusterWindow::AdjusterWindow(AdjusterServices services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      sliderStyle_(new TrackStepStyle),
      controller_(*this, services) {
  setWindowTitle(FromUtf8(layout::kWindow.title));
  setWindowIcon(QIcon(ImagePixmap(layout::kWindow.icon)));
  setFixedSize(Px(layout::kWindow.clientWidth), Px(layout::kWindow.clientHeight));
  BuildControls();
  sliderStyle_->setParent(this);
  OrderTabs();
  controller_.OnWindowLoad();
  WatchChanges();
}

AdjusterWindow::~AdjusterWindow() {
  delete changeWatch_;
}

void AdjusterWindow::BuildControls() {
  for (const layout::Id id : layout::kCreationOrder) {
    const layout::Control& control = layout::ControlOf(id);
    QWidget* widget = Build(control, control.parent ? Control(*control.parent) : this);
    Dress(*widget, control);
    // Qt stacks a later sibling above an earlier one; the table wants the earlier one on top.
    widget->lower();
    controls_[static_cast<std::size_t>(id)] = widget;
  }
}

void AdjusterWindow::OrderTabs() {
  for (std::size_t i = 1; i < layout::kTabOrder.size(); ++i) {
    QWidget::setTabOrder(Control(layout::kTabOrder[i - 1]), Control(layout::kTabOrder[i]));
  }
  if (!layout::kTabOrder.empty()) {
    Control(layout::kTabOrder.front())->setFocus(Qt::OtherFocusReason);
  }
}

// Monitors switched on or off, and mode changes, reach the controller while the window is open.
void AdjusterWindow::WatchChanges() {
  if (const ChangeSource changes = controller_.Changes(); !changes.Empty()) {
    changeWatch_ = new QSocketNotifier(changes.Descriptor(), QSocketNotifier::Read, this);
    connect(changeWatch_, &QSocketNotifier::activated, this,
            [this] { controller_.OnDisplayNews(); });
  }
}

QWidget* AdjusterWindow::Build(const layout::Control& control, QWidget* parent) {
  switch (control.kind) {
    case layout::Kind::Panel:
      return new QWidget(parent);
    case layout::Kind::Image:
      return BuildImage(control, parent);
    case layout::Kind::TextLabel:
    case layout::Kind::LinkLabel:
      return BuildLabel(control, parent);
    case layout::Kind::ScrollBar:
      return BuildSlider(control, parent);
    case layout::Kind::PushButton:
      return BuildButton(control, parent);
  }
  return nullptr;
}

QLabel* AdjusterWindow::BuildLabel(const layout::Control& control, QWidget* parent) {
  const layout::Action action = control.action;
  QLabel* label = control.kind == layout::Kind::LinkLabel
                      ? new LinkLabel([this, action] { Dispatch(controller_, action); }, parent)
                      : new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setText(FromUtf8(control.text));
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setMargin(0);
  label->setIndent(0);
  label->setWordWrap(false);
  if (layout::IsChannelLabel(control)) {
    channelLabels_.at(static_cast<std::size_t>(control.index)) = label;
  }
  return label;
}

QScrollBar* AdjusterWindow::BuildSlider(const layout::Control& control, QWidget* parent) {
  auto* slider = new QScrollBar(Qt::Horizontal, parent);
  slider->setStyle(sliderStyle_);
  // One notification per completed move: none while the thumb is dragged.
  slider->setTracking(false);
  slider->setSingleStep(1);
  slider->setPageStep(1);
  // Qt inverts the keys of scroll bars by default (Left would add); Right must add here.
  slider->setInvertedControls(false);
  // Qt's own menu ("Scroll here", ...) is no part of this window.
  slider->setContextMenuPolicy(Qt::NoContextMenu);
  slider->installEventFilter(new WheelDropper(slider));
  connect(slider, &QScrollBar::valueChanged, this,
          [this, action = control.action] { Dispatch(controller_, action); });
  channelSliders_.at(static_cast<std::size_t>(control.index)) = slider;
  return slider;
}

QPushButton* AdjusterWindow::BuildButton(const layout::Control& control, QWidget* parent) {
  auto* button = new QPushButton(FromUtf8(control.text), parent);
  // Enter on the focused button presses it, as Space does; no button is the window's default.
  button->setAutoDefault(true);
  button->setDefault(false);
  connect(button, &QPushButton::clicked, this,
          [this, action = control.action] { Dispatch(controller_, action); });
  return button;
}

QWidget* AdjusterWindow::Control(layout::Id id) const {
  return controls_[static_cast<std::size_t>(id)];
}

QScrollBar* AdjusterWindow::ChannelSlider(ChannelIndex index) const {
  return channelSliders_.at(static_cast<std::size_t>(index));
}

QLabel* AdjusterWindow::ChannelLabel(ChannelIndex index) const {
  return channelLabels_.at(static_cast<std::size_t>(index));
}

// A range that clamps the value makes Qt emit valueChanged; the view's rule is that a range
// change never notifies.
void AdjusterWindow::SetSliderMinimum(ChannelIndex index, int minimum) {
  const QSignalBlocker silent(ChannelSlider(index));
  ChannelSlider(index)->setMinimum(minimum);
}

void AdjusterWindow::SetSliderMaximum(ChannelIndex index, int maximum) {
  const QSignalBlocker silent(ChannelSlider(index));
  ChannelSlider(index)->setMaximum(maximum);
}

void AdjusterWindow::SetSliderValue(ChannelIndex index, int value) {
  // QAbstractSlider emits valueChanged before setValue returns, and only for a new value.
  ChannelSlider(index)->setValue(value);
}

int AdjusterWindow::SliderValue(ChannelIndex index) const {
  return ChannelSlider(index)->value();
}

void AdjusterWindow::SetChannelLabelText(ChannelIndex index, std::string_view text) {
  ChannelLabel(index)->setText(FromUtf8(text));
}

void AdjusterWindow::SetWindowTitle(std::string_view title) {
  setWindowTitle(FromUtf8(title));
}

NativeWindow AdjusterWindow::Handle() const {
  return static_cast<NativeWindow>(winId());
}

void AdjusterWindow::closeEvent(QCloseEvent* event) {
  event->accept();
  controller_.OnWindowUnload();
}

}  // namespace dca::qt
