/*
 * Reads and writes the gamma tables of an X screen's CRTCs, converting between the program's
 * signed words and tables of whatever size the server uses. OpenScreen checks the display, lists
 * its CRTCs and moves both into an XRandRScreenGamma, whose Capture and Apply first look for
 * change events and list again when there are some. Xlib has one error handler for the whole
 * process, so the ErrorTraps form a chain through activeTrap and must end in the reverse order of
 * their start.
 */
#include "platform/linux/XRandRGamma.hpp"

#include "platform/linux/XRandRScreen.hpp"
#include "platform/linux/XwaylandDetect.hpp"

#include <algorithm>
#include <bit>
#include <utility>

namespace dca::xrandr {
namespace {

// The innermost living trap, from which outer_ leads to the others. Xlib passes its error handler
// no user data, so Handle can find the traps only through a global.
ErrorTrap* activeTrap = nullptr;

// Linear interpolation of `values` (count entries) at position num / den, den > 0.
unsigned short Interpolate(const auto& values, int count, long num, long den) {
  const long index = num / den;
  const long frac = num % den;
  // At the last position index is already count - 1, so the next entry is clamped to stay inside;
  // frac is 0 there and high has no weight.
  const long next = std::min<long>(index + 1, count - 1);
  const long low = values(static_cast<int>(index));
  const long high = values(static_cast<int>(next));
  // Adding den / 2 rounds to the nearest value: between 0 and 257 at 255 / 1023 this is (257 * 255
  // + 511) / 1023 = 64.
  return static_cast<unsigned short>((low * (den - frac) + high * frac + den / 2) / den);
}

}  // namespace

ErrorTrap::ErrorTrap(Display* display)
    : display_(display),
      previous_(XSetErrorHandler(&ErrorTrap::Handle)),
      outer_(std::exchange(activeTrap, this)) {}

// Does not wait for the server, so an error that arrives later goes to the handler restored here;
// call SyncAndCheck first to learn of it.
ErrorTrap::~ErrorTrap() {
  XSetErrorHandler(previous_);
  activeTrap = outer_;
}

bool ErrorTrap::SyncAndCheck() {
  // False keeps the queued events; True would throw away the change notices that
  // RefreshAfterScreenChanges looks for.
  XSync(display_, False);
  return !failed_;
}

int ErrorTrap::Handle(Display* display, XErrorEvent* event) {
  // Only the innermost trap of the display is marked, so an outer trap on the same display does
  // not learn of the error.
  for (ErrorTrap* trap = activeTrap; trap != nullptr; trap = trap->outer_) {
    if (trap->display_ == display) {
      trap->failed_ = true;
      return 0;
    }
  }
  // Not ours: whoever handled X errors before the outermost trap decides.
  ErrorTrap* outermost = activeTrap;
  // An inner trap's previous_ is Handle itself, and calling that would recurse without end; only
  // the outermost trap holds the foreign handler.
  while (outermost != nullptr && outermost->outer_ != nullptr) {
    outermost = outermost->outer_;
  }
  if (outermost != nullptr && outermost->previous_ != nullptr) {
    return outermost->previous_(display, event);
  }
  return 0;
}

std::optional<CrtcSet> ListCrtcs(Display* display) {
  ErrorTrap trap(display);
  const Window root = DefaultRootWindow(display);
  int major = 0;
  int minor = 0;
  // CRTCs and their gamma came with RandR 1.2; the "current" query and the primary output came
  // with 1.3.
  if (XRRQueryVersion(display, &major, &minor) == 0 || major < 1 || (major == 1 && minor < 2)) {
    return std::nullopt;
  }
  // The "current" query does not make the server probe the outputs again (slow on real monitors).
  const bool haveCurrent = major > 1 || minor >= 3;
  const ScreenResourcesPtr resources(haveCurrent ? XRRGetScreenResourcesCurrent(display, root)
                                                 : XRRGetScreenResources(display, root));
  if (resources == nullptr) {
    return std::nullopt;
  }
  RRCrtc primaryCrtc = None;
  const RROutput primary = haveCurrent ? XRRGetOutputPrimary(display, root) : None;
  if (primary != None) {
    const OutputInfoPtr info(XRRGetOutputInfo(display, resources.get(), primary));
    if (info != nullptr) {
      primaryCrtc = info->crtc;
    }
  }
  CrtcSet set;
  for (int i = 0; i < resources->ncrtc; ++i) {
    const RRCrtc crtc = resources->crtcs[i];
    const CrtcInfoPtr info(XRRGetCrtcInfo(display, resources.get(), crtc));
    // A CRTC without outputs shows nothing. A null caused by an X error is skipped here too, but
    // the trap then fails the whole listing below.
    if (info == nullptr || info->noutput == 0) {
      continue;
    }
    const int size = XRRGetCrtcGammaSize(display, crtc);
    if (size <= 0) {
      continue;
    }
    set.driving.push_back({crtc, size});
    // The primary output's CRTC wins; without one the first driving CRTC is used.
    if (!set.capture || crtc == primaryCrtc) {
      set.capture = set.driving.back();
    }
  }
  // A monitor that goes away during the listing may fail a request; the caller then gets nullopt
  // and not a partial set.
  if (!trap.SyncAndCheck()) {
    return std::nullopt;
  }
  return set;
}

void ChannelToServer(std::span<const std::int16_t, kInputLevels> channel, unsigned short* out,
                     int gammaSize) {
  if (gammaSize == kInputLevels) {
    std::transform(channel.begin(), channel.end(), out,
                   [](std::int16_t w) { return std::bit_cast<unsigned short>(w); });
    return;
  }
  // The words hold unsigned levels in signed storage, -1 being 65535. They must be reinterpreted
  // before interpolating, or the step from 32767 to 32768 would look like a fall to -32768.
  const auto level = [&](int i) {
    return std::bit_cast<unsigned short>(channel[static_cast<std::size_t>(i)]);
  };
  // One entry would make the divisor gammaSize - 1 zero below.
  if (gammaSize == 1) {
    out[0] = level(0);
    return;
  }
  for (int j = 0; j < gammaSize; ++j) {
    // Both ends meet exactly: for 1024 entries, j = 0 reads level 0 and j = 1023 reads level 255,
    // while j = 1 lies 255 / 1023 of the way from level 0 to level 1.
    out[j] = Interpolate(level, kInputLevels, long{j} * (kInputLevels - 1), gammaSize - 1);
  }
}

void ServerToChannel(const unsigned short* in, int gammaSize,
                     std::span<std::int16_t, kInputLevels> channel) {
  if (gammaSize == kInputLevels) {
    std::transform(in, in + kInputLevels, channel.begin(),
                   [](unsigned short w) { return std::bit_cast<std::int16_t>(w); });
    return;
  }
  const auto level = [&](int j) { return in[j]; };
  for (int i = 0; i < kInputLevels; ++i) {
    // For 1024 entries, i = 1 is position 1023 / 255, which is entry 4 plus 3 / 255 of the way to
    // entry 5.
    const unsigned short v =
        gammaSize == 1 ? in[0]
                       : Interpolate(level, gammaSize, long{i} * (gammaSize - 1), kInputLevels - 1);
    channel[static_cast<std::size_t>(i)] = std::bit_cast<std::int16_t>(v);
  }
}

XRandRScreenGamma::XRandRScreenGamma(DisplayPtr display, CrtcSet crtcs)
    : display_(std::move(display)), crtcs_(std::move(crtcs)) {
  int errorBase = 0;
  if (XRRQueryExtension(display_.get(), &randrEventBase_, &errorBase) != 0) {
    ErrorTrap trap(display_.get());
    XRRSelectInput(display_.get(), DefaultRootWindow(display_.get()),
                   RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
    static_cast<void>(trap.SyncAndCheck());  // without the events, monitors are fixed at start
  }
}

void XRandRScreenGamma::RefreshAfterScreenChanges() {
  bool changed = false;
  // No round trip: the server sends its change events before it answers the client that made the
  // change, so XPending, which reads what has arrived, already sees every change made before this
  // call, and the slider path keeps one round trip per write.
  while (XPending(display_.get()) > 0) {
    // Takes every event off the queue, which is harmless on a connection that nobody else reads,
    // and many notices lead to a single new listing.
    XEvent event;
    XNextEvent(display_.get(), &event);
    // CRTC and output changes both arrive as RRNotify, so two event types cover the three masks
    // selected in the constructor.
    if (event.type == randrEventBase_ + RRScreenChangeNotify ||
        event.type == randrEventBase_ + RRNotify) {
      changed = true;
    }
  }
  if (changed) {
    // When the listing fails, the previous set stays in use.
    if (std::optional<CrtcSet> now = ListCrtcs(display_.get())) {
      crtcs_ = std::move(*now);
    }
  }
}

XRRCrtcGamma* XRandRScreenGamma::BufferFor(int gammaSize) {
  for (const CrtcGammaPtr& buffer : buffers_) {
    if (buffer->size == gammaSize) {
      return buffer.get();
    }
  }
  CrtcGammaPtr buffer(XRRAllocGamma(gammaSize));
  if (buffer == nullptr) {
    return nullptr;
  }
  // The buffer stays owned by buffers_; its address holds when the vector grows, since only the
  // owning pointers move.
  return buffers_.emplace_back(std::move(buffer)).get();
}

bool XRandRScreenGamma::Capture(GammaRamp& ramp) {
  RefreshAfterScreenChanges();
  if (!crtcs_.capture) {
    return false;
  }
  ErrorTrap trap(display_.get());
  const CrtcGammaPtr gamma(XRRGetCrtcGamma(display_.get(), crtcs_.capture->crtc));
  if (!trap.SyncAndCheck() || gamma == nullptr || gamma->size <= 0) {
    return false;
  }
  GammaRamp captured;
  // Uses the size that came with the table, not the one listed earlier. The ramp goes through a
  // local, so the caller's is untouched on failure.
  ServerToChannel(gamma->red, gamma->size, captured.Channel(0));
  ServerToChannel(gamma->green, gamma->size, captured.Channel(1));
  ServerToChannel(gamma->blue, gamma->size, captured.Channel(2));
  ramp = captured;
  return true;
}

bool XRandRScreenGamma::Apply(const GammaRamp& ramp) {
  RefreshAfterScreenChanges();
  if (crtcs_.driving.empty()) {
    return false;
  }
  ErrorTrap trap(display_.get());
  for (const CrtcTarget& target : crtcs_.driving) {
    // CRTCs of equal size share one buffer. It can be refilled for the next one because
    // XRRSetCrtcGamma copies the table into its request.
    XRRCrtcGamma* gamma = BufferFor(target.gammaSize);
    if (gamma == nullptr) {
      return false;
    }
    ChannelToServer(ramp.Channel(0), gamma->red, gamma->size);
    ChannelToServer(ramp.Channel(1), gamma->green, gamma->size);
    ChannelToServer(ramp.Channel(2), gamma->blue, gamma->size);
    XRRSetCrtcGamma(display_.get(), target.crtc, gamma);
  }
  // One wait covers all the writes; false means that at least one failed, though other CRTCs may
  // have taken the ramp.
  return trap.SyncAndCheck();
}

XRandRDisplayGamma::XRandRDisplayGamma(std::string displayName)
    : displayName_(std::move(displayName)) {}

std::unique_ptr<ScreenGamma> XRandRDisplayGamma::OpenScreen() {
  // A null name makes Xlib use DISPLAY.
  DisplayPtr display(XOpenDisplay(displayName_.empty() ? nullptr : displayName_.c_str()));
  if (display == nullptr) {
    return nullptr;
  }
  int eventBase = 0;
  int errorBase = 0;
  if (XRRQueryExtension(display.get(), &eventBase, &errorBase) == 0) {
    return nullptr;
  }
  // Xwayland's gamma only pretends: a screen over it would report ramps taken that never show.
  xwayland_ = IsXwayland(display.get());
  if (xwayland_) {
    return nullptr;
  }
  std::optional<CrtcSet> crtcs = ListCrtcs(display.get());
  // A screen thus starts with a CRTC to read and one to write; a later refresh can empty the set,
  // so Capture and Apply check again.
  if (!crtcs || crtcs->driving.empty() || !crtcs->capture) {
    return nullptr;
  }
  return std::make_unique<XRandRScreenGamma>(std::move(display), std::move(*crtcs));
}

bool CanOpenDisplay(const std::string& displayName) {
  const DisplayPtr display(XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str()));
  return display != nullptr;
}

}  // namespace dca::xrandr
