#include "bench/linux/BareGamma.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <vector>

namespace dca::bench {

struct BareGammaWriter::State {
  Display* display = nullptr;
  std::vector<RRCrtc> crtcs;
  XRRCrtcGamma* gamma = nullptr;
};

BareGammaWriter::BareGammaWriter() : state_(std::make_unique<State>()) {
  state_->display = XOpenDisplay(nullptr);
  if (state_->display == nullptr) {
    return;
  }
  const Window root = DefaultRootWindow(state_->display);
  XRRScreenResources* resources = XRRGetScreenResourcesCurrent(state_->display, root);
  for (int i = 0; resources != nullptr && i < resources->ncrtc; ++i) {
    XRRCrtcInfo* info = XRRGetCrtcInfo(state_->display, resources, resources->crtcs[i]);
    if (info != nullptr && info->noutput > 0) {
      state_->crtcs.push_back(resources->crtcs[i]);
    }
    if (info != nullptr) {
      XRRFreeCrtcInfo(info);
    }
  }
  if (resources != nullptr) {
    XRRFreeScreenResources(resources);
  }
  state_->gamma = XRRAllocGamma(256);
}

BareGammaWriter::~BareGammaWriter() {
  if (state_->gamma != nullptr) {
    XRRFreeGamma(state_->gamma);
  }
  if (state_->display != nullptr) {
    XCloseDisplay(state_->display);
  }
}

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
    XRRSetCrtcGamma(state_->display, crtc, state_->gamma);
  }
  XSync(state_->display, False);
}

}  // namespace dca::bench
