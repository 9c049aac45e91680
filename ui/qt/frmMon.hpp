#pragma once

#include <QWidget>
#include <array>
#include <string_view>

#include "app/AdjusterController.hpp"
#include "app/AdjusterView.hpp"
#include "app/Layout.hpp"

class QLabel;
class QProxyStyle;
class QScrollBar;
class QSocketNotifier;

namespace dca::qt {

/// The adjuster window in Qt Widgets, built from the layout table. Its six handled events go to
/// the controller it owns; the load handling has run when the constructor returns.
class frmMon final : public QWidget, public AdjusterView {
 public:
  explicit frmMon(AdjusterServices services, QWidget* parent = nullptr);
  ~frmMon() override;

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
  [[nodiscard]] QWidget* Build(const layout::Control& control, QWidget* parent);
  [[nodiscard]] QScrollBar* Slider(ChannelIndex index) const;
  [[nodiscard]] QLabel* ChannelLabel(ChannelIndex index) const;

  QProxyStyle* sliderStyle_;  // a child of the window, deleted after the scroll bars
  std::array<QWidget*, std::tuple_size_v<decltype(layout::kControls)>> controls_{};
  AdjusterController controller_;
  QSocketNotifier* changeWatch_ = nullptr;  // deleted before the controller closes what it watches
};

}  // namespace dca::qt
