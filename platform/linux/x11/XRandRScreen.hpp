#pragma once

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/GammaRamp.hpp"
#include "platform/DisplayGamma.hpp"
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

/// What a refused request says for the logs: "RRGetCrtcGamma: BadRRCrtc"; without an error, the
/// connection broke.
[[nodiscard]] std::string RequestFailure(std::string_view request, const xcb_generic_error_t* error,
                                         const RandRConnection& randr);

/// Waits for the answer to a checked request without a reply of its own (once for every request
/// sent before it); the failure names `request`.
[[nodiscard]] std::expected<void, std::string> CheckRequest(const RandRConnection& randr,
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
[[nodiscard]] std::expected<ScreenListing, std::string> ListScreen(const RandRConnection& randr,
                                                                   AskXwayland ask);

/// Sends a checked RRSetCrtcGamma without waiting: `table` holds the red, green and blue entries
/// one after the other, a third each. CheckRequest collects the answer.
[[nodiscard]] xcb_void_cookie_t SendCrtcGamma(const RandRConnection& randr, xcb_randr_crtc_t crtc,
                                              std::span<const std::uint16_t> table);

/// A CRTC's gamma table as the server holds it.
[[nodiscard]] std::expected<x11::Reply<xcb_randr_get_crtc_gamma_reply_t>, std::string>
ReadCrtcGamma(const RandRConnection& randr, xcb_randr_crtc_t crtc);

/// A second connection to the display that only hears RandR's change events. The connection of
/// the requests cannot carry them: while waiting for a reply XCB reads whatever news came with
/// it, and news read that way never makes the descriptor readable.
[[nodiscard]] std::expected<RandRConnection, std::string> ListenForChanges(
    const std::string& displayName);

/// The screen's gamma over RandR, one output per CRTC that drives a monitor. An output's id
/// stands for its output's name for as long as the screen is open: a monitor switched off and on
/// again keeps it, also when the server gives it another CRTC. With a change listener, its RandR
/// events tell of monitors switched on or off and of mode changes; Changes() turns readable when
/// they arrive. Without one, it tells of none.
class XRandRScreenGamma final : public ScreenGamma {
 public:
  XRandRScreenGamma(RandRConnection randr, std::vector<CrtcTarget> driving,
                    std::optional<RandRConnection> changes);

  [[nodiscard]] std::vector<OutputId> Outputs() override;
  [[nodiscard]] std::optional<GammaRamp> Capture(OutputId output) override;
  [[nodiscard]] std::vector<bool> ApplyEach(std::span<const OutputRamp> ramps) override;
  /// The outputs' names, the primary output and the CRTCs' gamma sizes.
  [[nodiscard]] std::vector<OutputInfo> Listing() override;
  [[nodiscard]] ChangeSource Changes() const override;
  [[nodiscard]] bool TakeChanges() override;

 private:
  [[nodiscard]] const CrtcTarget* Find(OutputId output) const;
  [[nodiscard]] OutputId IdOf(const std::string& name);
  void Take(std::vector<CrtcTarget> driving);

  RandRConnection randr_;
  std::vector<CrtcTarget> driving_;
  std::vector<OutputId> ids_;       // one for each of driving_
  std::vector<std::string> names_;  // index + 1 is the name's id for the run
  std::optional<RandRConnection> changes_;
  std::vector<std::uint16_t> table_;  // reused between writes: XCB has sent it when it returns
};

}  // namespace dca::x11
