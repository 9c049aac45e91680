#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/GammaRamp.hpp"

namespace dca::behaviour {

/// The parts of a horizontal scroll bar a click can hit.
enum class SliderPart { LeftArrow, RightArrow, TrackLeftOfThumb, TrackRightOfThumb };

/// Keys the scenarios press.
enum class Key { Left, Right, Home, End, Tab, Return, Enter, Space };

/// A message box as the driver found it on the screen (and closed with its button).
struct SeenBox {
  std::string title;
  std::string text;
  bool warningIcon = false;
  int buttons = 0;
  bool modalToWindow = false;  ///< owned by the window, which takes no input while it is open
};

/// An address handed to the shell.
struct OpenedAddress {
  std::string address;
  bool ownedByWindow = false;
};

/// What the window showed while a dragged thumb had not been released yet.
struct DragFrame {
  int thumb = 0;        ///< where the scroll bar draws the thumb
  int value = 0;        ///< the value the program reads from the slider
  std::string label;    ///< the channel label's text
  std::string display;  ///< how the display differs from the ramp it held before; empty: not
  int writes = 0;       ///< ramp writes since the drag began
};

/// One window on a real display server, driven with real input: the platform half of the shared
/// behaviour suite. Controls are named as the layout table names them, with the index of a group
/// after an underscore: "Command1", "Slider3_0".
class WindowDriver {
 public:
  WindowDriver() = default;
  WindowDriver(const WindowDriver&) = delete;
  WindowDriver& operator=(const WindowDriver&) = delete;
  virtual ~WindowDriver() = default;

  /// The ramp the display holds before the window opens, read back from it (not the identity).
  [[nodiscard]] virtual GammaRamp Baseline() const = 0;
  /// Puts a file `mc.ms` with `bytes` beside the program; nullopt removes it.
  virtual void PutRampFile(const std::optional<std::string>& bytes) = 0;
  /// Puts a directory named `mc.ms` beside the program.
  virtual void PutRampFileDirectory() = 0;
  /// Makes and shows the window and waits until it has the keyboard focus.
  virtual void Open() = 0;

  /// Clicks the left button once on `part` of slider `slider`.
  virtual void ClickSlider(int slider, SliderPart part) = 0;
  /// Presses and releases `key` on whatever control has the focus.
  virtual void PressKey(Key key) = 0;
  /// Drags the thumb of slider `slider` by `steps` values, recording what the window shows before
  /// the release; `held` is the ramp the display holds when the drag starts.
  [[nodiscard]] virtual std::vector<DragFrame> DragThumb(int slider, int steps,
                                                         const GammaRamp& held) = 0;
  /// Clicks the restore button, Command1.
  virtual void ClickRestore() = 0;
  /// Clicks the home page button, Command2.
  virtual void ClickHomePage() = 0;
  /// Clicks the visible part of the site link, Label3.
  virtual void ClickSiteLink() = 0;
  /// Clicks the part of the site link's box that the header panel hides.
  virtual void ClickBeyondSiteLink() = 0;
  /// Closes the window as its close box does.
  virtual void Close() = 0;

  /// The value the program reads from slider `slider`.
  [[nodiscard]] virtual int SliderValue(int slider) const = 0;
  /// Where the scroll bar draws the thumb of slider `slider`.
  [[nodiscard]] virtual int ThumbPosition(int slider) const = 0;
  /// The text of channel label `slider`.
  [[nodiscard]] virtual std::string LabelText(int slider) const = 0;
  [[nodiscard]] virtual std::string Title() const = 0;
  /// The name of the control with the keyboard focus; empty when none of the table has it.
  [[nodiscard]] virtual std::string FocusedControl() const = 0;
  /// How the display differs from `ramp`, as each of its monitors keeps the words; empty when it
  /// holds it. Fails loudly (a non-empty text) when there is no monitor to read.
  [[nodiscard]] virtual std::string DisplayDifference(const GammaRamp& ramp) const = 0;
  /// Whether this display takes `ramp` at all (some refuse ramps of certain shapes).
  [[nodiscard]] virtual bool DisplayTakes(const GammaRamp& ramp) const = 0;
  /// Ramp writes the program has made since the window opened.
  [[nodiscard]] virtual int RampWrites() const = 0;
  /// Every message box shown since the window opened, in order.
  [[nodiscard]] virtual std::vector<SeenBox> Boxes() const = 0;
  /// Every address handed to the shell since the window opened, in order.
  [[nodiscard]] virtual std::vector<OpenedAddress> Opened() const = 0;
  /// How often the program asked to end its process.
  [[nodiscard]] virtual int EndRequests() const = 0;
};

/// The driver of the window this test program is built for.
[[nodiscard]] std::unique_ptr<WindowDriver> MakeWindowDriver();

}  // namespace dca::behaviour
