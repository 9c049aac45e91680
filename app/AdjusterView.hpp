#pragma once

#include <string_view>

#include "core/GammaRamp.hpp"
#include "platform/NativeWindow.hpp"

namespace dca {

/// The window as the controller drives it: three sliders and three channel labels, indexed
/// 0 red, 1 green, 2 blue, plus the window's title and handle.
///
/// Slider notification rule, the same for every front-end:
/// - the user's completed moves raise one value-changed notification each: an arrow click, a
///   track click (which moves by 1), a key step while the slider has the focus, and the release
///   of a dragged thumb; no notification while the thumb is being dragged;
/// - SetSliderValue with a value different from the current one runs the controller's
///   OnSliderChanged to its end before it returns; the same value raises nothing;
/// - SetSliderMinimum / SetSliderMaximum never raise a notification on their own.
class AdjusterView {
 public:
  AdjusterView() = default;
  AdjusterView(const AdjusterView&) = delete;
  AdjusterView& operator=(const AdjusterView&) = delete;
  virtual ~AdjusterView() = default;

  /// Sets the lowest value of slider `index`.
  virtual void SetSliderMinimum(ChannelIndex index, int minimum) = 0;
  /// Sets the highest value of slider `index`.
  virtual void SetSliderMaximum(ChannelIndex index, int maximum) = 0;
  /// Sets the value of slider `index`, notifying as the rule above says.
  virtual void SetSliderValue(ChannelIndex index, int value) = 0;
  /// The current value of slider `index`.
  [[nodiscard]] virtual int SliderValue(ChannelIndex index) const = 0;
  /// Sets the text of channel label `index` (UTF-8).
  virtual void SetChannelLabelText(ChannelIndex index, std::string_view text) = 0;
  /// Sets the window's title (UTF-8).
  virtual void SetWindowTitle(std::string_view title) = 0;
  /// The window's native handle, owner of boxes and shell notices.
  [[nodiscard]] virtual NativeWindow Handle() const = 0;
};

}  // namespace dca
