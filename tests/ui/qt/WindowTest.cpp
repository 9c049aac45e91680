#include <QApplication>
#include <QContextMenuEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>
#include <QWindow>
#include <filesystem>

#include "app/WebAddresses.hpp"
#include "tests/ui/qt/WindowHarness.hpp"

namespace dca::qttest {
namespace {

namespace fs = std::filesystem;

// A value of a table entry in pixels at 96 DPI, where every table value is a whole multiple of 15.
int Px(layout::Twips twips) {
  if (twips % 15 != 0) {
    throw std::runtime_error("table value is not a whole number of pixels");
  }
  return twips / 15;
}

QString Utf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

class WindowTest : public QObject {
  Q_OBJECT

 private:
  xtest::ServerGamma server_;
  GammaRamp baseline_ = RampOf(SampleBaseline());

  // The ramp each monitor holds now must be the adjustment of `base` by the three values.
  void CheckServer(const GammaRamp& base, int red, int green, int blue) {
    const xtest::ServerWords expected =
        xtest::ToServerWords(test::ExpectedRamp(base, {red, green, blue}));
    // With no monitor switched on there would be nothing to compare, and every check would pass.
    const std::vector<unsigned long> crtcs = server_.DrivingCrtcs();
    QVERIFY2(!crtcs.empty(), "no CRTC drives an output: the ramp cannot be checked");
    for (const unsigned long crtc : crtcs) {
      QVERIFY2(server_.Read(crtc) == expected,
               qPrintable(QStringLiteral("CRTC %1 does not hold the ramp for (%2, %3, %4)")
                              .arg(crtc)
                              .arg(red)
                              .arg(green)
                              .arg(blue)));
    }
  }

  void CheckServerHolds(const GammaRamp& ramp) { CheckServer(ramp, 0, 0, 0); }

  void CheckSliders(Window& w, std::array<int, 3> values) {
    for (int c = 0; c < 3; ++c) {
      QCOMPARE(w.Slider(c)->value(), values[static_cast<std::size_t>(c)]);
      QCOMPARE(w.ChannelLabel(c)->text(), LabelText(c, values[static_cast<std::size_t>(c)]));
    }
  }

 private slots:
  void init() {
    fs::remove(RampFileBesideTest());
    server_.ResetToIdentity();
    const std::vector<unsigned long> crtcs = server_.DrivingCrtcs();
    QVERIFY2(!crtcs.empty(), "no CRTC drives an output: run under tools/with-xorg.sh");
    for (const unsigned long crtc : crtcs) {
      server_.Write(crtc, SampleBaseline());
    }
  }
  void cleanup() {
    fs::remove(RampFileBesideTest());
    server_.ResetToIdentity();
  }

  // Only the left button moves a scroll bar: the middle one neither jumps the thumb to where it
  // is pressed nor steps.
  void middleClicksMoveNoScrollBar_data() {
    QTest::addColumn<int>("part");
    QTest::addColumn<int>("step");
    QTest::newRow("right arrow") << int(QStyle::SC_ScrollBarAddLine) << 1;
    QTest::newRow("left arrow") << int(QStyle::SC_ScrollBarSubLine) << -1;
    QTest::newRow("track right of thumb") << int(QStyle::SC_ScrollBarAddPage) << 1;
    QTest::newRow("track left of thumb") << int(QStyle::SC_ScrollBarSubPage) << -1;
  }
  void middleClicksMoveNoScrollBar() {
    QFETCH(int, part);
    QFETCH(int, step);
    Window w;
    QScrollBar* bar = w.Slider(0);
    const QPoint at = SubControlCentre(bar, static_cast<QStyle::SubControl>(part));
    QSignalSpy changes(bar, &QScrollBar::valueChanged);
    QTest::mousePress(w.View().windowHandle(), Qt::MiddleButton, {}, bar->mapTo(&w.View(), at));
    QCOMPARE(bar->sliderPosition(), 0);
    QTest::mouseRelease(w.View().windowHandle(), Qt::MiddleButton, {}, bar->mapTo(&w.View(), at));
    QCOMPARE(changes.count(), 0);
    CheckSliders(w, {0, 0, 0});
    CheckServerHolds(baseline_);
    // A left click at the same place moves by one.
    w.Click(bar, at);
    QCOMPARE(changes.count(), 1);
    CheckSliders(w, {step, 0, 0});
    CheckServer(baseline_, step, 0, 0);
  }

