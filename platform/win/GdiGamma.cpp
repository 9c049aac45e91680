/*
 * Reads and writes gamma ramps through GDI device contexts, by output name. Listing probes the DC
 * of each attached monitor and keeps those that give a ramp in monitorDCs_; Capture and Write
 * reach them through Open, which also opens and keeps one for an attached monitor the map lacks.
 * When no monitor gives a ramp, Listing offers the desktop instead, whose DC is fetched for each
 * call and not kept. ApplyEach passes its entries to Write, which counts a ramp as taken only once
 * the readback agrees.
 */
#include "platform/win/GdiGamma.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "platform/win/GdiGamma_internal.hpp"
#include "platform/win/WideText.hpp"
#include "platform/win/WinErrorText.hpp"
#include "platform/win/WinHandles.hpp"

namespace dca::win {
namespace {

// The buffer GDI reads and writes: red, green, blue, 256 words each.
using GdiRamp = std::array<WORD, kRampWords>;
// The two conversions below copy word for word into a buffer of fixed length, so both types must
// hold equally many.
static_assert(sizeof(GdiRamp) == sizeof(GammaRamp));

// The cast keeps the 16 bits as they are: a stored -1 goes out as 65535, and FromGdi turns it back
// into -1.
GdiRamp ToGdi(const GammaRamp& ramp) {
  GdiRamp buffer{};
  std::transform(ramp.words.begin(), ramp.words.end(), buffer.begin(),
                 [](std::int16_t w) { return static_cast<WORD>(w); });
  return buffer;
}

GammaRamp FromGdi(const GdiRamp& buffer) {
  GammaRamp ramp;
  std::transform(buffer.begin(), buffer.end(), ramp.words.begin(),
                 [](WORD w) { return static_cast<std::int16_t>(w); });
  return ramp;
}

// Drivers keep fewer bits than 16 (Wine keeps 8): the high bytes tell whether a ramp was taken.
bool SameHighBytes(const GdiRamp& a, const GdiRamp& b) {
  // 0x12FF and 0x1200 count as equal, 0x1300 and 0x12FF do not, though they lie only one step
  // apart.
  return std::equal(a.begin(), a.end(), b.begin(),
                    [](WORD x, WORD y) { return (x >> 8) == (y >> 8); });
}

struct Monitor {
  std::wstring device;
  bool primary = false;
};

// `found` carries the vector to fill. A monitor whose details cannot be read is left out, and the
// answer is TRUE even then, since FALSE would end the enumeration before the remaining monitors.
BOOL CALLBACK CollectMonitor(HMONITOR monitor, HDC /*dc*/, LPRECT /*rect*/, LPARAM found) {
  MONITORINFOEXW info{};
  info.cbSize = sizeof(info);
  if (GetMonitorInfoW(monitor, &info) != FALSE) {
    reinterpret_cast<std::vector<Monitor>*>(found)->push_back(
        {info.szDevice, (info.dwFlags & MONITORINFOF_PRIMARY) != 0});
  }
  return TRUE;
}

// The monitors of the desktop now, primary first.
std::vector<Monitor> AttachedMonitors() {
  std::vector<Monitor> found;
  EnumDisplayMonitors(nullptr, nullptr, &CollectMonitor, reinterpret_cast<LPARAM>(&found));
  // Stable, so the monitors after the primary one keep the order in which the system enumerated
  // them.
  std::stable_partition(found.begin(), found.end(),
                        [](const Monitor& monitor) { return monitor.primary; });
  return found;
}

bool IsAttached(const std::wstring& device) {
  const std::vector<Monitor> monitors = AttachedMonitors();
  return std::any_of(monitors.begin(), monitors.end(),
                     [&](const Monitor& monitor) { return monitor.device == device; });
}

// What `call` on `name` failed with: GetLastError's words, or that the call gave none (GDI's
// gamma calls often return FALSE without setting one).
Error FailedCall(std::string_view call, std::string_view name, DWORD code,
                 std::string_view silently) {
  std::string what = std::string(call) + " " + std::string(name);
  // Means "no reason given" only because callers clear the last error just before their call;
  // otherwise an older failure's code would be reported here.
  if (code == ERROR_SUCCESS) {
    return Error{std::move(what), std::string(silently)};
  }
  return SystemError(std::move(what), code);
}

}  // namespace

HDC GammaDeviceCalls::OpenMonitor(const std::wstring& device) {
  return CreateDCW(L"DISPLAY", device.c_str(), nullptr, nullptr);
}

BOOL GammaDeviceCalls::GetRamp(HDC dc, WORD* ramp) {
  return GetDeviceGammaRamp(dc, ramp);
}

BOOL GammaDeviceCalls::SetRamp(HDC dc, WORD* ramp) {
  return SetDeviceGammaRamp(dc, ramp);
}

/// For one call: a monitor's own DC, which the screen keeps, or the desktop window's, given back
/// after the call (the system has few of them to lend) when it stands for the whole screen.
class GdiScreenGamma::OutputDC {
 public:
  explicit OutputDC(HDC monitor) : dc_(monitor) {}
  explicit OutputDC(WindowDC desktop) : desktop_(std::move(desktop)), dc_(desktop_.get()) {}

