/*
 * Reads and writes the X server's gamma ramps through RandR, over one connection that the
 * constructor opens and the methods share. Xlib reports request errors late, through a
 * process-wide handler that only counts them; a later sync turns the count into an exception.
 * Ramps travel as one array holding 256 red, then 256 green, then 256 blue words. Free functions
 * build such arrays, run a program to its end and set up the environment for Qt.
 */
#include "tests/platform/linux/ServerGamma.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

// POSIX leaves this declaration to the program. Handing it to the spawn call lets the child
// inherit changes made with setenv.
extern char** environ;

namespace dca::xtest {
namespace {

int errorsSeen = 0;
// Returning lets the process go on after a protocol error, where Xlib's default handler would
// exit.
int CountError(Display*, XErrorEvent*) {
  ++errorsSeen;
  return 0;
}

}  // namespace

struct ServerGamma::Connection {
  Display* display = nullptr;
  Window root = 0;
  // Also runs when the ServerGamma constructor throws after opening the display, because the
  // member holding the connection is already built by then.
  ~Connection() {
    if (display != nullptr) {
      XCloseDisplay(display);
    }
  }
  void Check(const char* what) const {
    // Requests are buffered and errors come back asynchronously. The sync waits until the server
    // has handled everything sent, so errors from earlier unchecked calls also surface here, under
    // this call's label.
    XSync(display, False);
    if (errorsSeen != 0) {
      // Cleared before throwing, so that the next check does not report the same error again.
      errorsSeen = 0;
      throw std::runtime_error(std::string("X error during ") + what);
    }
  }
};

ServerGamma::ServerGamma() : connection_(std::make_unique<Connection>()) {
  connection_->display = XOpenDisplay(nullptr);
  if (connection_->display == nullptr) {
    throw std::runtime_error("cannot open the X display; run the tests under tools/with-xorg.sh");
  }
  XSetErrorHandler(&CountError);
  connection_->root = DefaultRootWindow(connection_->display);
  int major = 0;
  int minor = 0;
  // Version 1.2 gives 102 and is refused, 1.3 gives 103 and passes. The current-resources and
  // primary-output calls used below need 1.3.
  if (XRRQueryVersion(connection_->display, &major, &minor) == 0 || major * 100 + minor < 103) {
    throw std::runtime_error("the X server lacks RandR 1.3");
  }
}

// Defined here, where Connection is a complete type that its owning pointer can delete.
ServerGamma::~ServerGamma() = default;

std::vector<unsigned long> ServerGamma::AllCrtcs() const {
  XRRScreenResources* res = XRRGetScreenResourcesCurrent(connection_->display, connection_->root);
  if (res == nullptr) {
    throw std::runtime_error("no screen resources");
  }
  // The ids are copied out because freeing the resources also frees their array.
  std::vector<unsigned long> crtcs(res->crtcs, res->crtcs + res->ncrtc);
  XRRFreeScreenResources(res);
  return crtcs;
}

std::vector<unsigned long> ServerGamma::DrivingCrtcs() const {
  XRRScreenResources* res = XRRGetScreenResourcesCurrent(connection_->display, connection_->root);
  if (res == nullptr) {
    throw std::runtime_error("no screen resources");
  }
  std::vector<unsigned long> crtcs;
  for (int i = 0; i < res->ncrtc; ++i) {
    XRRCrtcInfo* info = XRRGetCrtcInfo(connection_->display, res, res->crtcs[i]);
    if (info != nullptr && info->noutput > 0) {
      crtcs.push_back(res->crtcs[i]);
    }
    if (info != nullptr) {
      XRRFreeCrtcInfo(info);
    }
  }
  XRRFreeScreenResources(res);
  connection_->Check("listing CRTCs");
  return crtcs;
}

// Returns 0 both when no output is primary and when the primary output has no CRTC.
unsigned long ServerGamma::PrimaryCrtc() const {
  const RROutput primary = XRRGetOutputPrimary(connection_->display, connection_->root);
  if (primary == None) {
    return 0;
  }
  XRRScreenResources* res = XRRGetScreenResourcesCurrent(connection_->display, connection_->root);
  XRROutputInfo* info = XRRGetOutputInfo(connection_->display, res, primary);
  const unsigned long crtc = info != nullptr ? info->crtc : 0;
  if (info != nullptr) {
    XRRFreeOutputInfo(info);
  }
  XRRFreeScreenResources(res);
  return crtc;
}

void ServerGamma::SetPrimary(unsigned long crtc) const {
  XRRScreenResources* res = XRRGetScreenResourcesCurrent(connection_->display, connection_->root);
  XRRCrtcInfo* info = XRRGetCrtcInfo(connection_->display, res, crtc);
  if (info == nullptr || info->noutput == 0) {
    throw std::runtime_error("CRTC drives no output");
  }
  // RandR marks an output as primary, not a CRTC, so the first output that the CRTC drives stands
  // for it.
  XRRSetOutputPrimary(connection_->display, connection_->root, info->outputs[0]);
  XRRFreeCrtcInfo(info);
  XRRFreeScreenResources(res);
  connection_->Check("setting the primary output");
}

int ServerGamma::GammaSize(unsigned long crtc) const {
  const int size = XRRGetCrtcGammaSize(connection_->display, crtc);
  connection_->Check("reading a gamma size");
  return size;
}

ServerWords ServerGamma::Read(unsigned long crtc) const {
  XRRCrtcGamma* gamma = XRRGetCrtcGamma(connection_->display, crtc);
  connection_->Check("reading a gamma ramp");
  // The copies below take exactly 256 entries per channel, so another size must stop here.
  if (gamma == nullptr || gamma->size != 256) {
    throw std::runtime_error("CRTC gamma is not 256 entries");
  }
  ServerWords words{};
  std::memcpy(words.data(), gamma->red, 256 * sizeof(unsigned short));
  std::memcpy(words.data() + 256, gamma->green, 256 * sizeof(unsigned short));
  std::memcpy(words.data() + 512, gamma->blue, 256 * sizeof(unsigned short));
  XRRFreeGamma(gamma);
  return words;
}

void ServerGamma::Write(unsigned long crtc, const ServerWords& words) const {
  XRRCrtcGamma* gamma = XRRAllocGamma(256);
  std::memcpy(gamma->red, words.data(), 256 * sizeof(unsigned short));
  std::memcpy(gamma->green, words.data() + 256, 256 * sizeof(unsigned short));
  std::memcpy(gamma->blue, words.data() + 512, 256 * sizeof(unsigned short));
  // This call returns no status; a refused write shows up only in the check below. Xlib has
  // already copied the ramp into its request, so it can be freed first.
  XRRSetCrtcGamma(connection_->display, crtc, gamma);
  XRRFreeGamma(gamma);
  connection_->Check("writing a gamma ramp");
}

void ServerGamma::ResetToIdentity() const {
  for (const unsigned long crtc : AllCrtcs()) {
    // Write sends 256 entries, so CRTCs with another gamma size are left as they are.
    if (GammaSize(crtc) == 256) {
      Write(crtc, IdentityWords());
    }
  }
}

ServerWords IdentityWords() {
  ServerWords words{};
  for (std::size_t i = 0; i < words.size(); ++i) {
    // Multiplying by 257 spreads 0 to 255 over the full 16 bits: 128 gives 32896 and 255 gives
    // 65535. Index 256 wraps to 0, where green starts.
    words[i] = static_cast<std::uint16_t>((i % 256) * 257);
  }
  return words;
}

ServerWords ToServerWords(const GammaRamp& ramp) {
  ServerWords words{};
  for (std::size_t i = 0; i < words.size(); ++i) {
    // Keeps the bit pattern, and fails to compile if the source word is not 16 bits wide.
    words[i] = std::bit_cast<std::uint16_t>(ramp.words[i]);
  }
  return words;
}

// Waits for the program and returns its exit status, or -1 when spawning fails or a signal ends
// it. The first element names the program and is looked up on PATH.
int RunProgram(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& arg : argv) {
    // These pointers borrow from argv, which outlives the spawn call.
    args.push_back(const_cast<char*>(arg.c_str()));
  }
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) {
    return -1;
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
    return -1;
  }
  return WEXITSTATUS(status);
}

bool PrepareQtEnvironment() {
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  // Qt wants a private runtime directory; a test run has no session to provide one.
  const std::string dir = "/tmp/dca-test-runtime-" + std::to_string(getuid());
  // A directory left by an earlier run is reused.
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return false;
  }
  // mkdir's mode is subject to the umask and does not touch an existing directory, so the mode is
  // set explicitly.
  if (chmod(dir.c_str(), 0700) != 0) {
    return false;
  }
  setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  return true;
}

}  // namespace dca::xtest
