/*
 * Reads and writes gamma ramps through GDI device contexts and checks each write by reading it
 * back. Outputs and Listing rebuild the shared list of outputs through Enumerate; Capture and
 * ApplyEach only look ids up in that list, so one of the first two must run before them. Device
 * names are remembered apart from the list, which keeps ids steady while monitors come and go.
 */
#include "platform/win/GdiGamma.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/win/WideText.hpp"

namespace dca::win {
namespace {

// The buffer GDI reads and writes: red, green, blue, 256 words each.
using GdiRamp = std::array<WORD, kRampWords>;
// The copies between the two types run over the source's length without a bounds check, so the
// sizes must agree.
static_assert(sizeof(GdiRamp) == sizeof(GammaRamp));

// The cast keeps the bit pattern: a stored -1 becomes 65535 for GDI, and Capture turns it back
// into -1.
GdiRamp ToGdi(const GammaRamp& ramp) {
  GdiRamp buffer{};
  std::transform(ramp.words.begin(), ramp.words.end(), buffer.begin(),
                 [](std::int16_t w) { return static_cast<WORD>(w); });
  return buffer;
}

// Drivers keep fewer bits than 16 (Wine keeps 8): the high bytes tell whether a ramp was taken.
bool SameHighBytes(const GdiRamp& a, const GdiRamp& b) {
  // For example, 0x12FF and 0x1200 match, but 0x1200 and 0x1300 do not.
  return std::equal(a.begin(), a.end(), b.begin(),
                    [](WORD x, WORD y) { return (x >> 8) == (y >> 8); });
}

struct MonitorFound {
  std::wstring device;
  bool primary = false;
};

BOOL CALLBACK CollectMonitor(HMONITOR monitor, HDC /*dc*/, LPRECT /*rect*/, LPARAM found) {
  MONITORINFOEXW info{};
  // GetMonitorInfoW tells by this size that the larger structure, with szDevice, is wanted.
  info.cbSize = sizeof(info);
  if (GetMonitorInfoW(monitor, &info) != FALSE) {
    reinterpret_cast<std::vector<MonitorFound>*>(found)->push_back(
        {info.szDevice, (info.dwFlags & MONITORINFOF_PRIMARY) != 0});
  }
  // TRUE continues the enumeration, so a monitor whose details cannot be read is skipped without
  // losing the rest.
  return TRUE;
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

GdiScreenGamma::GdiScreenGamma(GammaDeviceCalls& calls) : calls_(calls) {}

// The first device gets 1 and the next 2, leaving 0 to kDesktopOutput. Names are never removed,
// since that would shift the ids of later ones.
OutputId GdiScreenGamma::IdOf(const std::wstring& device) {
  const auto known = std::find(knownDevices_.begin(), knownDevices_.end(), device);
  if (known != knownDevices_.end()) {
    return static_cast<OutputId>(known - knownDevices_.begin()) + 1;
  }
  knownDevices_.push_back(device);
  return knownDevices_.size();
}

void GdiScreenGamma::Enumerate() {
  std::vector<MonitorFound> found;
  EnumDisplayMonitors(nullptr, nullptr, &CollectMonitor, reinterpret_cast<LPARAM>(&found));
  // Stable, so the monitors after the primary keep the order in which Windows listed them.
  std::stable_partition(found.begin(), found.end(),
                        [](const MonitorFound& monitor) { return monitor.primary; });
  std::vector<GdiOutput> now;
  for (const MonitorFound& monitor : found) {
    // A monitor that was there before keeps its DC.
    const auto kept = std::find_if(outputs_.begin(), outputs_.end(), [&](const GdiOutput& o) {
      // The desktop's entry holds no monitor DC, so it is never carried over as a monitor.
      return o.monitorDC && o.device == monitor.device;
    });
    GdiOutput output;
    if (kept != outputs_.end()) {
      output = std::move(*kept);
    } else {
      output.device = monitor.device;
      output.monitorDC.reset(calls_.OpenMonitor(monitor.device));
      output.id = IdOf(monitor.device);
    }
    output.primary = monitor.primary;
    GdiRamp probe{};
    // A monitor that gives no ramp is left out and its DC goes with `output`; its name stays
    // known, so it returns under the same id.
    if (output.monitorDC && calls_.GetRamp(output.monitorDC.get(), probe.data()) != FALSE) {
      now.push_back(std::move(output));
    }
  }
  if (now.empty()) {
    GdiOutput desktop;
    desktop.id = kDesktopOutput;
    desktop.primary = true;
    desktop.desktopDC = WindowDCOf(GetDesktopWindow());
    if (desktop.desktopDC) {
      now.push_back(std::move(desktop));
    }
  }
  // Drops the DCs of monitors that are gone and invalidates pointers obtained from Find.
  outputs_ = std::move(now);
}

std::vector<OutputId> GdiScreenGamma::Outputs() {
  Enumerate();
  std::vector<OutputId> ids;
  for (const GdiOutput& output : outputs_) {
    ids.push_back(output.id);
  }
  return ids;
}

std::vector<OutputInfo> GdiScreenGamma::Listing() {
  Enumerate();
  std::vector<OutputInfo> listing;
  for (const GdiOutput& output : outputs_) {
    listing.push_back(OutputInfo{output.id,
                                 output.monitorDC ? WideToUtf8(output.device) : kDesktopName,
                                 output.primary, kInputLevels});
  }
  return listing;
}

const GdiOutput* GdiScreenGamma::Find(OutputId output) const {
  const auto found = std::find_if(outputs_.begin(), outputs_.end(),
                                  [output](const GdiOutput& o) { return o.id == output; });
  return found != outputs_.end() ? &*found : nullptr;
}

std::optional<GammaRamp> GdiScreenGamma::Capture(OutputId output) {
  const GdiOutput* found = Find(output);
  GdiRamp buffer{};
  if (found == nullptr || calls_.GetRamp(found->Handle(), buffer.data()) == FALSE) {
    return std::nullopt;
  }
  GammaRamp ramp;
  std::transform(buffer.begin(), buffer.end(), ramp.words.begin(),
                 [](WORD w) { return static_cast<std::int16_t>(w); });
  return ramp;
}

bool GdiScreenGamma::Write(OutputId output, const GammaRamp& ramp) {
  const GdiOutput* found = Find(output);
  if (found == nullptr) {
    return false;
  }
  const GdiRamp wanted = ToGdi(ramp);
  for (int attempt = 0; attempt < kWriteTries; ++attempt) {
    // Copied afresh for each attempt, so whatever a driver does to the buffer cannot alter the
    // next try or the comparison.
    GdiRamp sent = wanted;  // the call takes a non-const buffer
    GdiRamp held{};
    if (calls_.SetRamp(found->Handle(), sent.data()) != FALSE &&
        calls_.GetRamp(found->Handle(), held.data()) != FALSE && SameHighBytes(held, wanted)) {
      return true;
    }
  }
  return false;
}

std::vector<bool> GdiScreenGamma::ApplyEach(std::span<const OutputRamp> ramps) {
  std::vector<bool> accepted;
  accepted.reserve(ramps.size());
  for (const OutputRamp& entry : ramps) {
    // A null ramp yields false before it is dereferenced, and a failed entry does not stop those
    // after it; results follow the order of `ramps`.
    accepted.push_back(entry.ramp != nullptr && Write(entry.output, *entry.ramp));
  }
  return accepted;
}

OpenedScreen GdiDisplayGamma::OpenScreen() {
  // The screen keeps a reference to the calls, which by default are a member of this service, so
  // the service must then outlive its screens.
  return std::make_unique<GdiScreenGamma>(*calls_);
}

}  // namespace dca::win
