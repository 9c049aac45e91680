#include "platform/linux/x11/XRandRGamma.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>

#include "core/Resample.hpp"
#include "platform/linux/x11/XRandRScreen.hpp"
#include "platform/linux/x11/XwaylandDetect.hpp"

namespace dca::xrandr {
namespace {

// Xlib calls its error handler without a context pointer: the traps alive on this (the UI)
// thread are found through this one pointer.
ErrorTrap* activeTrap = nullptr;

std::span<std::uint16_t> Table(unsigned short* entries, int size) {
  return {reinterpret_cast<std::uint16_t*>(entries), static_cast<std::size_t>(size)};
}

static_assert(sizeof(unsigned short) == sizeof(std::uint16_t));

}  // namespace

ErrorTrap::ErrorTrap(Display* display)
    : display_(display),
      previous_(XSetErrorHandler(&ErrorTrap::Handle)),
      outer_(std::exchange(activeTrap, this)) {}

ErrorTrap::~ErrorTrap() {
  XSetErrorHandler(previous_);
  activeTrap = outer_;
}

bool ErrorTrap::SyncAndCheck() {
  XSync(display_, False);
  return !failed_;
}

bool ErrorTrap::FailedAt(unsigned long serial) const {
  return std::find(failedSerials_.begin(), failedSerials_.end(), serial) != failedSerials_.end();
}

int ErrorTrap::Handle(Display* display, XErrorEvent* event) {
  for (ErrorTrap* trap = activeTrap; trap != nullptr; trap = trap->outer_) {
    if (trap->display_ == display) {
      trap->failed_ = true;
      trap->failedSerials_.push_back(event->serial);
      return 0;
    }
  }
  // Not ours: whoever handled X errors before the outermost trap decides.
  ErrorTrap* outermost = activeTrap;
  while (outermost != nullptr && outermost->outer_ != nullptr) {
    outermost = outermost->outer_;
  }
  if (outermost != nullptr && outermost->previous_ != nullptr) {
    return outermost->previous_(display, event);
  }
  return 0;
}

std::optional<CrtcSet> ListCrtcs(Display* display, bool* xwayland) {
  ErrorTrap trap(display);
  const Window root = DefaultRootWindow(display);
  int major = 0;
  int minor = 0;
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
  // Every CRTC's info and gamma size, and the primary output, asked at once and then collected:
  // one wait for the server instead of two per CRTC (a server lists a dozen or more, most idle).
  xcb_connection_t* connection = XGetXCBConnection(display);
  std::optional<xcb_randr_get_output_primary_cookie_t> primaryCookie;
  if (haveCurrent) {
    primaryCookie = xcb_randr_get_output_primary(connection, static_cast<xcb_window_t>(root));
  }
  std::vector<xcb_randr_get_crtc_info_cookie_t> infoCookies;
  std::vector<xcb_randr_get_crtc_gamma_size_cookie_t> sizeCookies;
  for (int i = 0; i < resources->ncrtc; ++i) {
    const auto crtc = static_cast<xcb_randr_crtc_t>(resources->crtcs[i]);
    infoCookies.push_back(xcb_randr_get_crtc_info(
        connection, crtc, static_cast<xcb_timestamp_t>(resources->configTimestamp)));
    sizeCookies.push_back(xcb_randr_get_crtc_gamma_size(connection, crtc));
  }
  std::optional<XwaylandQuery> xwaylandQuery;
  if (xwayland != nullptr) {
    xwaylandQuery.emplace(connection, *resources);
  }
  xcb_randr_output_t primary = 0;
  if (primaryCookie) {
    const XcbReply<xcb_randr_get_output_primary_reply_t> reply(
        xcb_randr_get_output_primary_reply(connection, *primaryCookie, nullptr));
    primary = reply != nullptr ? reply->output : 0;
  }
  CrtcSet set;
  for (int i = 0; i < resources->ncrtc; ++i) {
    const auto at = static_cast<std::size_t>(i);
    const RRCrtc crtc = resources->crtcs[i];
    const XcbReply<xcb_randr_get_crtc_info_reply_t> info(
        xcb_randr_get_crtc_info_reply(connection, infoCookies[at], nullptr));
    const XcbReply<xcb_randr_get_crtc_gamma_size_reply_t> gammaSize(
        xcb_randr_get_crtc_gamma_size_reply(connection, sizeCookies[at], nullptr));
    if (info == nullptr || info->num_outputs == 0 || gammaSize == nullptr || gammaSize->size == 0) {
      continue;
    }
    // The primary output's CRTC is the one that lists it among its outputs.
    const xcb_randr_output_t* outputs = xcb_randr_get_crtc_info_outputs(info.get());
    const bool drivesPrimary = primary != 0 && std::find(outputs, outputs + info->num_outputs,
                                                         primary) != outputs + info->num_outputs;
    const CrtcTarget target{crtc, gammaSize->size};
    if (drivesPrimary) {
      set.driving.insert(set.driving.begin(), target);
    } else {
      set.driving.push_back(target);
    }
  }
  if (xwaylandQuery) {
    *xwayland = xwaylandQuery->Collect();
  }
  if (!trap.SyncAndCheck()) {
    return std::nullopt;
  }
  return set;
}

XRandRScreenGamma::XRandRScreenGamma(DisplayPtr display, CrtcSet crtcs, ChangeWatch watch)
    : display_(std::move(display)), crtcs_(std::move(crtcs)) {
  int errorBase = 0;
  if (watch == ChangeWatch::Watched &&
      XRRQueryExtension(display_.get(), &randrEventBase_, &errorBase) != 0) {
    ErrorTrap trap(display_.get());
    XRRSelectInput(display_.get(), DefaultRootWindow(display_.get()),
                   RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
    eventsSelected_ = trap.SyncAndCheck();  // without the events, monitors are fixed at start
  }
  if (!eventsSelected_) {
    return;
  }
  watch_ = posix::WakeableWatch(ConnectionNumber(display_.get()));
  WakeForQueuedEvents();
}

std::vector<OutputId> XRandRScreenGamma::Outputs() {
  std::vector<OutputId> ids;
  ids.reserve(crtcs_.driving.size());
  for (const CrtcTarget& target : crtcs_.driving) {
    ids.push_back(target.crtc);
  }
  return ids;
}

const CrtcTarget* XRandRScreenGamma::Find(OutputId output) const {
  const auto found =
      std::find_if(crtcs_.driving.begin(), crtcs_.driving.end(),
                   [output](const CrtcTarget& target) { return target.crtc == output; });
  return found != crtcs_.driving.end() ? &*found : nullptr;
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
  return buffers_.emplace_back(std::move(buffer)).get();
}

std::optional<GammaRamp> XRandRScreenGamma::Capture(OutputId output) {
  const CrtcTarget* target = Find(output);
  if (target == nullptr) {
    return std::nullopt;
  }
  ErrorTrap trap(display_.get());
  const CrtcGammaPtr gamma(XRRGetCrtcGamma(display_.get(), target->crtc));
  const bool ok = trap.SyncAndCheck();
  WakeForQueuedEvents();
  if (!ok || gamma == nullptr || gamma->size <= 0) {
    return std::nullopt;
  }
  GammaRamp ramp;
  TableToChannel(Table(gamma->red, gamma->size), ramp.Channel(0));
  TableToChannel(Table(gamma->green, gamma->size), ramp.Channel(1));
  TableToChannel(Table(gamma->blue, gamma->size), ramp.Channel(2));
  return ramp;
}

std::vector<bool> XRandRScreenGamma::ApplyEach(std::span<const OutputRamp> ramps) {
  // Every write goes out before the one wait; each error names the request it answers.
  constexpr unsigned long kNotSent = 0;
  std::vector<unsigned long> serials(ramps.size(), kNotSent);
  ErrorTrap trap(display_.get());
  for (std::size_t i = 0; i < ramps.size(); ++i) {
    const CrtcTarget* target = Find(ramps[i].output);
    XRRCrtcGamma* gamma = target != nullptr ? BufferFor(target->gammaSize) : nullptr;
    if (gamma == nullptr || ramps[i].ramp == nullptr) {
      continue;
    }
    ChannelToTable(ramps[i].ramp->Channel(0), Table(gamma->red, gamma->size));
    ChannelToTable(ramps[i].ramp->Channel(1), Table(gamma->green, gamma->size));
    ChannelToTable(ramps[i].ramp->Channel(2), Table(gamma->blue, gamma->size));
    serials[i] = NextRequest(display_.get());
    XRRSetCrtcGamma(display_.get(), target->crtc, gamma);
  }
  static_cast<void>(trap.SyncAndCheck());
  WakeForQueuedEvents();
  std::vector<bool> accepted(ramps.size(), false);
  for (std::size_t i = 0; i < ramps.size(); ++i) {
    accepted[i] = serials[i] != kNotSent && !trap.FailedAt(serials[i]);
  }
  return accepted;
}

ChangeSource XRandRScreenGamma::Changes() const {
  return watch_ ? ChangeSource(watch_.Descriptor()) : ChangeSource();
}

void XRandRScreenGamma::WakeForQueuedEvents() {
  // QueuedAfterReading also takes what XCB read while waiting for a reply of its own (the
  // listing's), which Xlib's queue does not count yet; it reads without blocking.
  if (watch_ && XEventsQueued(display_.get(), QueuedAfterReading) > 0) {
    watch_.Wake();
  }
}

bool XRandRScreenGamma::TakeChanges() {
  watch_.Drain();
  bool changed = false;
  // XPending reads what the socket holds without blocking; a listing below may queue more.
  for (int pass = 0; pass < 2 && XPending(display_.get()) > 0; ++pass) {
    while (XPending(display_.get()) > 0) {
      XEvent event;
      XNextEvent(display_.get(), &event);
      if (event.type == randrEventBase_ + RRScreenChangeNotify ||
          event.type == randrEventBase_ + RRNotify) {
        changed = true;
      }
    }
    if (changed) {
      if (std::optional<CrtcSet> now = ListCrtcs(display_.get())) {
        crtcs_ = std::move(*now);
      }
    }
  }
  WakeForQueuedEvents();
  return changed;
}

XRandRDisplayGamma::XRandRDisplayGamma(std::string displayName, ChangeWatch watch)
    : displayName_(std::move(displayName)), watch_(watch) {}

OpenedScreen XRandRDisplayGamma::OpenScreen() {
  DisplayPtr display(XOpenDisplay(displayName_.empty() ? nullptr : displayName_.c_str()));
  if (display == nullptr) {
    return std::unexpected(NoScreen{NoScreenReason::NoDisplay, "XOpenDisplay failed"});
  }
  // XCB asks for RandR on its own the first time it sends one of its requests: asked now, its
  // answer comes with Xlib's.
  xcb_prefetch_extension_data(XGetXCBConnection(display.get()), &xcb_randr_id);
  int eventBase = 0;
  int errorBase = 0;
  if (XRRQueryExtension(display.get(), &eventBase, &errorBase) == 0) {
    return std::unexpected(NoScreen{NoScreenReason::NoDisplay, "the server has no RandR"});
  }
  // Xwayland's gamma only pretends: a screen over it would report ramps taken that never show.
  bool xwayland = false;
  std::optional<CrtcSet> crtcs = ListCrtcs(display.get(), &xwayland);
  if (xwayland) {
    return std::unexpected(NoScreen{NoScreenReason::Xwayland, "the X server is Xwayland"});
  }
  if (!crtcs) {
    return std::unexpected(NoScreen{NoScreenReason::NoDisplay, "listing the CRTCs failed"});
  }
  if (crtcs->driving.empty()) {
    return std::unexpected(NoScreen{NoScreenReason::NoDisplay, "no CRTC drives an output"});
  }
  return std::make_unique<XRandRScreenGamma>(std::move(display), std::move(*crtcs), watch_);
}

bool CanOpenDisplay(const std::string& displayName) {
  const DisplayPtr display(XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str()));
  return display != nullptr;
}

}  // namespace dca::xrandr
