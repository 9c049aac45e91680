#pragma once

// The tests' own view of the X server goes through Xlib and libXrandr, apart from the program's
// XCB code. X11 headers define macros such as None and Bool: include this after other headers.

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <memory>

#include "platform/UniqueHandle.hpp"

namespace dca::xlib {

/// A connection to an X server, closed with XCloseDisplay.
using DisplayPtr = UniqueHandle<Display*, &XCloseDisplay>;
/// What Xlib hands out to be released with XFree (window lists, property data).
template <class T>
using XMemory = std::unique_ptr<T, FreeWith<&XFree>>;

using ScreenResourcesPtr = UniqueHandle<XRRScreenResources*, &XRRFreeScreenResources>;
using CrtcGammaPtr = UniqueHandle<XRRCrtcGamma*, &XRRFreeGamma>;
using OutputInfoPtr = UniqueHandle<XRROutputInfo*, &XRRFreeOutputInfo>;
using CrtcInfoPtr = UniqueHandle<XRRCrtcInfo*, &XRRFreeCrtcInfo>;

}  // namespace dca::xlib
