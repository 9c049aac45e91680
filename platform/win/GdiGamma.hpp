#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <vector>

#include "core/GammaRamp.hpp"
#include "platform/DisplayGamma.hpp"

namespace dca::win {

/// A window's device context from GetDC, given back with ReleaseDC.
class WindowDC {
 public:
  WindowDC() = default;
  WindowDC(HWND window, HDC dc) : window_(window), dc_(dc) {}
  WindowDC(const WindowDC&) = delete;
  WindowDC& operator=(const WindowDC&) = delete;
  WindowDC(WindowDC&& other) noexcept;
  WindowDC& operator=(WindowDC&& other) noexcept;
  ~WindowDC();

  /// GetDC of `window`; holds nothing when GetDC fails.
  [[nodiscard]] static WindowDC Get(HWND window);

  [[nodiscard]] HDC Handle() const { return dc_; }
  [[nodiscard]] explicit operator bool() const { return dc_ != nullptr; }

 private:
  void Release();

  HWND window_ = nullptr;
  HDC dc_ = nullptr;
};

/// The desktop's device context, kept for the run: GetDeviceGammaRamp / SetDeviceGammaRamp.
/// One output, kDesktopOutput.
class GdiScreenGamma final : public ScreenGamma {
 public:
  static constexpr OutputId kDesktopOutput = 0;

  explicit GdiScreenGamma(WindowDC screen) : screen_(std::move(screen)) {}

  [[nodiscard]] std::vector<OutputId> Outputs() override { return {kDesktopOutput}; }
  [[nodiscard]] std::optional<GammaRamp> Capture(OutputId output) override;
  [[nodiscard]] bool Apply(OutputId output, const GammaRamp& ramp) override;

  [[nodiscard]] HDC Handle() const { return screen_.Handle(); }

 private:
  WindowDC screen_;
};

/// GetDC(GetDesktopWindow()).
class GdiDisplayGamma final : public DisplayGammaService {
 public:
  /// Null when GetDC gives no device context.
  [[nodiscard]] std::unique_ptr<ScreenGamma> OpenScreen() override;
};

}  // namespace dca::win
