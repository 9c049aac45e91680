/*
 * Writes a log line for each override first and then reads or changes the slider, label or title
 * held in memory. Because of that order, a call with an index the arrays reject still leaves its
 * line in the log before at() throws.
 */
#include "tests/support/fakes/FakeAdjusterView.hpp"

#include <string>

namespace dca::fake {
namespace {

std::string Entry(std::string_view call, ChannelIndex index, std::string_view rest) {
  std::string entry = "View.";
  entry += call;
  entry += ' ';
  entry += std::to_string(index);
  if (!rest.empty()) {
    entry += ' ';
    entry += rest;
  }
  return entry;
}

}  // namespace

void FakeAdjusterView::SetSliderMinimum(ChannelIndex index, int minimum) {
  log_.Record(Entry("SetSliderMinimum", index, std::to_string(minimum)));
  SliderAt(index).minimum = minimum;
}

void FakeAdjusterView::SetSliderMaximum(ChannelIndex index, int maximum) {
  log_.Record(Entry("SetSliderMaximum", index, std::to_string(maximum)));
  SliderAt(index).maximum = maximum;
}

void FakeAdjusterView::SetSliderValue(ChannelIndex index, int value) {
  log_.Record(Entry("SetSliderValue", index, std::to_string(value)));
  Slider& slider = SliderAt(index);
  // An equal value leaves only the SetSliderValue line. Going from 0 to 40 stores 40, counts one
  // notification and then calls the handler, so a handler that reads the slider sees 40, and one
  // that sets 40 again returns here instead of recursing.
  if (slider.value == value) {
    return;
  }
  slider.value = value;
  ++notifications_;
  log_.Record(Entry("ValueChanged", index, ""));
  if (handler_) {
    handler_(index);
  }
}

int FakeAdjusterView::SliderValue(ChannelIndex index) const {
  log_.Record(Entry("SliderValue", index, ""));
  return SliderAt(index).value;
}

void FakeAdjusterView::SetChannelLabelText(ChannelIndex index, std::string_view text) {
  log_.Record(Entry("SetChannelLabelText", index, text));
  labels_.at(static_cast<std::size_t>(index)) = std::string(text);
}

void FakeAdjusterView::SetWindowTitle(std::string_view title) {
  log_.Record("View.SetWindowTitle " + std::string(title));
  title_ = std::string(title);
}

NativeWindow FakeAdjusterView::Handle() const {
  log_.Record("View.Handle");
  return handle_;
}

}  // namespace dca::fake
