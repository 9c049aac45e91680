#include "bench/linux/BareGamma.hpp"

#include <vector>

#include "platform/linux/LinuxHandles.hpp"

namespace dca::bench {

struct BareGammaWriter::State {
  xlib::DisplayPtr display;
  std::vector<RRCrtc> crtcs;
  xlib::CrtcGammaPtr gamma;
};

BareGammaWriter::BareGammaWriter() : state_(std::make_unique<State>()) {
  state_->display.reset(XOpenDisplay(nullptr));
  if (state_->display == nullptr) {
    return;
  }
  Display* display = state_->display.get();
  const xlib::ScreenResourcesPtr resources(
      XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display)));
  for (int i = 0; resources != nullptr && i < resources->ncrtc; ++i) {
    const xlib::CrtcInfoPtr info(XRRGetCrtcInfo(display, resources.get(), resources->crtcs[i]));
    if (info != nullptr && info->noutput > 0) {
      state_->crtcs.push_back(resources->crtcs[i]);
    }
  }
  state_->gamma.reset(XRRAllocGamma(256));
}

BareGammaWriter::~BareGammaWriter() = default;

bool BareGammaWriter::Ready() const {
  return state_->display != nullptr && !state_->crtcs.empty() && state_->gamma != nullptr;
}

std::size_t BareGammaWriter::Crtcs() const {
  return state_->crtcs.size();
}

void BareGammaWriter::Write(unsigned percent) {
  for (int i = 0; i < 256; ++i) {
    const auto level = static_cast<unsigned short>(static_cast<unsigned>(i) * 257 * percent / 100);
    state_->gamma->red[i] = level;
    state_->gamma->green[i] = level;
    state_->gamma->blue[i] = level;
  }
  for (const RRCrtc crtc : state_->crtcs) {
    XRRSetCrtcGamma(state_->display.get(), crtc, state_->gamma.get());
  }
  XSync(state_->display.get(), False);
}

}  // namespace dca::bench
