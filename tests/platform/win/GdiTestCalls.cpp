/*
 * Sits between the GDI gamma code and the real Windows calls: one class notes which DC each ramp
 * call used, the other can fail a chosen display configuration step or make up the advanced-colour
 * answer. Whatever is not scripted goes on to the base classes. The made-up answer still depends
 * on the real configuration, which turns the target asked about into a device name to look up in
 * the test's set. GdiDisplayWithCalls opens screens over such calls, so a test can steer and
 * inspect them from outside.
 */
#include "tests/platform/win/GdiTestCalls.hpp"

#include <cwchar>
#include <iterator>
#include <memory>
#include <vector>

namespace dca::wintest {
namespace {

// The GDI device name of the active display path whose target is `target`, by the real calls;
// empty when there is none.
std::wstring DeviceOfTarget(const LUID& adapter, UINT32 target) {
  UINT32 pathCount = 0;
  UINT32 modeCount = 0;
  // The sizes must come first, as they set the length of the arrays. If the configuration grows
  // between the two calls, the query fails and the result is empty, like that of an unknown
  // target.
  if (GetDisplayConfigBufferSizes(QDC_ONLY_ACTIVE_PATHS, &pathCount, &modeCount) != ERROR_SUCCESS) {
    return {};
  }
  std::vector<DISPLAYCONFIG_PATH_INFO> paths(pathCount);
  std::vector<DISPLAYCONFIG_MODE_INFO> modes(modeCount);
  if (QueryDisplayConfig(QDC_ONLY_ACTIVE_PATHS, &pathCount, paths.data(), &modeCount, modes.data(),
                         nullptr) != ERROR_SUCCESS) {
    return {};
  }
  for (UINT32 i = 0; i < pathCount; ++i) {
    const DISPLAYCONFIG_PATH_TARGET_INFO& info = paths[i].targetInfo;
    // Target ids are unique only within one adapter, so both have to match. LUID has no comparison
    // of its own, hence the two halves.
    if (info.id != target || info.adapterId.LowPart != adapter.LowPart ||
        info.adapterId.HighPart != adapter.HighPart) {
      continue;
    }
    DISPLAYCONFIG_SOURCE_DEVICE_NAME source{};
    source.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME;
    source.header.size = sizeof(source);
    source.header.adapterId = paths[i].sourceInfo.adapterId;
    source.header.id = paths[i].sourceInfo.id;
    if (DisplayConfigGetDeviceInfo(&source.header) == ERROR_SUCCESS) {
      // The length is bounded by the array, so a name that fills it without a terminator is not
      // read past its end.
      return {source.viewGdiDeviceName,
              wcsnlen(source.viewGdiDeviceName, std::size(source.viewGdiDeviceName))};
    }
  }
  return {};
}

}  // namespace

HDC RecordingGammaCalls::OpenMonitor(const std::wstring& device) {
  const HDC dc = GammaDeviceCalls::OpenMonitor(device);
  if (dc != nullptr) {
    // Windows may hand out a closed DC's handle again; assigning replaces the old name, while the
    // count still goes up.
    monitors_[dc] = device;
    ++opened_;
  }
  return dc;
}

void RecordingGammaCalls::Record(HDC dc) {
  last_ = DcUse{dc, MonitorOf(dc), GetObjectType(dc), WindowFromDC(dc) == GetDesktopWindow()};
}

BOOL RecordingGammaCalls::GetRamp(HDC dc, WORD* ramp) {
  // Noted before the real call, so a call that fails leaves its trace too.
  Record(dc);
  return GammaDeviceCalls::GetRamp(dc, ramp);
}

BOOL RecordingGammaCalls::SetRamp(HDC dc, WORD* ramp) {
  Record(dc);
  return GammaDeviceCalls::SetRamp(dc, ramp);
}

std::wstring RecordingGammaCalls::MonitorOf(HDC dc) const {
  // A window's DC may get the handle of a monitor's DC deleted before.
  if (GetObjectType(dc) != OBJ_DC || WindowFromDC(dc) != nullptr) {
    return {};
  }
  const auto found = monitors_.find(dc);
  return found != monitors_.end() ? found->second : L"";
}

// Finds out which DC serves `name` by making the screen read it. The record is cleared first, so a
// capture that makes no recorded call gives no value instead of an older one. Whether the capture
// succeeded doesn't matter here.
std::optional<DcUse> RecordingGammaCalls::UseOf(ScreenGamma& screen, std::string_view name) {
  last_.reset();
  static_cast<void>(screen.Capture(name));
  return last_;
}

LONG ScriptedDisplayConfig::BufferSizes(UINT32* paths, UINT32* modes) {
  return failing == Step::BufferSizes ? failure : DisplayConfigCalls::BufferSizes(paths, modes);
}

LONG ScriptedDisplayConfig::Query(UINT32* pathCount, DISPLAYCONFIG_PATH_INFO* paths,
                                  UINT32* modeCount, DISPLAYCONFIG_MODE_INFO* modes) {
  return failing == Step::Query ? failure
                                : DisplayConfigCalls::Query(pathCount, paths, modeCount, modes);
}

LONG ScriptedDisplayConfig::DeviceInfo(DISPLAYCONFIG_DEVICE_INFO_HEADER* request) {
  if (request->type == DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME) {
    return failing == Step::SourceName ? failure : DisplayConfigCalls::DeviceInfo(request);
  }
  if (request->type != DISPLAYCONFIG_DEVICE_INFO_GET_ADVANCED_COLOR_INFO) {
    return DisplayConfigCalls::DeviceInfo(request);
  }
  // Counted ahead of the scripted failure, so unanswered questions count as well.
  ++advancedColourQuestions;
  if (failing == Step::AdvancedColour) {
    return failure;
  }
  // The cast below is valid only for a request of the full structure, whose header is its first
  // member.
  if (request->size != sizeof(DISPLAYCONFIG_GET_ADVANCED_COLOR_INFO)) {
    return ERROR_INVALID_PARAMETER;
  }
  return AnswerAdvancedColour(*reinterpret_cast<DISPLAYCONFIG_GET_ADVANCED_COLOR_INFO*>(request));
}

LONG ScriptedDisplayConfig::AnswerAdvancedColour(
    DISPLAYCONFIG_GET_ADVANCED_COLOR_INFO& info) const {
  const std::wstring device = DeviceOfTarget(info.header.adapterId, info.header.id);
  // An unknown target gets an error, not an answer of "off", so a wrong adapter or id doesn't pass
  // for SDR.
  if (device.empty()) {
    return ERROR_INVALID_PARAMETER;
  }
  const bool on = advancedColourOn.contains(device);
  // `value` shares its storage with the bit fields set next, so it has to be cleared before them.
  info.value = 0;
  info.advancedColorSupported = on ? 1 : 0;
  info.advancedColorEnabled = on ? 1 : 0;
  info.colorEncoding = DISPLAYCONFIG_COLOR_ENCODING_RGB;
  info.bitsPerColorChannel = on ? 10 : 8;
  return ERROR_SUCCESS;
}

OpenedScreen GdiDisplayWithCalls::OpenScreen() {
  // Each screen is a new object over the same calls, so counts and faults carry over from one to
  // the next.
  return std::make_unique<win::GdiScreenGamma>(calls_);
}

}  // namespace dca::wintest
