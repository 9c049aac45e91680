/*
 * Reads and writes the gamma tables and output layout of an X server through Xlib and RandR, over
 * a connection opened by the constructor. Methods that query the server put an ErrorTrap in place,
 * send their requests and call Check, which turns X errors into exceptions. Only one trap may
 * exist at a time, so a method that calls another of these methods must not hold a trap itself.
 * CRTC ids link the methods, with 0 standing for no CRTC. The free functions at the end convert
 * ramps, run programs and set up the environment for Qt.
 */
#include "tests/support/x11/ServerGamma.hpp"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/DisplayGamma.hpp"
#include "tests/support/ExpectedRamp.hpp"
#include "tests/support/x11/XlibHandles.hpp"

// POSIX leaves this declaration to the program. Passing it to posix_spawnp gives the child the
// current environment, including what PrepareQtEnvironment has set.
extern char** environ;

namespace dca::xtest {
namespace {

using xlib::DisplayPtr;
using ResourcesPtr = xlib::ScreenResourcesPtr;
using xlib::CrtcInfoPtr;
using xlib::OutputInfoPtr;
using GammaPtr = xlib::CrtcGammaPtr;

// While alive, counts the X errors of one connection, hands those of any other connection to the
// handler installed before, and puts that handler back at the end. Traps of this file never nest.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display) : display_(display) {
    // Xlib has one error handler for the whole process. Throwing before it is replaced leaves the
    // outer trap working, as the destructor does not run for an object whose constructor threw.
    if (active != nullptr) {
      throw std::logic_error("nested X error traps");
    }
    previous_ = XSetErrorHandler(&Handle);
    active = this;
  }
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;
  ~ErrorTrap() {
    XSetErrorHandler(previous_);
    active = nullptr;
  }

  // Waits for the answers to every request sent so far; throws when one of them failed.
  void Check(const char* what) const {
    // Requests without a reply, such as XRRSetCrtcGamma, report failure only later. The sync
    // brings those errors in while the trap still stands; afterwards they would go to the previous
    // handler, and Xlib's default one exits the process. False keeps queued events.
    XSync(display_, False);
    if (errors_ != 0) {
      throw std::runtime_error(std::string("X error during ") + what);
    }
  }

 private:
  // Xlib passes no user data to its handler, so this static function finds the trap through
  // `active`. Xlib ignores the value returned.
  static int Handle(Display* display, XErrorEvent* event) {
    if (active == nullptr) {
      return 0;
    }
    if (display == active->display_) {
      ++active->errors_;
      return 0;
    }
    return active->previous_ != nullptr ? active->previous_(display, event) : 0;
  }

  static inline ErrorTrap* active = nullptr;
  Display* display_;
  XErrorHandler previous_ = nullptr;
  int errors_ = 0;
};

}  // namespace

struct ServerGamma::Connection {
  DisplayPtr display;
  Window root = 0;

  [[nodiscard]] ResourcesPtr Resources() const {
    // The Current variant returns the configuration the server already knows, without probing the
    // hardware for changes. It came with RandR 1.3, hence the version check in the constructor.
    ResourcesPtr res(XRRGetScreenResourcesCurrent(display.get(), root));
    if (res == nullptr) {
      throw std::runtime_error("no screen resources");
    }
    return res;
  }

  // The first output that `crtc` drives.
  [[nodiscard]] RROutput FirstOutputOf(XRRScreenResources* res, unsigned long crtc) const {
    const CrtcInfoPtr info(XRRGetCrtcInfo(display.get(), res, crtc));
    if (info == nullptr || info->noutput == 0) {
      throw std::runtime_error("CRTC drives no output");
    }
    // The id is copied out before `info` frees the array it stands in.
    return info->outputs[0];
  }
};

ServerGamma::ServerGamma() : connection_(std::make_unique<Connection>()) {
  connection_->display.reset(XOpenDisplay(nullptr));
  if (connection_->display == nullptr) {
    throw std::runtime_error("cannot open the X display; run the tests under tools/with-xorg.sh");
  }
  Display* display = connection_->display.get();
  connection_->root = DefaultRootWindow(display);
  const ErrorTrap trap(display);
  int major = 0;
  int minor = 0;
  // Version 1.3 becomes 103 and passes, 1.2 becomes 102 and is refused. A zero status means the
  // query itself failed.
  if (XRRQueryVersion(display, &major, &minor) == 0 || major * 100 + minor < 103) {
    throw std::runtime_error("the X server lacks RandR 1.3");
  }
  trap.Check("querying RandR");
}

