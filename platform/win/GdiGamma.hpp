#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/GammaRamp.hpp"
#include "platform/DisplayGamma.hpp"
#include "platform/win/WinHandles.hpp"

namespace dca::win {

/// The GDI calls of the screen's gamma, replaceable by tests (a driver that takes a ramp and
/// ignores it, or one that records which monitor each DC is for).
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

/// One gamma device of the screen: a monitor's DC, or the desktop's as the last resort.
struct GdiOutput {
  OutputId id = 0;
  std::wstring device;  ///< MONITORINFOEXW::szDevice; empty for the desktop's DC
  bool primary = false;
  DeviceContext monitorDC;
  WindowDC desktopDC;

  [[nodiscard]] HDC Handle() const { return monitorDC ? monitorDC.get() : desktopDC.get(); }
};

/// The screen's gamma over GDI, one DC per monitor (the desktop's own DC refuses gamma on
/// extended desktops). A monitor counts when its DC gives a ramp; when none does, the desktop's
/// DC stands for the whole screen. A monitor's id stands for its device name for the run, so a
/// monitor listed again after a display change is known again. Each write is read back and tried
/// up to kWriteTries times, as drivers may fail a first call or report success and ignore the
/// ramp.
class GdiScreenGamma final : public ScreenGamma {
 public:
  /// The id of the desktop's DC when it stands for the whole screen, and its name in Listing.
  static constexpr OutputId kDesktopOutput = 0;
  static constexpr const char* kDesktopName = "DISPLAY";
  static constexpr int kWriteTries = 3;

  /// Takes no DC yet: Outputs() enumerates the monitors. `calls` outlives the screen.
  explicit GdiScreenGamma(GammaDeviceCalls& calls);

  /// Enumerates the monitors again (a display change may have added or removed some).
  [[nodiscard]] std::vector<OutputId> Outputs() override;
  [[nodiscard]] std::optional<GammaRamp> Capture(OutputId output) override;
  [[nodiscard]] std::vector<bool> ApplyEach(std::span<const OutputRamp> ramps) override;
  /// Enumerates the monitors again; each is named by its device name (\\.\DISPLAY1), the
  /// desktop's DC by kDesktopName; 256 entries each.
  [[nodiscard]] std::vector<OutputInfo> Listing() override;

 private:
  void Enumerate();
  /// Sends `ramp` to `output` and reads it back, up to kWriteTries times.
  [[nodiscard]] bool Write(OutputId output, const GammaRamp& ramp);
  [[nodiscard]] const GdiOutput* Find(OutputId output) const;
  [[nodiscard]] OutputId IdOf(const std::wstring& device);

  GammaDeviceCalls& calls_;
  std::vector<GdiOutput> outputs_;          // primary first
  std::vector<std::wstring> knownDevices_;  // index + 1 is the device's id for the run
};

/// The screen's monitors through GDI.
class GdiDisplayGamma final : public DisplayGammaService {
 public:
  GdiDisplayGamma() = default;
  /// With replaced GDI gamma calls; `calls` outlives every screen handed out.
  explicit GdiDisplayGamma(GammaDeviceCalls& calls) : calls_(&calls) {}

  /// Always a screen; without a monitor's DC or the desktop's it has no outputs until a display
  /// change brings one.
  [[nodiscard]] OpenedScreen OpenScreen() override;

 private:
  GammaDeviceCalls realCalls_;
  GammaDeviceCalls* calls_ = &realCalls_;
};

}  // namespace dca::win
