#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "app/AdjusterView.hpp"
#include "tests/support/fakes/EventLog.hpp"

namespace dca::fake {

/// The window as data, following the slider notification rule of AdjusterView exactly:
/// SetSliderValue with a different value stores it and calls the handler synchronously before
/// returning; the same value calls nothing; minimum and maximum never notify. Sliders start at 0
/// with the range 0..100, as a toolkit's scroll bar does before the load handling.
/// Every call is logged, queries included:
/// "View.SetSliderMinimum <i> <v>", "View.SetSliderMaximum <i> <v>", "View.SetSliderValue <i> <v>",
/// "View.ValueChanged <i>" (the notification, before the handler runs), "View.SliderValue <i>",
/// "View.SetChannelLabelText <i> <text>", "View.SetWindowTitle <title>", "View.Handle".
/// An index outside 0..2 throws std::out_of_range.
class FakeAdjusterView final : public AdjusterView {
 public:
  static constexpr NativeWindow kDefaultHandle = 0x5EED;

  explicit FakeAdjusterView(EventLog& log, NativeWindow handle = kDefaultHandle,
                            std::string title = {})
      : log_(log), handle_(handle), title_(std::move(title)) {}

  /// What a value change notifies; a front-end connects it to OnSliderChanged.
  void SetSliderChangedHandler(std::function<void(ChannelIndex)> handler) {
    handler_ = std::move(handler);
  }

  [[nodiscard]] int SliderMinimum(ChannelIndex index) const { return SliderAt(index).minimum; }
  [[nodiscard]] int SliderMaximum(ChannelIndex index) const { return SliderAt(index).maximum; }
  [[nodiscard]] const std::string& ChannelLabel(ChannelIndex index) const {
    return labels_.at(static_cast<std::size_t>(index));
  }
  [[nodiscard]] const std::string& Title() const { return title_; }
  /// Notifications raised so far.
  [[nodiscard]] int Notifications() const { return notifications_; }

  void SetSliderMinimum(ChannelIndex index, int minimum) override;
  void SetSliderMaximum(ChannelIndex index, int maximum) override;
  void SetSliderValue(ChannelIndex index, int value) override;
  [[nodiscard]] int SliderValue(ChannelIndex index) const override;
  void SetChannelLabelText(ChannelIndex index, std::string_view text) override;
  void SetWindowTitle(std::string_view title) override;
  [[nodiscard]] NativeWindow Handle() const override;

 private:
  struct Slider {
    int minimum = 0;
    int maximum = 100;
    int value = 0;
  };

  [[nodiscard]] Slider& SliderAt(ChannelIndex index) {
    return sliders_.at(static_cast<std::size_t>(index));
  }
  [[nodiscard]] const Slider& SliderAt(ChannelIndex index) const {
    return sliders_.at(static_cast<std::size_t>(index));
  }

  EventLog& log_;
  NativeWindow handle_;
  std::string title_;
  std::function<void(ChannelIndex)> handler_;
  std::array<Slider, 3> sliders_{};
  std::array<std::string, 3> labels_{};
  int notifications_ = 0;
};

}  // namespace dca::fake
