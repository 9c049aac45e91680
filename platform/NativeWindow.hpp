#pragma once

#include <cstdint>

namespace dca {

/// A top-level window's native handle (HWND or X window id) as an opaque number; 0 for none.
using NativeWindow = std::uintptr_t;

}  // namespace dca