ServerGamma::~ServerGamma() = default;

std::vector<unsigned long> ServerGamma::AllCrtcs() const {
  const ErrorTrap trap(connection_->display.get());
  const ResourcesPtr res = connection_->Resources();
  trap.Check("listing CRTCs");
  // The two pointers select the vector's range constructor, which copies the ids before `res` is
  // freed. CRTCs that drive nothing are included.
  return {res->crtcs, res->crtcs + res->ncrtc};
}

std::vector<unsigned long> ServerGamma::DrivingCrtcs() const {
  Display* display = connection_->display.get();
  const ErrorTrap trap(display);
  const ResourcesPtr res = connection_->Resources();
  std::vector<unsigned long> crtcs;
  for (int i = 0; i < res->ncrtc; ++i) {
    const CrtcInfoPtr info(XRRGetCrtcInfo(display, res.get(), res->crtcs[i]));
    // A CRTC whose info cannot be read is skipped here, but if an X error was the cause, Check
    // still throws after the loop.
    if (info != nullptr && info->noutput > 0) {
      crtcs.push_back(res->crtcs[i]);
    }
  }
  trap.Check("listing CRTCs");
  return crtcs;
}

unsigned long ServerGamma::PrimaryCrtc() const {
  Display* display = connection_->display.get();
  const ErrorTrap trap(display);
  const RROutput primary = XRRGetOutputPrimary(display, connection_->root);
  if (primary == None) {
    // Checked before returning, so that a failed query is not mistaken for a server without a
    // primary output.
    trap.Check("reading the primary output");
    return 0;
  }
  const ResourcesPtr res = connection_->Resources();
  const OutputInfoPtr info(XRRGetOutputInfo(display, res.get(), primary));
  trap.Check("reading the primary output");
  return info != nullptr ? info->crtc : 0;
}

std::string ServerGamma::OutputName(unsigned long crtc) const {
  Display* display = connection_->display.get();
  const ErrorTrap trap(display);
  const ResourcesPtr res = connection_->Resources();
  // FirstOutputOf throws when the CRTC drives no output, so only a CRTC in use has a name here.
  const OutputInfoPtr output(
      XRRGetOutputInfo(display, res.get(), connection_->FirstOutputOf(res.get(), crtc)));
  trap.Check("reading an output's name");
  if (output == nullptr) {
    throw std::runtime_error("no output info");
  }
  return {output->name, static_cast<std::size_t>(output->nameLen)};
}

std::vector<std::string> ServerGamma::OutputNames() const {
  Display* display = connection_->display.get();
  const ErrorTrap trap(display);
  const ResourcesPtr res = connection_->Resources();
  std::vector<std::string> names;
  for (int i = 0; i < res->noutput; ++i) {
    const OutputInfoPtr info(XRRGetOutputInfo(display, res.get(), res->outputs[i]));
    if (info != nullptr) {
      names.emplace_back(info->name, static_cast<std::size_t>(info->nameLen));
    }
  }
  trap.Check("listing outputs");
  return names;
}

// Returns 0 both for an unknown name and for an output that no CRTC drives at the moment; callers
// cannot tell the two apart.
unsigned long ServerGamma::CrtcOf(const std::string& output) const {
  Display* display = connection_->display.get();
  const ErrorTrap trap(display);
  const ResourcesPtr res = connection_->Resources();
  unsigned long crtc = 0;
  for (int i = 0; i < res->noutput; ++i) {
    const OutputInfoPtr info(XRRGetOutputInfo(display, res.get(), res->outputs[i]));
    if (info != nullptr &&
        std::string(info->name, static_cast<std::size_t>(info->nameLen)) == output) {
      crtc = info->crtc;
    }
  }
  trap.Check("finding an output's CRTC");
  return crtc;
}

void ServerGamma::SetPrimary(unsigned long crtc) const {
  Display* display = connection_->display.get();
  const ErrorTrap trap(display);
  const ResourcesPtr res = connection_->Resources();
  // RandR marks an output as primary, not a CRTC. When the CRTC drives several, the first one
  // listed is chosen.
  XRRSetOutputPrimary(display, connection_->root, connection_->FirstOutputOf(res.get(), crtc));
  trap.Check("setting the primary output");
}

