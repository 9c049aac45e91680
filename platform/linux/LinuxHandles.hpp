#pragma once

// X11 headers define macros such as None and Bool: include this only in files that need Xlib,
// never together with the layout table or Qt headers.

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstdlib>
#include <memory>

#include "platform/UniqueHandle.hpp"
#include "platform/linux/posix/FileDescriptor.hpp"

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

namespace dca::xcb {

/// A reply from XCB, which the caller frees with free().
template <class Reply>
using XcbReply = std::unique_ptr<Reply, FreeWith<&::free>>;

}  // namespace dca::xcb