  [[nodiscard]] HDC Get() const { return dc_; }

 private:
  // Declared before dc_, as members are initialised in this order and dc_ is read from desktop_ in
  // the second constructor. It stays empty for a monitor, whose DC the map owns.
  WindowDC desktop_;
  HDC dc_ = nullptr;
};

// calls_ refers to members of this same object, which is sound as the call classes cannot be
// copied and so neither can the screen.
GdiScreenGamma::GdiScreenGamma() : calls_{realGamma_, realDisplayConfig_} {}

GdiScreenGamma::GdiScreenGamma(GdiCalls calls) : calls_(calls) {}

// Hands ownership to the caller: a kept DC leaves the map, and Listing must store it again for it
// to survive.
DeviceContext GdiScreenGamma::TakeMonitorDC(const std::wstring& device) {
  const auto kept = monitorDCs_.find(device);
  if (kept == monitorDCs_.end()) {
    return DeviceContext(calls_.gamma.OpenMonitor(device));
  }
  // Moved out before the erase, which would otherwise destroy the DC along with its entry.
  DeviceContext dc = std::move(kept->second);
  monitorDCs_.erase(kept);
  return dc;
}

bool GdiScreenGamma::GivesRamp(HDC dc) {
  GdiRamp probe{};
  return dc != nullptr && calls_.gamma.GetRamp(dc, probe.data()) != FALSE;
}

std::vector<OutputInfo> GdiScreenGamma::Listing() {
  const std::vector<std::wstring> advanced = AdvancedColourMonitors(calls_.displayConfig);
  std::vector<OutputInfo> listing;
  std::map<std::wstring, DeviceContext, std::less<>> listed;
  for (const Monitor& monitor : AttachedMonitors()) {
    DeviceContext dc = TakeMonitorDC(monitor.device);
    if (!GivesRamp(dc.get())) {
      continue;
    }
    const bool hdr = std::find(advanced.begin(), advanced.end(), monitor.device) != advanced.end();
    listing.push_back(OutputInfo{WideToUtf8(monitor.device), monitor.primary, kInputLevels, hdr});
    listed.emplace(monitor.device, std::move(dc));
  }
  // The DCs of monitors that are gone or give no ramp any more go with the old map.
  monitorDCs_ = std::move(listed);
  // This DC only shows that the desktop has one; Open fetches another for each call.
  if (listing.empty() && WindowDCOf(GetDesktopWindow())) {
    // The desktop's DC goes to every monitor, so it shows advanced colour where any does.
    listing.push_back(OutputInfo{std::string(kDesktopName), true, kInputLevels, !advanced.empty()});
  }
  return listing;
}

// `call` appears only in the error for a monitor that is not attached; when getting a DC fails,
// the error names GetDC or CreateDCW instead.
std::expected<GdiScreenGamma::OutputDC, Error> GdiScreenGamma::Open(std::string_view name,
                                                                    std::string_view call) {
  if (name == kDesktopName) {
    SetLastError(ERROR_SUCCESS);
    WindowDC desktop = WindowDCOf(GetDesktopWindow());
    if (!desktop) {
      return std::unexpected(
          FailedCall("GetDC", name, GetLastError(), "the system gives the desktop no DC"));
    }
    return OutputDC(std::move(desktop));
  }
  const std::wstring device = Utf8ToWide(name);
  // A kept DC spares both the enumeration of monitors and the opening of a new one.
  if (const auto kept = monitorDCs_.find(device); kept != monitorDCs_.end()) {
    return OutputDC(kept->second.get());
  }
  if (!IsAttached(device)) {
    return std::unexpected(
        Error{std::string(call) + " " + std::string(name), "no such monitor is connected"});
  }
  SetLastError(ERROR_SUCCESS);
  DeviceContext monitor(calls_.gamma.OpenMonitor(device));
  if (!monitor) {
    return std::unexpected(
        FailedCall("CreateDCW", name, GetLastError(), "the system gives the monitor no DC"));
  }
  // The map owns the new DC and the result only borrows it, so it stays open for later calls until
  // a listing drops it.
  return OutputDC(monitorDCs_.insert_or_assign(device, std::move(monitor)).first->second.get());
}

std::expected<GammaRamp, Error> GdiScreenGamma::Capture(std::string_view name) {
  const std::expected<OutputDC, Error> dc = Open(name, "GetDeviceGammaRamp");
  if (!dc) {
    return std::unexpected(dc.error());
  }
  GdiRamp buffer{};
  // Cleared after Open, whose own system calls may have left a code behind.
  SetLastError(ERROR_SUCCESS);
  if (calls_.gamma.GetRamp(dc->Get(), buffer.data()) == FALSE) {
    return std::unexpected(
        FailedCall("GetDeviceGammaRamp", name, GetLastError(), "the driver gives no ramp"));
  }
  return FromGdi(buffer);
}

Applied GdiScreenGamma::Write(std::string_view name, const GammaRamp& ramp) {
  const std::expected<OutputDC, Error> dc = Open(name, "SetDeviceGammaRamp");
  if (!dc) {
    return std::unexpected(dc.error());
  }
  const GdiRamp wanted = ToGdi(ramp);
  // Holds the latest failure only: if the first try is refused and the third keeps another ramp,
  // the caller hears of the third.
  Error last;
  // Each try sends the whole ramp again through the same DC, and the first whose readback matches
  // ends the loop.
  for (int attempt = 0; attempt < kWriteTries; ++attempt) {
    GdiRamp sent = wanted;  // the call takes a non-const buffer
    GdiRamp held{};
    SetLastError(ERROR_SUCCESS);
    if (calls_.gamma.SetRamp(dc->Get(), sent.data()) == FALSE) {
      last = FailedCall("SetDeviceGammaRamp", name, GetLastError(), "the driver refused the ramp");
    } else if (calls_.gamma.GetRamp(dc->Get(), held.data()) == FALSE) {
      last = FailedCall("GetDeviceGammaRamp", name, GetLastError(), "the driver gives no ramp");
    } else if (!SameHighBytes(held, wanted)) {
      last = Error{"SetDeviceGammaRamp " + std::string(name),
                   "the driver reported success but kept another ramp"};
    } else {
      return {};
    }
  }
  return std::unexpected(std::move(last));
}

// Gives one answer per entry, in the order of `ramps`; a failed entry does not keep the following
// ones from being written.
std::vector<Applied> GdiScreenGamma::ApplyEach(std::span<const OutputRamp> ramps) {
  std::vector<Applied> answers;
  answers.reserve(ramps.size());
  for (const OutputRamp& entry : ramps) {
    if (entry.ramp == nullptr) {
      answers.emplace_back(std::unexpected(
          Error{"SetDeviceGammaRamp " + std::string(entry.name), "no ramp was given"}));
    } else {
      answers.push_back(Write(entry.name, *entry.ramp));
    }
  }
  return answers;
}

// Opens no DC yet: the map starts empty and fills with the first listing, capture or write.
OpenedScreen GdiDisplayGamma::OpenScreen() {
  return std::make_unique<GdiScreenGamma>();
}

}  // namespace dca::win