int ServerGamma::GammaSize(unsigned long crtc) const {
  const ErrorTrap trap(connection_->display.get());
  const int size = XRRGetCrtcGammaSize(connection_->display.get(), crtc);
  trap.Check("reading a gamma size");
  return size;
}

ServerWords ServerGamma::Read(unsigned long crtc) const {
  const ErrorTrap trap(connection_->display.get());
  const GammaPtr gamma(XRRGetCrtcGamma(connection_->display.get(), crtc));
  // Comes before the null test so that an X error is reported as such and not as a wrong size.
  trap.Check("reading a gamma ramp");
  if (gamma == nullptr || gamma->size != 256) {
    throw std::runtime_error("CRTC gamma is not 256 entries");
  }
  ServerWords words{};
  // The channels are packed back to back: red at 0 to 255, green at 256 to 511, blue at 512 to
  // 767. Write unpacks them by the same offsets, so the two must change together.
  std::memcpy(words.data(), gamma->red, 256 * sizeof(unsigned short));
  std::memcpy(words.data() + 256, gamma->green, 256 * sizeof(unsigned short));
  std::memcpy(words.data() + 512, gamma->blue, 256 * sizeof(unsigned short));
  return words;
}

void ServerGamma::Write(unsigned long crtc, const ServerWords& words) const {
  const GammaPtr gamma(XRRAllocGamma(256));
  if (gamma == nullptr) {
    throw std::runtime_error("no memory for a gamma ramp");
  }
  std::memcpy(gamma->red, words.data(), 256 * sizeof(unsigned short));
  std::memcpy(gamma->green, words.data() + 256, 256 * sizeof(unsigned short));
  std::memcpy(gamma->blue, words.data() + 512, 256 * sizeof(unsigned short));
  const ErrorTrap trap(connection_->display.get());
  XRRSetCrtcGamma(connection_->display.get(), crtc, gamma.get());
  trap.Check("writing a gamma ramp");
}

void ServerGamma::ResetToIdentity() const {
  for (const unsigned long crtc : AllCrtcs()) {
    // Write always sends 256 entries, so CRTCs of another size are left as they are. No trap is
    // held in this loop because each method called sets up its own.
    if (GammaSize(crtc) == 256) {
      Write(crtc, IdentityWords());
    }
  }
}

std::vector<unsigned long> CrtcsOf(ScreenGamma& screen, const ServerGamma& server) {
  std::vector<unsigned long> crtcs;
  for (const OutputInfo& output : screen.Listing()) {
    // An output without a CRTC adds a 0 instead of being left out, so index i here still matches
    // index i of the listing.
    crtcs.push_back(server.CrtcOf(output.name));
  }
  return crtcs;
}

ServerWords IdentityWords() {
  return ToServerWords(test::LinearRamp());
}

ServerWords ToServerWords(const GammaRamp& ramp) {
  ServerWords words{};
  for (std::size_t i = 0; i < words.size(); ++i) {
    // bit_cast carries the bits over unchanged and compiles only while a ramp word is 16 bits
    // wide.
    words[i] = std::bit_cast<std::uint16_t>(ramp.words[i]);
  }
  return words;
}

// Runs a program, looked up through PATH, and waits for it. `argv` must hold at least the
// program's name. Returns its exit status, 0 to 255, or -1 when it could not be started or waited
// for, or was ended by a signal.
int RunProgram(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& arg : argv) {
    args.push_back(const_cast<char*>(arg.c_str()));
  }
  // The argument array has to end with a null pointer. The others point into `argv`, which
  // outlives the call.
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

// Has to run before the Qt application object is created, since Qt chooses its platform plugin
// then. Both variables replace values already set. On false, QT_QPA_PLATFORM has been changed but
// XDG_RUNTIME_DIR has not.
bool PrepareQtEnvironment() {
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  // Qt wants a private runtime directory; a test run has no session to provide one.
  const std::string dir = "/tmp/dca-test-runtime-" + std::to_string(getuid());
  // A directory left by an earlier run is reused, so EEXIST is no failure.
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return false;
  }
  // mkdir's mode is narrowed by the umask and does not touch a directory that already exists, so
  // the mode is set explicitly.
  if (chmod(dir.c_str(), 0700) != 0) {
    return false;
  }
  setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  return true;
}

}  // namespace dca::xtest
