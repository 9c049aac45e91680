#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

#include "platform/UniqueHandle.hpp"

namespace dca::win {

/// A process, thread or other kernel handle, closed with CloseHandle.
using KernelHandle = UniqueHandle<HANDLE, &CloseHandle>;
/// A search of a directory from FindFirstFile, ended with FindClose.
using FindHandle = UniqueHandle<HANDLE, &FindClose>;
/// Memory the system handed out with LocalAlloc (CommandLineToArgvW), freed with LocalFree.
template <class T>
using LocalMemory = std::unique_ptr<T, FreeWith<&LocalFree>>;

/// GDI objects (fonts, brushes, bitmaps), deleted with DeleteObject.
using FontHandle = UniqueHandle<HFONT, &DeleteObject>;
using BrushHandle = UniqueHandle<HBRUSH, &DeleteObject>;
using BitmapHandle = UniqueHandle<HBITMAP, &DeleteObject>;
/// A device context of our own (CreateCompatibleDC, CreateDCW), deleted with DeleteDC.
using DeviceContext = UniqueHandle<HDC, &DeleteDC>;

/// Gives a window's device context back to that window with ReleaseDC.
struct ReleaseWindowDC {
  HWND window = nullptr;
  void operator()(HDC dc) const { ReleaseDC(window, dc); }
};
/// A window's device context from GetDC.
using WindowDC = std::unique_ptr<std::remove_pointer_t<HDC>, ReleaseWindowDC>;

/// GetDC of `window`; holds nothing when GetDC fails.
[[nodiscard]] inline WindowDC WindowDCOf(HWND window) {
  return WindowDC(GetDC(window), ReleaseWindowDC{window});
}

/// Selects an object into a device context for one scope and puts the previous one back.
class ScopedSelect {
 public:
  ScopedSelect(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
  ScopedSelect(const ScopedSelect&) = delete;
  ScopedSelect& operator=(const ScopedSelect&) = delete;
  ~ScopedSelect() { SelectObject(dc_, previous_); }

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

}  // namespace dca::win
