#pragma once

#include <windows.h>

#include "app/Layout.hpp"
#include "ui/win/AdjusterWindow.hpp"

namespace dca::wintest {

/// The window of table entry `id` among `main`'s descendants, found by its dialog control id as
/// any other program would find it; null when there is none.
inline HWND ControlWindow(HWND main, layout::Id id) {
  struct Search {
    int controlId;
    HWND found;
  } search{win::ControlIdOf(id), nullptr};
  EnumChildWindows(
      main,
      [](HWND child, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        if (GetDlgCtrlID(child) != s->controlId) {
          return TRUE;
        }
        s->found = child;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace dca::wintest
