#pragma once

// X11 headers define macros such as None and Bool: include this only in files that need Xlib,
// never together with the layout table or Qt headers.

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/GammaRamp.hpp"
#include "platform/DisplayGamma.hpp"

namespace dca::xrandr {

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
struct ScreenResourcesFree {
  void operator()(XRRScreenResources* resources) const { XRRFreeScreenResources(resources); }
};
struct CrtcGammaFree {
  void operator()(XRRCrtcGamma* gamma) const { XRRFreeGamma(gamma); }
};
struct OutputInfoFree {
  void operator()(XRROutputInfo* info) const { XRRFreeOutputInfo(info); }
};
struct CrtcInfoFree {
  void operator()(XRRCrtcInfo* info) const { XRRFreeCrtcInfo(info); }
};

using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;
using ScreenResourcesPtr = std::unique_ptr<XRRScreenResources, ScreenResourcesFree>;
using CrtcGammaPtr = std::unique_ptr<XRRCrtcGamma, CrtcGammaFree>;
using OutputInfoPtr = std::unique_ptr<XRROutputInfo, OutputInfoFree>;
using CrtcInfoPtr = std::unique_ptr<XRRCrtcInfo, CrtcInfoFree>;

/// Collects the X protocol errors of one display while it is alive; errors of other displays go
/// to the handler that was installed before. Traps nest (innermost first); UI thread only.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display);
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;
  ~ErrorTrap();

  /// Waits for every request sent so far to be answered; true when none of them failed.
  [[nodiscard]] bool SyncAndCheck();

 private:
  static int Handle(Display* display, XErrorEvent* event);

  Display* display_;
  int (*previous_)(Display*, XErrorEvent*);
  ErrorTrap* outer_;
  bool failed_ = false;
};

/// One CRTC to write to and the number of entries of its gamma table.
struct CrtcTarget {
  RRCrtc crtc = 0;
  int gammaSize = 0;
};

/// The CRTCs of the screen that matter for gamma, as the server lists them now.
struct CrtcSet {
  std::vector<CrtcTarget> driving;    ///< every CRTC that drives at least one output
  std::optional<CrtcTarget> capture;  ///< the primary output's CRTC, else the first driving one
};

/// Enumerates the CRTCs of the default screen's root window; nullopt on an X error.
[[nodiscard]] std::optional<CrtcSet> ListCrtcs(Display* display);

/// The server's table of `gammaSize` entries for a 256-level channel: words copied bit for bit
/// at size 256, linearly resampled otherwise.
void ChannelToServer(std::span<const std::int16_t, kInputLevels> channel, unsigned short* out,
                     int gammaSize);
/// The inverse: a server table of `gammaSize` entries as 256 words.
void ServerToChannel(const unsigned short* in, int gammaSize,
                     std::span<std::int16_t, kInputLevels> channel);

/// The screen's gamma over XRandR: reads from the capture CRTC, writes to every driving CRTC.
/// Monitors switched on or off during the run are picked up at the next call.
class XRandRScreenGamma final : public ScreenGamma {
 public:
  XRandRScreenGamma(DisplayPtr display, CrtcSet crtcs);

  [[nodiscard]] bool Capture(GammaRamp& ramp) override;
  [[nodiscard]] bool Apply(const GammaRamp& ramp) override;

  [[nodiscard]] const CrtcSet& Crtcs() const { return crtcs_; }

 private:
  void RefreshAfterScreenChanges();
  [[nodiscard]] XRRCrtcGamma* BufferFor(int gammaSize);

  DisplayPtr display_;
  CrtcSet crtcs_;
  int randrEventBase_ = 0;
  std::vector<CrtcGammaPtr> buffers_;  // reused between writes, one per gamma size
};

}  // namespace dca::xrandr
