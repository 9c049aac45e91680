#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/GammaRamp.hpp"

namespace dca::holder {

// The gamma holder keeps the Wayland gamma controls for the whole session: the compositor gives
// each output's control to one client and restores its own ramp when that client goes, so the
// controls must outlive every window. It serves them on the user's session bus, which only that
// user can reach, under a well-known name of its Wayland display: owning the name is what makes
// it the one holder of that display.

/// The holder's object and interface, the same under every display's name.
inline constexpr const char* kObjectPath = DCA_HOLDER_OBJECT_PATH;
inline constexpr const char* kInterface = DCA_HOLDER_INTERFACE;

/// A ramp on the bus: its 768 words as an "an" array, red then green then blue.
inline constexpr std::size_t kRampBytes = sizeof(GammaRamp::words);

/// Listing() -> a(su): each output's name (the compositor's, such as "DP-1") and gamma size (0
/// while it has no control), primary first.
inline constexpr const char* kListingMethod = "Listing";
/// Capture(s name) -> ssan: the 768 words last set on the output through the holder, red then
/// green then blue, after an empty what and why; or what failed and why (an output that never had
/// one, or is gone), with no words.
inline constexpr const char* kCaptureMethod = "Capture";
/// ApplyEach(a(san) ramps) -> a(ss): sends each ramp, of 768 words, to the output of that name;
/// for each, in order, an empty what and why where the output took it, else what failed and why.
inline constexpr const char* kApplyEachMethod = "ApplyEach";
/// OutputsChanged(): outputs came, went or may have lost their ramp.
inline constexpr const char* kOutputsChangedSignal = "OutputsChanged";

/// The holder's name for the Wayland display `waylandDisplay` (a socket name or an absolute
/// path): its interface name, then the display name escaped into one bus-name element (letters
/// and digits kept, every other byte as _ and two hex digits), or a hash of it where the name
/// would pass the bus's 255 characters. Two displays never share a name.
[[nodiscard]] std::string HolderBusName(std::string_view waylandDisplay);

}  // namespace dca::holder
