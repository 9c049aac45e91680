#include "platform/win/GdiGamma.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace dca::win {
namespace {

// The buffer GDI reads and writes: red, green, blue, 256 words each.
using GdiRamp = std::array<WORD, kRampWords>;
static_assert(sizeof(GdiRamp) == sizeof(GammaRamp));

}  // namespace

WindowDC::WindowDC(WindowDC&& other) noexcept
    : window_(std::exchange(other.window_, nullptr)), dc_(std::exchange(other.dc_, nullptr)) {}

WindowDC& WindowDC::operator=(WindowDC&& other) noexcept {
  if (this != &other) {
    Release();
    window_ = std::exchange(other.window_, nullptr);
    dc_ = std::exchange(other.dc_, nullptr);
  }
  return *this;
}

WindowDC::~WindowDC() {
  Release();
}

WindowDC WindowDC::Get(HWND window) {
  HDC dc = GetDC(window);
  return dc != nullptr ? WindowDC(window, dc) : WindowDC();
}

void WindowDC::Release() {
  if (dc_ != nullptr) {
    ReleaseDC(window_, dc_);
    dc_ = nullptr;
  }
}

std::optional<GammaRamp> GdiScreenGamma::Capture(OutputId output) {
  GdiRamp buffer{};
  if (output != kDesktopOutput || GetDeviceGammaRamp(screen_.Handle(), buffer.data()) == FALSE) {
    return std::nullopt;
  }
  GammaRamp ramp;
  std::transform(buffer.begin(), buffer.end(), ramp.words.begin(),
                 [](WORD w) { return static_cast<std::int16_t>(w); });
  return ramp;
}

bool GdiScreenGamma::Apply(OutputId output, const GammaRamp& ramp) {
  if (output != kDesktopOutput) {
    return false;
  }
  GdiRamp buffer{};
  std::transform(ramp.words.begin(), ramp.words.end(), buffer.begin(),
                 [](std::int16_t w) { return static_cast<WORD>(w); });
  return SetDeviceGammaRamp(screen_.Handle(), buffer.data()) != FALSE;
}

std::unique_ptr<ScreenGamma> GdiDisplayGamma::OpenScreen() {
  WindowDC screen = WindowDC::Get(GetDesktopWindow());
  if (!screen) {
    return nullptr;
  }
  return std::make_unique<GdiScreenGamma>(std::move(screen));
}

}  // namespace dca::win