  // The wheel is not one of the moves a scroll bar answers to.
  void theWheelMovesNoScrollBar_data() {
    QTest::addColumn<int>("slider");
    QTest::addColumn<QPoint>("angle");
    for (int slider = 0; slider < 3; ++slider) {
      QTest::addRow("slider %d, wheel up", slider) << slider << QPoint(0, 120);
      QTest::addRow("slider %d, wheel down", slider) << slider << QPoint(0, -120);
      QTest::addRow("slider %d, wheel left", slider) << slider << QPoint(120, 0);
      QTest::addRow("slider %d, wheel right", slider) << slider << QPoint(-120, 0);
    }
  }
  void theWheelMovesNoScrollBar() {
    QFETCH(int, slider);
    QFETCH(QPoint, angle);
    Window w;
    QScrollBar* bar = w.Slider(slider);
    bar->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), bar);
    QSignalSpy changes(bar, &QScrollBar::valueChanged);
    const QPoint inWindow =
        bar->mapTo(&w.View(), SubControlCentre(bar, QStyle::SC_ScrollBarSlider));
    QCOMPARE(w.View().childAt(inWindow), bar);
    for (int notch = 0; notch < 3; ++notch) {
      QWheelEvent wheel(inWindow, w.View().mapToGlobal(inWindow), QPoint(), angle, Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
      QCoreApplication::sendEvent(w.View().windowHandle(), &wheel);
    }
    QCOMPARE(changes.count(), 0);
    QCOMPARE(bar->sliderPosition(), 0);
    CheckSliders(w, {0, 0, 0});
    CheckServerHolds(baseline_);
  }

