#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

#include "platform/UniqueHandle.hpp"

namespace dca::x11 {

/// A connection to an X server. xcb_connect hands one out even when it fails (in an error state),
/// and that one is closed all the same.
using Connection = UniqueHandle<xcb_connection_t*, &xcb_disconnect>;

/// A reply, an error or an event from XCB, which the caller frees with free().
template <class T>
using Reply = std::unique_ptr<T, FreeWith<&::free>>;
/// Named apart from dca::Error, the seam's account of a failure, which one of these becomes.
using XcbError = Reply<xcb_generic_error_t>;
using Event = Reply<xcb_generic_event_t>;

}  // namespace dca::x11
