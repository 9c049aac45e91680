// The shared behaviour suite's driver for the Qt window: Qt Test mouse and key events through the
// window system layer of the real window on the private X server, the ramp read back from every
// CRTC that drives an output.
#include <QApplication>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWindow>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "tests/support/behaviour/WindowDriver.hpp"
#include "tests/ui/qt/WindowHarness.hpp"

namespace dca::behaviour {
namespace {

namespace fs = std::filesystem;

// A value outside the four cases leaves the switch and throws, so no click lands on a guessed
// part.
QStyle::SubControl SubControlOf(SliderPart part) {
  switch (part) {
    case SliderPart::LeftArrow:
      return QStyle::SC_ScrollBarSubLine;
    case SliderPart::RightArrow:
      return QStyle::SC_ScrollBarAddLine;
    case SliderPart::TrackLeftOfThumb:
      return QStyle::SC_ScrollBarSubPage;
    case SliderPart::TrackRightOfThumb:
      return QStyle::SC_ScrollBarAddPage;
  }
  throw std::invalid_argument("no such scroll bar part");
}

Qt::Key QtKeyOf(Key key) {
  switch (key) {
    case Key::Left:
      return Qt::Key_Left;
    case Key::Right:
      return Qt::Key_Right;
    case Key::Home:
      return Qt::Key_Home;
    case Key::End:
      return Qt::Key_End;
    case Key::Tab:
      return Qt::Key_Tab;
    case Key::Return:
      return Qt::Key_Return;
    case Key::Enter:
      return Qt::Key_Enter;
    case Key::Space:
      return Qt::Key_Space;
  }
  throw std::invalid_argument("no such key");
}

// Open() makes the window, and the methods that reach through window_ or boxes_ need it to have
// run. PutRampFile and Baseline work before it.
class QtWindowDriver final : public WindowDriver {
 public:
  // The ramps are written before any window exists, so a window opened later finds the sample
  // baseline and not the identity. The throw comes after the file removal and the reset because
  // the destructor does not run for a half-built object.
  QtWindowDriver() {
    RemoveRampFile();
    server_.ResetToIdentity();
    if (server_.DrivingCrtcs().empty()) {
      throw std::runtime_error("no CRTC drives an output: run under tools/with-xorg.sh");
    }
    for (const unsigned long crtc : server_.DrivingCrtcs()) {
      server_.Write(crtc, qttest::SampleBaseline());
    }
  }
  // The closer goes first because it holds a pointer to the window. The ramps are reset last, once
  // no window is left that could write to them.
  ~QtWindowDriver() override {
    boxes_.reset();
    window_.reset();
    RemoveRampFile();
    server_.ResetToIdentity();
  }

  // Reads the live ramp, so the result is the baseline only while nothing has changed it. The
  // first CRTC can stand for the rest because the constructor wrote the same words to each.
  [[nodiscard]] GammaRamp Baseline() const override {
    return qttest::RampOf(server_.Read(server_.DrivingCrtcs().front()));
  }
  // No value leaves no file at all, while an empty string makes an empty file. The temporary
  // stream closes at the end of its statement, so the file is complete when the method returns.
  void PutRampFile(const std::optional<std::string>& bytes) override {
    RemoveRampFile();
    if (bytes) {
      std::ofstream(qttest::RampFileBesideTest(), std::ios::binary) << *bytes;
    }
  }
  void PutRampFileDirectory() override {
    RemoveRampFile();
    fs::create_directory(qttest::RampFileBesideTest());
  }
  void Open() override {
    window_ = std::make_unique<qttest::Window>();
    boxes_ = std::make_unique<qttest::BoxCloser>(&window_->View());
  }

  void ClickSlider(int slider, SliderPart part) override {
    QScrollBar* bar = Bar(slider);
    window_->Click(bar, qttest::SubControlCentre(bar, SubControlOf(part)));
  }
  void PressKey(Key key) override { QTest::keyClick(window_->View().windowHandle(), QtKeyOf(key)); }
  // Records one frame after each move, with the button still down, so the frames show what happens
  // during the drag; the release adds none.
  std::vector<DragFrame> DragThumb(int slider, int steps, const GammaRamp& held) override {
    QScrollBar* bar = Bar(slider);
    // The thumb's travel in pixels, as the scroll bar maps mouse positions to values.
    const QRect groove = qttest::SubControlRect(bar, QStyle::SC_ScrollBarGroove);
    const QRect thumb = qttest::SubControlRect(bar, QStyle::SC_ScrollBarSlider);
    const int span = groove.width() - thumb.width();
    // Both ends are pixel offsets within span. With a range of 0 to 100, a span of 200, value 50
    // and 10 steps, from is 100 and to is 120, so the four moves put the mouse 5, 10, 15 and 20
    // pixels from the start.
    const int from =
        QStyle::sliderPositionFromValue(bar->minimum(), bar->maximum(), bar->value(), span);
    const int to =
        QStyle::sliderPositionFromValue(bar->minimum(), bar->maximum(), bar->value() + steps, span);
    const QPoint start = thumb.center();
    // Taken before the press, so the frames also count writes that the press causes, but none from
    // earlier.
    const int writes = window_->RampWrites();
    std::vector<DragFrame> frames;
    window_->Press(bar, start);
    constexpr int kMoves = 4;
    for (int move = 1; move <= kMoves; ++move) {
      // Multiplying before dividing brings the last move exactly onto the target: a distance of 10
      // gives 2, 5, 7 and 10.
      window_->Move(bar, start + QPoint((to - from) * move / kMoves, 0));
      frames.push_back({bar->sliderPosition(), bar->value(), LabelText(slider),
                        DisplayDifference(held), window_->RampWrites() - writes});
    }
    window_->Release(bar, start + QPoint(to - from, 0));
    return frames;
  }
  void ClickRestore() override { ClickCentre("Command1"); }
  void ClickHomePage() override { ClickCentre("Command2"); }
  void ClickSiteLink() override { window_->Click(Control("Label3"), QPoint(10, 10)); }
  void ClickBeyondSiteLink() override {
    QWidget* link = Control("Label3");
    // The picture's right edge in the link's own coordinates, taking link->x() as relative to
    // Picture1. With a width of 200 and x at 150, the link shows pixels 0 to 49 and the click goes
    // to 51.
    const int visibleRight = Control("Picture1")->width() - link->x();
    window_->Click(link, QPoint(visibleRight + 1, 10));
  }
  void Close() override { window_->View().close(); }

