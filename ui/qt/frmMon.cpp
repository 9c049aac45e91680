#include "ui/qt/frmMon.hpp"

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
#include <algorithm>
#include <string>
#include <vector>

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

bool TakesFocus(layout::Kind kind) {
  return kind == layout::Kind::ScrollBar || kind == layout::Kind::PushButton;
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

}  // namespace

frmMon::frmMon(AdjusterServices services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      sliderStyle_(new TrackStepStyle),
      controller_(*this, services) {
  setWindowTitle(FromUtf8(layout::kWindow.title));
  setWindowIcon(QIcon(ImagePixmap(layout::kWindow.icon)));
  setFixedSize(Px(layout::kWindow.clientWidth), Px(layout::kWindow.clientHeight));

  // In table order: parents come before their children, and later siblings stack above earlier
  // ones, which puts the scroll bars over the overlapping ends of the channel labels.
  for (const layout::Control& control : layout::kControls) {
    QWidget* controlParent = control.parent ? Control(*control.parent) : this;
    QWidget* widget = Build(control, controlParent);
    widget->setObjectName(QString::fromStdString(ObjectName(control)));
    widget->setGeometry(Px(control.left), Px(control.top), Px(control.width), Px(control.height));
    if (control.font != nullptr) {
      widget->setFont(ToQFont(*control.font));
    }
    QPalette palette = widget->palette();
    if (control.textColour) {
      palette.setColor(QPalette::WindowText, ToQColor(*control.textColour));
      palette.setColor(QPalette::ButtonText, ToQColor(*control.textColour));
    }
    if (control.background) {
      palette.setColor(QPalette::Window, ToQColor(*control.background));
      widget->setAutoFillBackground(true);
    }
    widget->setPalette(palette);
    if (!control.tooltip.empty()) {
      widget->setToolTip(FromUtf8(control.tooltip));
    }
    if (control.pointer == layout::Pointer::Link) {
      widget->setCursor(LinkPointerCursor());
    }
    widget->setFocusPolicy(TakesFocus(control.kind) ? Qt::StrongFocus : Qt::NoFocus);
    controls_[static_cast<std::size_t>(control.id)] = widget;
  }
  sliderStyle_->setParent(this);

  std::vector<const layout::Control*> tabOrder;
  for (const layout::Control& control : layout::kControls) {
    if (TakesFocus(control.kind) && control.tabIndex) {
      tabOrder.push_back(&control);
    }
  }
  std::sort(tabOrder.begin(), tabOrder.end(),
            [](const layout::Control* a, const layout::Control* b) {
              return *a->tabIndex < *b->tabIndex;
            });
  for (std::size_t i = 1; i < tabOrder.size(); ++i) {
    QWidget::setTabOrder(Control(tabOrder[i - 1]->id), Control(tabOrder[i]->id));
  }
  if (!tabOrder.empty()) {
    Control(tabOrder.front()->id)->setFocus(Qt::OtherFocusReason);
  }

  controller_.OnWindowLoad();
  // Monitors switched on or off, and mode changes, reach the controller while the window is open.
  if (const int changes = controller_.ChangeDescriptor(); changes >= 0) {
    changeWatch_ = new QSocketNotifier(changes, QSocketNotifier::Read, this);
    connect(changeWatch_, &QSocketNotifier::activated, this,
            [this] { controller_.OnChangeDescriptorReadable(); });
  }
}

frmMon::~frmMon() {
  delete changeWatch_;
}

QWidget* frmMon::Build(const layout::Control& control, QWidget* parent) {
  switch (control.kind) {
    case layout::Kind::Panel:
      return new QWidget(parent);
    case layout::Kind::Image: {
      auto* image = new QLabel(parent);
      image->setPixmap(ImagePixmap(control.image));
      image->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      return image;
    }
    case layout::Kind::TextLabel:
    case layout::Kind::LinkLabel: {
      QLabel* label = control.kind == layout::Kind::LinkLabel
                          ? new LinkLabel([this] { controller_.OnSiteLinkClick(); }, parent)
                          : new QLabel(parent);
      label->setTextFormat(Qt::PlainText);
      label->setText(FromUtf8(control.text));
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      label->setMargin(0);
      label->setIndent(0);
      label->setWordWrap(false);
      return label;
    }
    case layout::Kind::ScrollBar: {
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
      const auto index = static_cast<ChannelIndex>(control.index);
      connect(slider, &QScrollBar::valueChanged, this,
              [this, index] { controller_.OnSliderChanged(index); });
      return slider;
    }
    case layout::Kind::PushButton: {
      auto* button = new QPushButton(FromUtf8(control.text), parent);
      // Enter on the focused button presses it, as Space does; no button is the window's default.
      button->setAutoDefault(true);
      button->setDefault(false);
      if (control.id == layout::Id::Command1) {
        connect(button, &QPushButton::clicked, this, [this] { controller_.OnRestoreClick(); });
      } else {
        connect(button, &QPushButton::clicked, this, [this] { controller_.OnHomePageClick(); });
      }
      return button;
    }
  }
  return new QWidget(parent);
}

QWidget* frmMon::Control(layout::Id id) const {
  return controls_[static_cast<std::size_t>(id)];
}

QScrollBar* frmMon::Slider(ChannelIndex index) const {
  return static_cast<QScrollBar*>(Control(layout::SliderOf(index)));
}

QLabel* frmMon::ChannelLabel(ChannelIndex index) const {
  return static_cast<QLabel*>(Control(layout::ChannelLabelOf(index)));
}

// A range that clamps the value makes Qt emit valueChanged; the view's rule is that a range
// change never notifies.
void frmMon::SetSliderMinimum(ChannelIndex index, int minimum) {
  const QSignalBlocker silent(Slider(index));
  Slider(index)->setMinimum(minimum);
}

void frmMon::SetSliderMaximum(ChannelIndex index, int maximum) {
  const QSignalBlocker silent(Slider(index));
  Slider(index)->setMaximum(maximum);
}

void frmMon::SetSliderValue(ChannelIndex index, int value) {
  // QAbstractSlider emits valueChanged before setValue returns, and only for a new value.
  Slider(index)->setValue(value);
}

int frmMon::SliderValue(ChannelIndex index) const {
  return Slider(index)->value();
}

void frmMon::SetChannelLabelText(ChannelIndex index, std::string_view text) {
  ChannelLabel(index)->setText(FromUtf8(text));
}

void frmMon::SetWindowTitle(std::string_view title) {
  setWindowTitle(FromUtf8(title));
}

NativeWindow frmMon::Handle() const {
  return static_cast<NativeWindow>(winId());
}

void frmMon::closeEvent(QCloseEvent* event) {
  event->accept();
  controller_.OnWindowUnload();
}

}  // namespace dca::qt
