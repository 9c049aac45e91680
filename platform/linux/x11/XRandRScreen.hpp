#pragma once

// X11 headers define macros such as None and Bool: include this only in files that need Xlib,
// never together with the layout table or Qt headers.

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <xcb/randr.h>

#include <cstdlib>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/GammaRamp.hpp"
#include "platform/DisplayGamma.hpp"
#include "platform/linux/LinuxHandles.hpp"
#include "platform/linux/posix/WakeableWatch.hpp"
#include "platform/linux/x11/XRandRGamma.hpp"

namespace dca::xrandr {

using xlib::CrtcGammaPtr;
using xlib::CrtcInfoPtr;
using xlib::DisplayPtr;
using xlib::OutputInfoPtr;
using xlib::ScreenResourcesPtr;

using xcb::XcbReply;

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
  /// After SyncAndCheck: whether the request with sequence number `serial` failed.
  [[nodiscard]] bool FailedAt(unsigned long serial) const;

 private:
  static int Handle(Display* display, XErrorEvent* event);

  Display* display_;
  int (*previous_)(Display*, XErrorEvent*);
  ErrorTrap* outer_;
  bool failed_ = false;
  std::vector<unsigned long> failedSerials_;
};

/// One CRTC to write to and the number of entries of its gamma table.
struct CrtcTarget {
  RRCrtc crtc = 0;
  int gammaSize = 0;
};

/// The CRTCs of the screen that matter for gamma, as the server lists them now.
struct CrtcSet {
  /// Every CRTC that drives at least one output: the primary output's first, then the server's
  /// order.
  std::vector<CrtcTarget> driving;
};

/// Enumerates the CRTCs of the default screen's root window; nullopt on an X error. With
/// `xwayland`, also finds out, in the same wait for the server, whether it is Xwayland (see
/// IsXwayland), and sets it once known.
[[nodiscard]] std::optional<CrtcSet> ListCrtcs(Display* display, bool* xwayland = nullptr);

/// The screen's gamma over XRandR, one output per CRTC that drives a monitor (the CRTC's XID is
/// its id). Watched, its own connection's RandR events tell of monitors switched on or off and of
/// mode changes; Changes() turns readable when they arrive. Unwatched, it has no
/// descriptor.
class XRandRScreenGamma final : public ScreenGamma {
 public:
  XRandRScreenGamma(DisplayPtr display, CrtcSet crtcs, ChangeWatch watch = ChangeWatch::Watched);

  [[nodiscard]] std::vector<OutputId> Outputs() override;
  [[nodiscard]] std::optional<GammaRamp> Capture(OutputId output) override;
  [[nodiscard]] std::vector<bool> ApplyEach(std::span<const OutputRamp> ramps) override;
  [[nodiscard]] ChangeSource Changes() const override;
  [[nodiscard]] bool TakeChanges() override;

  [[nodiscard]] const CrtcSet& Crtcs() const { return crtcs_; }

 private:
  [[nodiscard]] const CrtcTarget* Find(OutputId output) const;
  [[nodiscard]] XRRCrtcGamma* BufferFor(int gammaSize);
  /// Events read while waiting for a reply never make the socket readable again: wake the
  /// watcher through the event descriptor instead.
  void WakeForQueuedEvents();

  DisplayPtr display_;
  CrtcSet crtcs_;
  int randrEventBase_ = 0;
  bool eventsSelected_ = false;
  std::vector<CrtcGammaPtr> buffers_;  // reused between writes, one per gamma size
  posix::WakeableWatch watch_;         // the X connection, woken by WakeForQueuedEvents
};

}  // namespace dca::xrandr
