#pragma once

// The GDI screen's parts below the seam, and the Win32 calls it makes, which tests replace.

#include <windows.h>

#include <expected>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/GammaRamp.hpp"
#include "platform/DisplayGamma.hpp"
#include "platform/Error.hpp"
#include "platform/win/WinHandles.hpp"

namespace dca::win {

/// The GDI calls of the screen's gamma, each as its Win32 call; GetLastError tells why one
/// failed.
class GammaDeviceCalls {
 public:
  GammaDeviceCalls() = default;
  GammaDeviceCalls(const GammaDeviceCalls&) = delete;
  GammaDeviceCalls& operator=(const GammaDeviceCalls&) = delete;
  virtual ~GammaDeviceCalls() = default;

  /// CreateDCW of the monitor `device` (MONITORINFOEXW::szDevice); null when it fails. The
  /// caller deletes the DC.
  [[nodiscard]] virtual HDC OpenMonitor(const std::wstring& device);
  /// GetDeviceGammaRamp: 768 words into `ramp`.
  [[nodiscard]] virtual BOOL GetRamp(HDC dc, WORD* ramp);
  /// SetDeviceGammaRamp of 768 words.
  [[nodiscard]] virtual BOOL SetRamp(HDC dc, WORD* ramp);
};

/// The display configuration calls that tell which monitors show advanced colour, each as its
/// Win32 call over the active paths.
class DisplayConfigCalls {
 public:
  DisplayConfigCalls() = default;
  DisplayConfigCalls(const DisplayConfigCalls&) = delete;
  DisplayConfigCalls& operator=(const DisplayConfigCalls&) = delete;
  virtual ~DisplayConfigCalls() = default;

  /// GetDisplayConfigBufferSizes of the active paths.
  [[nodiscard]] virtual LONG BufferSizes(UINT32* paths, UINT32* modes);
  /// QueryDisplayConfig of the active paths.
  [[nodiscard]] virtual LONG Query(UINT32* pathCount, DISPLAYCONFIG_PATH_INFO* paths,
                                   UINT32* modeCount, DISPLAYCONFIG_MODE_INFO* modes);
  /// DisplayConfigGetDeviceInfo.
  [[nodiscard]] virtual LONG DeviceInfo(DISPLAYCONFIG_DEVICE_INFO_HEADER* request);
};

/// The Win32 calls a screen makes; both outlive it.
struct GdiCalls {
  GammaDeviceCalls& gamma;
  DisplayConfigCalls& displayConfig;
};

/// The GDI device names (\\.\DISPLAY1) of the monitors that show advanced colour now. Where the
/// system cannot tell (Windows before advanced colour, Wine), none: a monitor is taken as SDR
/// unless the system says otherwise.
[[nodiscard]] std::vector<std::wstring> AdvancedColourMonitors(DisplayConfigCalls& calls);

/// The screen of GdiDisplayGamma. Finds each monitor's DC from its device name: the one it opened
/// for the last listing, else the DC of the attached monitor of that name, opened then. Opening
/// a DC costs more than a write (under Wine three times a write and its readback), so each listed
/// monitor keeps its DC until a listing no longer has it.
class GdiScreenGamma final : public ScreenGamma {
 public:
  /// The name of the desktop's DC when it stands for the whole screen.
  static constexpr std::string_view kDesktopName = "DISPLAY";
  static constexpr int kWriteTries = 3;

  /// Over the real Win32 calls.
  GdiScreenGamma();
  explicit GdiScreenGamma(GdiCalls calls);

  /// The monitors now, primary first, each named by its device name, 256 entries each.
  [[nodiscard]] std::vector<OutputInfo> Listing() override;
  [[nodiscard]] std::expected<GammaRamp, Error> Capture(std::string_view name) override;
  [[nodiscard]] std::vector<Applied> ApplyEach(std::span<const OutputRamp> ramps) override;

 private:
  class OutputDC;

  /// The DC of the output `name` for `call` (named in the error), or why there is none.
  [[nodiscard]] std::expected<OutputDC, Error> Open(std::string_view name, std::string_view call);
  /// The DC of the monitor `device`, kept from the last listing or opened now; null when the
  /// system gives none.
  [[nodiscard]] DeviceContext TakeMonitorDC(const std::wstring& device);
  /// Whether the DC gives a ramp: only monitors whose DC does are outputs.
  [[nodiscard]] bool GivesRamp(HDC dc);
  /// Sends `ramp` to `name` and reads it back, up to kWriteTries times.
  [[nodiscard]] Applied Write(std::string_view name, const GammaRamp& ramp);

  GammaDeviceCalls realGamma_;
  DisplayConfigCalls realDisplayConfig_;
  GdiCalls calls_;
  std::map<std::wstring, DeviceContext, std::less<>> monitorDCs_;  // by device name
};

}  // namespace dca::win
