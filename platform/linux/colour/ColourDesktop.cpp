/*
 * Finds which desktop sets the ramps itself and opens a screen that works through its colour
 * profiles. ProbeColourDesktop judges by the owners of well-known names on the session bus; its
 * answer then steers OpenColourDesktopScreen to KWin's output management or to colord. Both ways
 * hand the user's profile folder to the screen they open, and a screen that opens but lists
 * nothing becomes DesktopGivesNoGamma, apart from the reasons for earlier failures.
 */
#include "platform/linux/colour/ColourDesktop.hpp"

#include <memory>
#include <utility>

#include "platform/linux/colour/ProfileFolder.hpp"
#include "platform/linux/colour/colord/ColourProfileGamma.hpp"
#include "platform/linux/colour/kwin/OutputProfileGamma.hpp"
#include "platform/linux/systemd/SdBus.hpp"

namespace dca::colour {

ColourDesktop ProbeColourDesktop(sd_bus* sessionBus, bool wayland) {
  // A failed lookup counts like a name without an owner: that desktop is not running.
  const auto owned = [sessionBus](const char* name) {
    const auto owner = systemd::NameOwner(sessionBus, name);
    return owner && !owner->empty();
  };
  if (owned("org.gnome.Mutter.DisplayConfig")) {
    return ColourDesktop::Gnome;
  }
  // On X11 KWin leaves the ramp to the X server.
  if (wayland && owned("org.kde.KWin")) {
    return ColourDesktop::Kde;
  }
  return ColourDesktop::None;
}

namespace {

OpenedScreen OpenOutputProfileScreen(ChangeWatch watch, Log& log) {
  auto folder = ProfileFolder::OfUser();
  if (!folder) {
    return std::unexpected(NoScreen{NoScreenReason::NoDisplay, folder.error()});
  }
  auto screen = kwin::OutputProfileScreen::Open(std::move(*folder), watch, log);
  if (!screen) {
    return std::unexpected(NoScreen{NoScreenReason::NoDisplay, screen.error()});
  }
  if ((*screen)->Listing().empty()) {
    return std::unexpected(NoScreen{NoScreenReason::DesktopGivesNoGamma,
                                    Error{"list KWin's outputs", "none has a profile"}});
  }
  return std::unique_ptr<ScreenGamma>(std::move(*screen));
}

OpenedScreen OpenColourProfileScreen(ChangeWatch watch, Log& log) {
  auto colord = colord::Colord::Connect();
  if (!colord) {
    return std::unexpected(NoScreen{NoScreenReason::ColourManagerUnreachable, colord.error()});
  }
  auto folder = ProfileFolder::OfUser();
  if (!folder) {
    return std::unexpected(NoScreen{NoScreenReason::ColourManagerUnreachable, folder.error()});
  }
  auto screen = std::make_unique<colord::ColourProfileScreen>(std::move(*colord),
                                                              std::move(*folder), watch, log);
  // Started before the listing is judged, so that a failed start is not mistaken for a session
  // without devices.
  if (const auto started = screen->Start(); !started) {
    return std::unexpected(NoScreen{NoScreenReason::ColourManagerUnreachable, started.error()});
  }
  // A compositor that neither sets profiles itself nor makes colord devices gives no ramp.
  if (screen->Listing().empty()) {
    return std::unexpected(
        NoScreen{NoScreenReason::DesktopGivesNoGamma,
                 Error{"list colord's display devices", "none belongs to this session"}});
  }
  return screen;
}

}  // namespace

// Kde alone does not settle the way: when KWin offers no output profiles, Plasma goes through
// colord as GNOME does. None would end up there too, so the caller rules it out first.
OpenedScreen OpenColourDesktopScreen(Log& log, ColourDesktop desktop, ChangeWatch watch) {
  if (desktop == ColourDesktop::Kde && kwin::OffersOutputProfiles()) {
    return OpenOutputProfileScreen(watch, log);
  }
  return OpenColourProfileScreen(watch, log);
}

}  // namespace dca::colour
