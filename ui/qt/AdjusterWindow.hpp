#pragma once

#include <QWidget>
#include <array>
#include <string_view>

#include "app/AdjusterController.hpp"
#include "app/AdjusterView.hpp"
#include "app/Layout.hpp"

class QLabel;
class QProxyStyle;
class QPushButton;
class QScrollBar;
class QSocketNotifier;

namespace dca::qt {

/// The adjuster window in Qt Widgets, built from the layout table. Its six handled events go to
/// the controller it owns; the load handling has run when the constructor returns.
class AdjusterWindow final : public QWidget, public AdjusterView {
 public:
  explicit AdjusterWindow(AdjusterServices services, QWidget* parent = nullptr);
  ~AdjusterWindow() override;

  void SetSliderMinimum(ChannelIndex index, int minimum) override;
  void SetSliderMaximum(ChannelIndex index, int maximum) override;
  void SetSliderValue(ChannelIndex index, int value) override;
  [[nodiscard]] int SliderValue(ChannelIndex index) const override;
  void SetChannelLabelText(ChannelIndex index, std::string_view text) override;
  void SetWindowTitle(std::string_view title) override;
  [[nodiscard]] NativeWindow Handle() const override;

  /// The widget built for a table entry.
  [[nodiscard]] QWidget* Control(layout::Id id) const;
  [[nodiscard]] AdjusterController& Controller() { return controller_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  /// Every table entry's widget, in the table's creation order.
  void BuildControls();
  /// The widget of one table entry, of the kind the entry names.
  [[nodiscard]] QWidget* Build(const layout::Control& control, QWidget* parent);
  [[nodiscard]] QLabel* BuildLabel(const layout::Control& control, QWidget* parent);
  [[nodiscard]] QScrollBar* BuildSlider(const layout::Control& control, QWidget* parent);
  [[nodiscard]] QPushButton* BuildButton(const layout::Control& control, QWidget* parent);
  /// The table's tab order, with the focus on its first control.
  void OrderTabs();
  /// Hands the display's news to the controller while the window is open.
  void WatchChanges();
  /// Slider or channel label `index`; throws std::out_of_range past 0..2.
  [[nodiscard]] QScrollBar* ChannelSlider(ChannelIndex index) const;
  [[nodiscard]] QLabel* ChannelLabel(ChannelIndex index) const;

  QProxyStyle* sliderStyle_;  // a child of the window, deleted after the scroll bars
  std::array<QWidget*, layout::kControlCount> controls_{};
  std::array<QScrollBar*, kChannels> channelSliders_{};
  std::array<QLabel*, kChannels> channelLabels_{};
  AdjusterController controller_;
  QSocketNotifier* changeWatch_ = nullptr;  // deleted before the controller closes what it watches
};

}  // namespace dca::qt
