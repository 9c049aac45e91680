#pragma once

// The GDI screen's Win32 calls as the tests see them: the real calls, recorded, and the display
// configuration with a monitor in advanced colour (HDR), which no test machine has.

#include <windows.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/DisplayGamma.hpp"
#include "platform/win/GdiGamma_internal.hpp"

namespace dca::wintest {

/// How the screen used a DC for a ramp, as seen while the DC was alive.
struct DcUse {
  HDC dc = nullptr;
  std::wstring monitor;        ///< the monitor it was opened for; empty for any other DC
  DWORD objectType = 0;        ///< GetObjectType: OBJ_DC for a DC of its own
  bool desktopWindow = false;  ///< the desktop window's DC
};

/// The real GDI gamma calls, recording which monitor each DC the screen opened is for and how the
/// last read or write used its DC.
class RecordingGammaCalls : public win::GammaDeviceCalls {
 public:
  [[nodiscard]] HDC OpenMonitor(const std::wstring& device) override;
  [[nodiscard]] BOOL GetRamp(HDC dc, WORD* ramp) override;
  [[nodiscard]] BOOL SetRamp(HDC dc, WORD* ramp) override;

  /// The monitor device the live DC `dc` was opened for; empty for any other DC.
  [[nodiscard]] std::wstring MonitorOf(HDC dc) const;
  /// How many monitor DCs were opened.
  [[nodiscard]] int Opened() const { return opened_; }
  /// How the output `name` reads its ramp, found by having `screen` read it; nullopt when it
  /// read nothing.
  [[nodiscard]] std::optional<DcUse> UseOf(ScreenGamma& screen, std::string_view name);

 private:
  void Record(HDC dc);

  std::map<HDC, std::wstring> monitors_;  // a deleted DC's handle may be given out again
  int opened_ = 0;
  std::optional<DcUse> last_;
};

/// The real display configuration calls, except the advanced-colour answer, which says on for
/// the monitors (by GDI device name) in `advancedColourOn` and off for the others, as Windows
/// answers for an HDR monitor and an SDR one. `failing` makes one step answer `failure`, as
/// older Windows and Wine answer what they do not support.
class ScriptedDisplayConfig final : public win::DisplayConfigCalls {
 public:
  enum class Step { Nothing, BufferSizes, Query, SourceName, AdvancedColour };

  [[nodiscard]] LONG BufferSizes(UINT32* paths, UINT32* modes) override;
  [[nodiscard]] LONG Query(UINT32* pathCount, DISPLAYCONFIG_PATH_INFO* paths, UINT32* modeCount,
                           DISPLAYCONFIG_MODE_INFO* modes) override;
  [[nodiscard]] LONG DeviceInfo(DISPLAYCONFIG_DEVICE_INFO_HEADER* request) override;

  std::set<std::wstring> advancedColourOn;
  Step failing = Step::Nothing;
  LONG failure = ERROR_NOT_SUPPORTED;
  /// How often the screen asked whether a monitor shows advanced colour.
  int advancedColourQuestions = 0;

 private:
  [[nodiscard]] LONG AnswerAdvancedColour(DISPLAYCONFIG_GET_ADVANCED_COLOR_INFO& info) const;
};

/// The GDI display service over replaced calls; both outlive every screen it hands out.
class GdiDisplayWithCalls final : public DisplayGammaService {
 public:
  explicit GdiDisplayWithCalls(win::GdiCalls calls) : calls_(calls) {}

  [[nodiscard]] OpenedScreen OpenScreen() override;

 private:
  win::GdiCalls calls_;
};

}  // namespace dca::wintest