  [[nodiscard]] int SliderValue(int slider) const override { return Bar(slider)->value(); }
  [[nodiscard]] int ThumbPosition(int slider) const override {
    return Bar(slider)->sliderPosition();
  }
  [[nodiscard]] std::string LabelText(int slider) const override {
    return Label("Label1_" + std::to_string(slider))->text().toStdString();
  }
  [[nodiscard]] std::string Title() const override {
    return window_->View().windowTitle().toStdString();
  }
  // Gives an empty string when nothing has the focus, when it lies in another window, and when the
  // window itself has it, since a widget is not its own ancestor.
  [[nodiscard]] std::string FocusedControl() const override {
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr || !window_->View().isAncestorOf(focus)) {
      return {};
    }
    return focus->objectName().toStdString();
  }
  // An empty result means that each driving CRTC holds the ramp word for word. Having no such CRTC
  // is reported as a difference, so that it cannot pass for a match.
  [[nodiscard]] std::string DisplayDifference(const GammaRamp& ramp) const override {
    const std::vector<unsigned long> crtcs = server_.DrivingCrtcs();
    if (crtcs.empty()) {
      return "no CRTC drives an output";
    }
    const xtest::ServerWords expected = xtest::ToServerWords(ramp);
    std::string differences;
    for (const unsigned long crtc : crtcs) {
      const xtest::ServerWords held = server_.Read(crtc);
      // The count restarts for each CRTC, so a wholly different ramp on one cannot crowd out the
      // others.
      for (std::size_t w = 0, shown = 0; w < held.size() && shown < 4; ++w) {
        if (held[w] != expected[w]) {
          differences += "CRTC " + std::to_string(crtc) + " word " + std::to_string(w) + ": " +
                         std::to_string(held[w]) + " != " + std::to_string(expected[w]) + "; ";
          ++shown;
        }
      }
    }
    return differences;
  }
  [[nodiscard]] bool DisplayTakes(const GammaRamp& /*ramp*/) const override { return true; }
  [[nodiscard]] int RampWrites() const override { return window_->RampWrites(); }
  [[nodiscard]] std::vector<SeenBox> Boxes() const override {
    std::vector<SeenBox> boxes;
    for (const qttest::SeenBox& seen : boxes_->Seen()) {
      boxes.push_back({seen.title.toStdString(), seen.text.toStdString(),
                       seen.icon == QMessageBox::Warning, static_cast<int>(seen.buttons),
                       seen.ownedBy});
    }
    return boxes;
  }
  [[nodiscard]] std::vector<OpenedAddress> Opened() const override {
    std::vector<OpenedAddress> opened;
    for (const fake::OpenedAddress& address : window_->shell.Opened()) {
      opened.push_back(
          {address.address, address.owner == static_cast<NativeWindow>(window_->View().winId())});
    }
    return opened;
  }
  [[nodiscard]] int EndRequests() const override { return window_->process.EndProcessCalls(); }

 private:
  // findChild searches all descendants, so controls nested in containers are found too. Throwing
  // on a missing name lets callers use the pointer unchecked.
  [[nodiscard]] QWidget* Control(const std::string& name) const {
    auto* control = window_->View().findChild<QWidget*>(QString::fromStdString(name));
    if (control == nullptr) {
      throw std::runtime_error("the window has no control " + name);
    }
    return control;
  }
  [[nodiscard]] QScrollBar* Bar(int slider) const {
    auto* bar = qobject_cast<QScrollBar*>(Control("Slider3_" + std::to_string(slider)));
    if (bar == nullptr) {
      throw std::runtime_error("Slider3_" + std::to_string(slider) + " is no scroll bar");
    }
    return bar;
  }
  [[nodiscard]] QLabel* Label(const std::string& name) const {
    auto* label = qobject_cast<QLabel*>(Control(name));
    if (label == nullptr) {
      throw std::runtime_error(name + " is no label");
    }
    return label;
  }
  void ClickCentre(const std::string& name) {
    QWidget* control = Control(name);
    window_->Click(control, control->rect().center());
  }
  // remove_all is used because the path may hold a directory from PutRampFileDirectory, and a
  // missing path is no error to it. The error_code overload reports failures without a filesystem
  // exception, which matters because the destructor calls this.
  static void RemoveRampFile() {
    std::error_code ignored;
    fs::remove_all(qttest::RampFileBesideTest(), ignored);
  }

  xtest::ServerGamma server_;
  std::unique_ptr<qttest::Window> window_;
  std::unique_ptr<qttest::BoxCloser> boxes_;
};

}  // namespace

std::unique_ptr<WindowDriver> MakeWindowDriver() {
  return std::make_unique<QtWindowDriver>();
}

}  // namespace dca::behaviour
