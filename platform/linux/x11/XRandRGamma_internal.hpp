#pragma once

// The RandR requests behind XRandRScreenGamma, shared by XRandRGamma.cpp and its tests, which
// check each request's refusal and drive a screen over CRTCs of their choosing. Not part of the
// library's interface.

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DisplayGamma.hpp"
#include "platform/Error.hpp"
#include "platform/Log.hpp"
#include "platform/linux/x11/XcbHandles.hpp"

namespace dca::x11 {

/// A connection to an X server whose RandR has CRTC gamma (1.2 or later), with what its requests
/// and their answers need.
struct RandRConnection {
  x11::Connection connection;
  xcb_window_t root = 0;        ///< the root window of the connection's screen
  std::uint8_t firstEvent = 0;  ///< RandR's first event code
  std::uint8_t firstError = 0;  ///< RandR's first error code, to name its errors
  bool current = false;  ///< RandR 1.3: a listing without probing the monitors, a primary output
};

/// Connects to the X display named `displayName` (DISPLAY when empty) and agrees on RandR 1.3 or
/// what the server has; NoDisplay, naming what failed, when the server gives no CRTC gamma.
[[nodiscard]] std::expected<RandRConnection, NoScreen> ConnectRandR(const std::string& displayName);

/// A refused request as the log says it: {"RRGetCrtcGamma", "BadRRCrtc"}; without an error from
/// the server, the connection broke.
[[nodiscard]] Error Refusal(std::string_view request, const xcb_generic_error_t* error,
                            const RandRConnection& randr);

/// Waits for the answer to a checked request without a reply of its own (once for every request
/// sent before it); the failure names `request`.
[[nodiscard]] std::expected<void, Error> CheckRequest(const RandRConnection& randr,
                                                      xcb_void_cookie_t cookie,
                                                      std::string_view request);

/// One CRTC to write to, the number of entries of its gamma table and the output it drives.
struct CrtcTarget {
  xcb_randr_crtc_t crtc = 0;
  std::uint16_t gammaSize = 0;
  /// The name of the output it drives (the primary one, or the first it lists when it drives
  /// several): the connector, "HDMI-1", "DUMMY0".
  std::string output;
  bool primary = false;
};

/// The screen's CRTCs that matter for gamma, as the server lists them now.
struct ScreenListing {
  /// Every CRTC that drives at least one output and has a gamma table: the primary output's
  /// first, then the server's order.
  std::vector<CrtcTarget> driving;
  /// The output whose name shows that the server is Xwayland, when asked and it is.
  std::string xwaylandOutput;
};

/// Whether a listing also finds out if the server is Xwayland.
enum class AskXwayland { No, Yes };

/// Lists the CRTCs of the connection's screen: every query asked at once, then one wait for the
/// answers, and one more for the names of the outputs they drive. The failure names the first
/// request refused.
[[nodiscard]] std::expected<ScreenListing, Error> ListScreen(const RandRConnection& randr,
                                                             AskXwayland ask);

/// Sends a checked RRSetCrtcGamma without waiting: `table` holds the red, green and blue entries
/// one after the other, a third each. CheckRequest collects the answer.
[[nodiscard]] xcb_void_cookie_t SendCrtcGamma(const RandRConnection& randr, xcb_randr_crtc_t crtc,
                                              std::span<const std::uint16_t> table);

/// A CRTC's gamma table as the server holds it.
[[nodiscard]] std::expected<x11::Reply<xcb_randr_get_crtc_gamma_reply_t>, Error> ReadCrtcGamma(
    const RandRConnection& randr, xcb_randr_crtc_t crtc);

/// A screen over `randr` that writes to `driving` as given, without listing the server's CRTCs
/// and without news: what the tests use to aim a request at a CRTC the server refuses.
[[nodiscard]] std::unique_ptr<ScreenGamma> ScreenOverCrtcs(Log& log, RandRConnection randr,
                                                           std::vector<CrtcTarget> driving);

}  // namespace dca::x11
