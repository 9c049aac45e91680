// Which monitors show advanced colour, from the display configuration: each active path joins a
// source, named as GDI names the monitor, to a target, which knows its colour mode.
#include <algorithm>
#include <cwchar>
#include <iterator>
#include <string>
#include <vector>

#include "platform/win/GdiGamma_internal.hpp"

namespace dca::win {
namespace {

// The configuration may change between asking for the sizes and asking for the paths.
constexpr int kQueryTries = 3;

// The active paths; none when the system does not say.
std::vector<DISPLAYCONFIG_PATH_INFO> ActivePaths(DisplayConfigCalls& calls) {
  for (int attempt = 0; attempt < kQueryTries; ++attempt) {
    UINT32 pathCount = 0;
    UINT32 modeCount = 0;
    if (calls.BufferSizes(&pathCount, &modeCount) != ERROR_SUCCESS) {
      return {};
    }
    std::vector<DISPLAYCONFIG_PATH_INFO> paths(pathCount);
    std::vector<DISPLAYCONFIG_MODE_INFO> modes(modeCount);
    const LONG answer = calls.Query(&pathCount, paths.data(), &modeCount, modes.data());
    if (answer == ERROR_SUCCESS) {
      paths.resize(std::min<std::size_t>(pathCount, paths.size()));
      return paths;
    }
    if (answer != ERROR_INSUFFICIENT_BUFFER) {
      return {};
    }
  }
  return {};
}

// The GDI device name of the path's source (\\.\DISPLAY1); empty when the system does not say.
std::wstring SourceDevice(DisplayConfigCalls& calls, const DISPLAYCONFIG_PATH_INFO& path) {
  DISPLAYCONFIG_SOURCE_DEVICE_NAME source{};
  source.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME;
  source.header.size = sizeof(source);
  source.header.adapterId = path.sourceInfo.adapterId;
  source.header.id = path.sourceInfo.id;
  if (calls.DeviceInfo(&source.header) != ERROR_SUCCESS) {
    return {};
  }
  const wchar_t* const name = source.viewGdiDeviceName;
  return {name, wcsnlen(name, std::size(source.viewGdiDeviceName))};
}

// Whether the path's target shows advanced colour; false when the system cannot tell (older
// Windows, Wine) and answers with an error.
bool ShowsAdvancedColour(DisplayConfigCalls& calls, const DISPLAYCONFIG_PATH_INFO& path) {
  DISPLAYCONFIG_GET_ADVANCED_COLOR_INFO info{};
  info.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_ADVANCED_COLOR_INFO;
  info.header.size = sizeof(info);
  info.header.adapterId = path.targetInfo.adapterId;
  info.header.id = path.targetInfo.id;
  return calls.DeviceInfo(&info.header) == ERROR_SUCCESS && info.advancedColorEnabled != 0;
}

}  // namespace

LONG DisplayConfigCalls::BufferSizes(UINT32* paths, UINT32* modes) {
  return GetDisplayConfigBufferSizes(QDC_ONLY_ACTIVE_PATHS, paths, modes);
}

LONG DisplayConfigCalls::Query(UINT32* pathCount, DISPLAYCONFIG_PATH_INFO* paths, UINT32* modeCount,
                               DISPLAYCONFIG_MODE_INFO* modes) {
  return QueryDisplayConfig(QDC_ONLY_ACTIVE_PATHS, pathCount, paths, modeCount, modes, nullptr);
}

LONG DisplayConfigCalls::DeviceInfo(DISPLAYCONFIG_DEVICE_INFO_HEADER* request) {
  return DisplayConfigGetDeviceInfo(request);
}

std::vector<std::wstring> AdvancedColourMonitors(DisplayConfigCalls& calls) {
  std::vector<std::wstring> devices;
  for (const DISPLAYCONFIG_PATH_INFO& path : ActivePaths(calls)) {
    // A source shown on several targets (a cloned desktop) counts when any of them does.
    if (!ShowsAdvancedColour(calls, path)) {
      continue;
    }
    std::wstring device = SourceDevice(calls, path);
    if (!device.empty() && std::find(devices.begin(), devices.end(), device) == devices.end()) {
      devices.push_back(std::move(device));
    }
  }
  return devices;
}

}  // namespace dca::win
