/*
 * Keeps the range and value in its own fields and mirrors them to the native control. The setters
 * correct the fields first and then send them; scroll notifications arrive in OnReflected, which
 * turns them into a thumb move or a Commit. Only Commit calls onValueChanged, after the new value
 * is stored, so a handler can read it through Value().
 */
#include "ui/win/ScrollBar.hpp"

#include <algorithm>

namespace dca::win {

bool ScrollBar::Create(const ScrollBarCreateArgs& args) {
  if (!CreateChild(args.parent, L"SCROLLBAR", L"", kChildStyle | WS_TABSTOP | SBS_HORZ, args.rect,
                   args.id, {})) {
    return false;
  }
  // The fields start from what the new control reports and keep their defaults if the query fails.
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_RANGE | SIF_POS;
  if (GetScrollInfo(Handle(), SB_CTL, &info) != FALSE) {
    minimum_ = info.nMin;
    maximum_ = info.nMax;
    value_ = info.nPos;
  }
  return true;
}

void ScrollBar::SetMinimum(int minimum) {
  minimum_ = minimum;
  // A minimum above the maximum pulls the maximum up before the clamp, which needs ordered bounds:
  // from 0..100 with value 40, SetMinimum(120) gives 120..120 and value 120.
  maximum_ = std::max(maximum_, minimum_);
  value_ = std::clamp(value_, minimum_, maximum_);
  SendRange();
}

void ScrollBar::SetMaximum(int maximum) {
  maximum_ = maximum;
  minimum_ = std::min(minimum_, maximum_);
  value_ = std::clamp(value_, minimum_, maximum_);
  SendRange();
}

void ScrollBar::SetValue(int value) {
  value_ = std::clamp(value, minimum_, maximum_);
  ShowThumbAt(value_);
}

void ScrollBar::SendRange() const {
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_RANGE | SIF_POS;
  info.nMin = minimum_;
  info.nMax = maximum_;
  info.nPos = value_;
  SetScrollInfo(Handle(), SB_CTL, &info, TRUE);
}

void ScrollBar::ShowThumbAt(int position) const {
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_POS;
  info.nPos = position;
  SetScrollInfo(Handle(), SB_CTL, &info, TRUE);
}

void ScrollBar::Commit(int value) {
  const int clamped = std::clamp(value, minimum_, maximum_);
  // The thumb is placed even when the value stays the same, since a drag may have left it
  // elsewhere.
  ShowThumbAt(clamped);
  if (clamped == value_) {
    return;
  }
  value_ = clamped;
  if (onValueChanged) {
    onValueChanged();
  }
}

bool ScrollBar::OnReflected(UINT message, WPARAM wParam, LPARAM /*lParam*/, LRESULT& result) {
  if (message != WM_HSCROLL) {
    return false;
  }
  // Thumb positions travel in 16 bits; the value range here is far inside them.
  const int thumb = static_cast<short>(HIWORD(wParam));
  switch (LOWORD(wParam)) {
    case SB_LINELEFT:
    case SB_PAGELEFT:
      Commit(value_ - 1);
      break;
    case SB_LINERIGHT:
    case SB_PAGERIGHT:
      Commit(value_ + 1);
      break;
    case SB_LEFT:
      Commit(minimum_);
      break;
    case SB_RIGHT:
      Commit(maximum_);
      break;
    case SB_THUMBTRACK:
      ShowThumbAt(std::clamp(thumb, minimum_, maximum_));
      break;
    case SB_THUMBPOSITION:
      Commit(thumb);
      break;
    case SB_ENDSCROLL:
      // A drag that ended without a position puts the thumb back on the value.
      ShowThumbAt(value_);
      break;
    default:
      break;
  }
  result = 0;
  return true;
}

}  // namespace dca::win