  // The scroll bars have no context menu, from the mouse or from the keyboard.
  void noScrollBarOpensAContextMenu_data() {
    QTest::addColumn<int>("slider");
    QTest::addColumn<bool>("mouse");
    for (int slider = 0; slider < 3; ++slider) {
      QTest::addRow("slider %d, right click", slider) << slider << true;
      QTest::addRow("slider %d, menu key", slider) << slider << false;
    }
  }
  void noScrollBarOpensAContextMenu() {
    QFETCH(int, slider);
    QFETCH(bool, mouse);
    Window w;
    QScrollBar* bar = w.Slider(slider);
    const QList<QWidget*> before = QApplication::topLevelWidgets();
    // A menu runs its own event loop before the event returns: note and close whatever popup opens.
    QStringList popups;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&popups] {
      if (QWidget* popup = QApplication::activePopupWidget()) {
        popups << QString::fromLatin1(popup->metaObject()->className());
        popup->close();
      }
    });
    poll.start();
    QSignalSpy changes(bar, &QScrollBar::valueChanged);
    const QPoint at = SubControlCentre(bar, QStyle::SC_ScrollBarAddPage);
    if (mouse) {
      QTest::mouseClick(w.View().windowHandle(), Qt::RightButton, {}, bar->mapTo(&w.View(), at));
    } else {
      QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, at, bar->mapToGlobal(at));
      QCoreApplication::sendEvent(bar, &menuKey);
    }
    QVERIFY2(popups.isEmpty(), qPrintable(popups.join(QStringLiteral(", "))));
    for (QWidget* top : QApplication::topLevelWidgets()) {
      QVERIFY2(before.contains(top) || !top->isVisible(),
               qPrintable(QStringLiteral("a new window: ") + top->metaObject()->className()));
    }
    QCOMPARE(changes.count(), 0);
    CheckSliders(w, {0, 0, 0});
    CheckServerHolds(baseline_);
  }

  // The tab cycle is in the shared behaviour suite; here: no label or image takes the focus by
  // any means, the mouse included.
  void onlyScrollBarsAndButtonsTakeTheFocus() {
    Window w;
    for (const layout::Control& control : layout::kControls) {
      if (control.kind != layout::Kind::ScrollBar && control.kind != layout::Kind::PushButton) {
        QCOMPARE(w.Control(control.id)->focusPolicy(), Qt::NoFocus);
      }
    }
  }

  // A range change never notifies, even when it pulls the value into the new range.
  void rangeChangesThatClampTheValueNotifyNothing() {
    Window w;
    w.View().SetSliderValue(0, 30);
    w.View().SetSliderValue(2, -30);
    CheckServer(baseline_, 30, 0, -30);
    w.View().SetSliderMaximum(0, 10);
    w.View().SetSliderMinimum(2, -10);
    QCOMPARE(w.Slider(0)->value(), 10);
    QCOMPARE(w.Slider(2)->value(), -10);
    QCOMPARE(w.ChannelLabel(0)->text(), LabelText(0, 30));
    QCOMPARE(w.ChannelLabel(2)->text(), LabelText(2, -30));
    CheckServer(baseline_, 30, 0, -30);
  }

  void linksOpenTheirAddressesWhereTheyAreVisible() {
    Window w;
    QWidget* label3 = w.Control(layout::Id::SiteLink);
    QWidget* panel = w.Control(layout::Id::HeaderPanel);
    const int visibleRight = panel->width() - label3->x();  // label coordinates
    // On the text, beside it, at the last visible column: all open the author's site.
    for (const QPoint at : {QPoint(10, 10), QPoint(visibleRight - 1, 2),
                            QPoint(visibleRight - 1, label3->height() - 1)}) {
      const QPoint inWindow = label3->mapTo(&w.View(), at);
      QCOMPARE(w.View().childAt(inWindow), label3);
      w.Click(label3, at);
    }
    // The part of the box beyond the panel belongs to the window: a click there does nothing.
    const QPoint beyond = label3->mapTo(&w.View(), QPoint(visibleRight + 1, 10));
    QCOMPARE(w.View().childAt(beyond), nullptr);
    QTest::mouseClick(w.View().windowHandle(), Qt::LeftButton, {}, beyond);
    QCOMPARE(w.shell.Opened().size(), std::size_t{3});
    for (const fake::OpenedAddress& opened : w.shell.Opened()) {
      QCOMPARE(opened.address, std::string(AuthorSiteAddress));
      QCOMPARE(opened.owner, static_cast<NativeWindow>(w.View().winId()));
    }

    w.Click(w.Button(layout::Id::HomePageButton), QPoint(20, 10));
    QCOMPARE(w.shell.Opened().size(), std::size_t{4});
    QCOMPARE(w.shell.Opened().back().address, std::string(MakerHomePageAddress));
    CheckServerHolds(baseline_);
  }

  void aDoubleClickOnTheLinkOpensItOnce() {
    Window w;
    QWidget* label3 = w.Control(layout::Id::SiteLink);
    QTest::mouseDClick(w.View().windowHandle(), Qt::LeftButton, {},
                       label3->mapTo(&w.View(), QPoint(10, 10)));
    QCOMPARE(w.shell.Opened().size(), std::size_t{1});
    QCOMPARE(w.shell.Opened().front().address, std::string(AuthorSiteAddress));
  }

  // A click is a press and a release both on the shown part of the link.
  void pressAndReleaseMustBothBeOnTheVisibleLink() {
    Window w;
    QWidget* label3 = w.Control(layout::Id::SiteLink);
    QWidget* panel = w.Control(layout::Id::HeaderPanel);
    const int visibleRight = panel->width() - label3->x();  // label coordinates
    QVERIFY(visibleRight < label3->width());
    // Released beyond the panel, within the label's box: no click.
    w.Press(label3, QPoint(10, 10));
    w.Release(label3, QPoint(visibleRight + 1, 10));
    // Released outside the box altogether: no click either.
    w.Press(label3, QPoint(10, 10));
    w.Release(label3, QPoint(10, label3->height() + 5));
    QVERIFY(w.shell.Opened().empty());
    // Pressed and released at different places of the shown part: a click.
    w.Press(label3, QPoint(10, 10));
    w.Release(label3, QPoint(visibleRight - 1, 3));
    QCOMPARE(w.shell.Opened().size(), std::size_t{1});
  }

  void tooltipsAppearAfterTheMouseRests_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QPoint>("at");
    QTest::newRow("Label3, visible part") << int(layout::Id::SiteLink) << QPoint(70, 20);
    QTest::newRow("Command1") << int(layout::Id::RestoreButton) << QPoint(30, 20);
  }
  void tooltipsAppearAfterTheMouseRests() {
    QFETCH(int, id);
    QFETCH(QPoint, at);
    Window w;
    QWidget* widget = w.Control(static_cast<layout::Id>(id));
    w.Move(widget, at - QPoint(1, 1));
    w.Move(widget, at);
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), widget->toolTip());
    QCOMPARE(QToolTip::text(), Utf8(layout::ControlOf(static_cast<layout::Id>(id)).tooltip));
    QToolTip::hideText();
  }

  void theLinkPointerIsTheDoubledDrawingWithItsHotSpotInTheCentre() {
    Window w;
    const QCursor cursor = w.Control(layout::Id::SiteLink)->cursor();
    const QImage drawn(QStringLiteral(DCA_SOURCE_DIR "/app/images/link_cursor.xpm"));
    QCOMPARE(drawn.size(), QSize(16, 16));
    const QImage shown = cursor.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(shown.size(), QSize(32, 32));
    QCOMPARE(cursor.hotSpot(), QPoint(16, 16));
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        QCOMPARE(shown.pixel(x, y),
                 drawn.convertToFormat(QImage::Format_ARGB32).pixel(x / 2, y / 2));
      }
    }
    QCOMPARE(w.Control(layout::Id::RestoreButton)->cursor().shape(), Qt::ArrowCursor);
  }

  void theBuiltWidgetsFollowTheTable() {
    Window w;
    QCOMPARE(w.View().size(), QSize(275, 218));
    QCOMPARE(w.View().minimumSize(), w.View().maximumSize());
    QVERIFY(!w.View().windowIcon().isNull());
    for (const layout::Control& control : layout::kControls) {
      const QString name = Utf8(control.name);
      QWidget* widget = w.Control(control.id);
      QVERIFY2(widget != nullptr, qPrintable(name));
      QCOMPARE(widget->geometry(),
               QRect(Px(control.left), Px(control.top), Px(control.width), Px(control.height)));
      QWidget* parent = control.parent ? w.Control(*control.parent) : &w.View();
      QCOMPARE(widget->parentWidget(), parent);
      QVERIFY(widget->isVisible());
      QVERIFY(widget->isEnabled());
      QCOMPARE(widget->toolTip(), Utf8(control.tooltip));
      switch (control.kind) {
        case layout::Kind::ScrollBar:
          QVERIFY(qobject_cast<QScrollBar*>(widget) != nullptr);
          QCOMPARE(qobject_cast<QScrollBar*>(widget)->orientation(), Qt::Horizontal);
          break;
        case layout::Kind::PushButton:
          QCOMPARE(qobject_cast<QPushButton*>(widget)->text(), Utf8(control.text));
          // Only the focused button takes Enter; none is the window's default otherwise.
          QCOMPARE(qobject_cast<QPushButton*>(widget)->isDefault(), widget->hasFocus());
          break;
        case layout::Kind::TextLabel:
        case layout::Kind::LinkLabel:
          QVERIFY(qobject_cast<QLabel*>(widget) != nullptr);
          QCOMPARE(qobject_cast<QLabel*>(widget)->alignment(), Qt::AlignLeft | Qt::AlignTop);
          if (control.index < 0) {
            QCOMPARE(qobject_cast<QLabel*>(widget)->text(), Utf8(control.text));
          }
          break;
        case layout::Kind::Image:
          QCOMPARE(qobject_cast<QLabel*>(widget)->pixmap().size(), QSize(32, 32));
          break;
        case layout::Kind::Panel:
          break;
      }
      if (control.font != nullptr) {
        const QFont font = widget->font();
        QCOMPARE(font.pixelSize(), control.font->height / 15);
        QCOMPARE(static_cast<int>(font.weight()), control.font->weight);
        QCOMPARE(font.underline(), control.font->underline);
        QVERIFY(!font.italic());
        QVERIFY(!font.strikeOut());
        QCOMPARE(font.families().value(0), Utf8(control.font->face));
        QCOMPARE(font.families().value(1), Utf8(control.font->latinFace));
        // Whatever family the system substitutes draws every character of the text.
        const QFontMetrics metrics(font);
        const QString text = control.index < 0 ? Utf8(control.text) : LabelText(control.index, -50);
        for (const char32_t ch : text.toUcs4()) {
          QVERIFY2(metrics.inFontUcs4(ch),
                   qPrintable(name + QStringLiteral(": no glyph in ") + QFontInfo(font).family()));
        }
      }
      if (control.textColour) {
        const QColor colour(control.textColour->red, control.textColour->green,
                            control.textColour->blue);
        QCOMPARE(widget->palette().color(QPalette::WindowText), colour);
      }
      if (control.background) {
        QVERIFY(widget->autoFillBackground());
        QCOMPARE(
            widget->palette().color(QPalette::Window),
            QColor(control.background->red, control.background->green, control.background->blue));
      }
    }
    // Edges the layout promises.
    for (int c = 0; c < 3; ++c) {
      QCOMPARE(w.Slider(c)->geometry().right() + 1, 265);
    }
    QCOMPARE(w.Control(layout::Id::HomePageButton)->geometry().right() + 1, 265);
    QCOMPARE(w.Control(layout::Id::RestoreButton)->geometry().bottom() + 1, 209);
    QCOMPARE(w.Control(layout::Id::HomePageButton)->geometry().bottom() + 1, 209);
  }

  void theScreenShowsTheLayout() {
    Window w;
    QTest::qWait(200);  // let the first paint reach the server
    const QImage shot = w.View()
                            .screen()
                            ->grabWindow(w.View().winId())
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32);
    shot.save(QStringLiteral(DCA_BINARY_DIR "/frmMon-window.png"));
    QCOMPARE(shot.size(), QSize(275, 218));
    const QRgb white = qRgb(255, 255, 255);
    const QRgb face = w.View().palette().color(QPalette::Window).rgb();
    QVERIFY(face != white);

    const auto count = [&](QRect box, auto&& match) {
      int n = 0;
      for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
          n += match(QColor(shot.pixel(x, y))) ? 1 : 0;
        }
      }
      return n;
    };
    const auto is = [](QRgb rgb) { return [rgb](QColor c) { return c.rgb() == rgb; }; };
    const auto near = [](int r, int g, int b) {
      return [=](QColor c) {
        return std::abs(c.red() - r) < 60 && std::abs(c.green() - g) < 60 &&
               std::abs(c.blue() - b) < 60;
      };
    };
    const auto box = [](layout::Id id) {
      const layout::Control& c = layout::ControlOf(id);
      int left = Px(c.left);
      int top = Px(c.top);
      if (c.parent) {
        left += Px(layout::ControlOf(*c.parent).left);
        top += Px(layout::ControlOf(*c.parent).top);
      }
      return QRect(left, top, Px(c.width), Px(c.height));
    };

    // The header panel: white wherever no child draws, e.g. its bottom strip and right margin.
    const QRect panel = box(layout::Id::HeaderPanel);
    const QRect bottomStrip(panel.left(), panel.bottom() - 2, 180, 3);
    QCOMPARE(count(bottomStrip, is(white)), bottomStrip.width() * bottomStrip.height());
    // The 2-px strip of window background right of the panel.
    const QRect strip(panel.right() + 1, panel.top(), 275 - panel.width(), panel.height());
    QCOMPARE(count(strip, is(face)), strip.width() * strip.height());
    // Below the header the window face shows between the rows.
    const QRect gap(0, panel.bottom() + 1, 275,
                    box(layout::Id::RedLabel).top() - panel.bottom() - 1);
    QCOMPARE(count(gap, is(face)), gap.width() * gap.height());

    // The header picture fills its box; the title and link draw their texts in their colours.
    QVERIFY(count(box(layout::Id::HeaderImage), [&](QColor c) { return c.rgb() != white; }) > 100);
    QVERIFY(count(box(layout::Id::HeaderTitle), near(0, 0, 0)) > 50);
    QRect link = box(layout::Id::SiteLink).intersected(panel);
    QVERIFY(count(link, near(0, 0, 255)) > 30);
    QVERIFY(count(link, is(white)) > 0);

    // Each row: a label in its channel's colour left of the scroll bar, then the scroll bar.
    const std::array<QColor, 3> colours{QColor(255, 0, 0), QColor(0, 128, 0), QColor(0, 0, 192)};
    for (int c = 0; c < 3; ++c) {
      const QRect label = box(layout::ChannelLabelOf(c));
      const QRect bar = box(layout::SliderOf(c));
      const QRect textPart(label.left(), label.top(), bar.left() - label.left(), label.height());
      const QColor colour = colours[static_cast<std::size_t>(c)];
      QVERIFY2(count(textPart, near(colour.red(), colour.green(), colour.blue())) > 20,
               qPrintable(QStringLiteral("row %1 label").arg(c)));
      QVERIFY2(count(bar, [&](QColor px) { return px.rgb() != face; }) > bar.width() * 4,
               qPrintable(QStringLiteral("row %1 scroll bar").arg(c)));
      // Nothing of the row is drawn right of the scroll bar.
      const QRect right(bar.right() + 1, bar.top(), 275 - bar.right() - 1, bar.height());
      QCOMPARE(count(right, is(face)), right.width() * right.height());
    }

    // The buttons: framed boxes with dark caption text, window face between them.
    for (const layout::Id id : {layout::Id::RestoreButton, layout::Id::HomePageButton}) {
      const QRect button = box(id);
      QVERIFY(count(button.adjusted(0, 0, 0, -button.height() + 1),
                    [&](QColor px) { return px.rgb() != face; }) > button.width() / 2);
      QVERIFY(count(button, near(0, 0, 0)) > 30);
    }
    const QRect between(
        box(layout::Id::RestoreButton).right() + 2, box(layout::Id::RestoreButton).top(),
        box(layout::Id::HomePageButton).left() - box(layout::Id::RestoreButton).right() - 3,
        box(layout::Id::RestoreButton).height());
    QCOMPARE(count(between, is(face)), between.width() * between.height());
  }
};

}  // namespace dca::qttest

int main(int argc, char** argv) {
  return dca::qttest::RunOnTheServer<dca::qttest::WindowTest>(argc, argv);
}

#include "WindowTest.moc"
