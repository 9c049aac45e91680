/*
 * Starts the program under test as a child process and drives its window from outside, over the
 * tests' own connection to the X server. A test starts the process, gives its pid to
 * WaitForWindow, and passes the window id that comes back to the title, click and close calls.
 * Those calls use the display unchecked, so Connected() has to be true before them. The child's
 * stderr goes to a temporary file that can be read while it runs. The destructors kill and reap
 * the child and remove the temporary files.
 */
#include "tests/support/program/ProgramDriver.hpp"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "app/Layout.hpp"
#include "platform/linux/posix/FileDescriptor.hpp"

// Last: Xlib defines macros (None, Bool) that clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include "tests/support/x11/XlibHandles.hpp"

extern char** environ;

namespace dca::drive {
namespace {

using namespace std::chrono_literals;

// The scale at which the layout's twips become pixels for a click; the window has to be shown at
// the same scale. With 1440 twips to the inch, 15 twips make one pixel.
constexpr int kLayoutDpi = 96;

template <typename T>
using XData = xlib::XMemory<T>;

// While alive, X errors are answers: a window may vanish between the listing and the questions.
class XErrorsAreAnswers {
 public:
  // Xlib has one error handler per process, and its default one ends the process. The handler
  // replaced here is kept so that the destructor can put it back.
  explicit XErrorsAreAnswers(Display* display)
      : display_(display), previous_(XSetErrorHandler([](Display*, XErrorEvent*) { return 0; })) {}
  XErrorsAreAnswers(const XErrorsAreAnswers&) = delete;
  XErrorsAreAnswers& operator=(const XErrorsAreAnswers&) = delete;
  ~XErrorsAreAnswers() {
    // Errors arrive later than the requests that caused them. The sync brings in those still on
    // their way while the lenient handler is installed; restored first, the previous handler would
    // get them.
    XSync(display_, False);
    XSetErrorHandler(previous_);
  }

 private:
  Display* display_;
  XErrorHandler previous_;
};

std::string MakeTempDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "dca-wayland.XXXXXX").string();
  // mkdtemp writes the final name over the X's in place, so `pattern` is the directory's path
  // afterwards.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  return pattern;
}

}  // namespace

const char* ProgramPath() {
  return DCA_PROGRAM;
}

// Returns as soon as the fork has worked. A child that cannot change its user or start the program
// shows only in WaitForExit, as status 126 or 127.
ProgramProcess::ProgramProcess(const Environment& environment, std::optional<uid_t> uid,
                               gid_t gid) {
  std::map<std::string, std::string> merged;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    // Split at the first '=' only: "A=b=c" becomes A with the value "b=c".
    const std::size_t equals = entry.find('=');
    if (equals != std::string::npos) {
      merged[entry.substr(0, equals)] = entry.substr(equals + 1);
    }
  }
  for (const auto& [name, value] : environment) {
    if (value) {
      merged[name] = *value;
    } else {
      merged.erase(name);
    }
  }
  std::vector<std::string> entries;
  for (const auto& [name, value] : merged) {
    entries.push_back(name + "=" + value);
  }
  // These pointers lead into the strings of `entries`, which must stay unchanged until the child
  // has called execve.
  std::vector<char*> envp;
  for (std::string& e : entries) {
    envp.push_back(e.data());
  }
  envp.push_back(nullptr);
  std::string path = DCA_PROGRAM;
  char* argv[] = {path.data(), nullptr};

  std::ostringstream name;
  // The pid and this object's address keep the files of several test processes, and of several
  // programs alive in one test, apart.
  name << std::filesystem::temp_directory_path().string() << "/dca-program-stderr." << getpid()
       << "." << this;
  stderrPath_ = name.str();
  // Opened before the child changes its user, so that user needs no right to the file.
  // Close-on-exec drops this descriptor in the program, while the copy dup2 puts on 2 stays open.
  const posix::FileDescriptor errFd(
      open(stderrPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!errFd) {
    throw std::runtime_error("cannot create " + stderrPath_);
  }
  // Everything the child needs is prepared above: between fork and exec it only makes system
  // calls, as this process has other threads (the test compositor's).
  pid_ = fork();
  if (pid_ == 0) {
    dup2(errFd.get(), 2);
    if (uid) {
      // The groups go first: after setresuid to an ordinary user the child would no longer be
      // allowed to change them.
      if (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 ||
          setresuid(*uid, *uid, *uid) != 0) {
        // _exit rather than exit, which would run the exit handlers and flush the stdio buffers
        // copied from the tests' process.
        _exit(126);
      }
    }
    execve(path.c_str(), argv, envp.data());
    _exit(127);
  }
  if (pid_ < 0) {
    throw std::runtime_error("fork failed");
  }
}

ProgramProcess::~ProgramProcess() {
  // Once the child is reaped its pid may belong to another process, so only a child not yet waited
  // for is killed. The wait after it leaves no zombie.
  if (!ended_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  std::error_code ignored;
  std::filesystem::remove(stderrPath_, ignored);
}

// Polls about every 20 ms and asks at least once, even with a limit of 0. With 50 ms it looks at
// about 0, 20, 40 and 60 ms, then gives up.
std::optional<int> ProgramProcess::WaitForExit(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!ended_) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      ended_ = true;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return std::nullopt;
    }
    std::this_thread::sleep_for(20ms);
  }
  return std::nullopt;
}

std::string ProgramProcess::Stderr() const {
  std::ifstream in(stderrPath_, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct XDriver::Connection {
  xlib::DisplayPtr display;
};

XDriver::XDriver() {
  // A null name means the display in DISPLAY. A failure does not throw; it leaves connection_
  // empty, which Connected() reports.
  xlib::DisplayPtr display(XOpenDisplay(nullptr));
  if (display) {
    connection_ = std::make_unique<Connection>(Connection{std::move(display)});
  }
}

// Defined here because the unique_ptr needs the complete Connection to delete it.
XDriver::~XDriver() = default;

Display* XDriver::display() const {
  return connection_ ? connection_->display.get() : nullptr;
}

// Finds the window by the _NET_WM_PID property, among the root's children and their children; one
// nested deeper is not found.
XWindowId XDriver::WaitForWindow(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  const Atom pidAtom = XInternAtom(display(), "_NET_WM_PID", False);
  const auto children = [this](Window parent) {
    Window root = 0;
    Window above = 0;
    Window* childList = nullptr;
    unsigned count = 0;
    std::vector<Window> found;
    // A parent that has vanished makes this fail, and it then counts as having no children.
    if (XQueryTree(display(), parent, &root, &above, &childList, &count) != 0) {
      const XData<Window> list(childList);
      found.assign(list.get(), list.get() + count);
    }
    return found;
  };
  const auto isViewableOf = [&](Window window) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* bytes = nullptr;
    const int status = XGetWindowProperty(display(), window, pidAtom, 0, 1, False, XA_CARDINAL,
                                          &type, &format, &items, &after, &bytes);
    const XData<unsigned char> data(bytes);
    XWindowAttributes attributes;
    // Xlib returns 32-bit property items as longs, even where a long has 64 bits, hence the cast.
    // It is read only after `items` shows there is one.
    return status == Success && data != nullptr && items == 1 &&
           *reinterpret_cast<unsigned long*>(data.get()) == static_cast<unsigned long>(pid) &&
           XGetWindowAttributes(display(), window, &attributes) != 0 &&
           attributes.map_state == IsViewable;
  };
  while (std::chrono::steady_clock::now() < deadline) {
    const XErrorsAreAnswers errors(display());
    for (const Window top : children(DefaultRootWindow(display()))) {
      if (isViewableOf(top)) {
        return WaitUntilPlaced(top, deadline);
      }
      // A window manager puts the program's window into a frame of its own.
      for (const Window framed : children(top)) {
        if (isViewableOf(framed)) {
          return WaitUntilPlaced(framed, deadline);
        }
      }
    }
    std::this_thread::sleep_for(20ms);
  }
  return 0;
}

XWindowId XDriver::WaitUntilPlaced(XWindowId window,
                                   std::chrono::steady_clock::time_point deadline) {
  // A window manager may still move a window it has just mapped (sway tiles it): a click sent
  // meanwhile lands beside it. Placed means the same place on the screen three looks running.
  const auto place = [this, window] {
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(display(), window, DefaultRootWindow(display()), 0, 0, &x, &y, &child);
    return std::pair{x, y};
  };
  std::pair<int, int> last = place();
  // A move sets the count back to zero: with the places A, A, B, B, B, B it runs 1, 0, 1, 2, 3 and
  // ends after five waits. At the deadline the window is returned even if it still moves.
  for (int same = 0; same < 3 && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(50ms);
    const std::pair<int, int> now = place();
    same = now == last ? same + 1 : 0;
    last = now;
  }
  return window;
}

std::string XDriver::Title(XWindowId window) {
  const XErrorsAreAnswers errors(display());
  const Atom name = XInternAtom(display(), "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display(), "UTF8_STRING", False);
  Atom type = 0;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* bytes = nullptr;
  // The length counts 32-bit units, so 256 of them read at most 1024 bytes of the title.
  const int status = XGetWindowProperty(display(), window, name, 0, 256, False, utf8, &type,
                                        &format, &items, &after, &bytes);
  const XData<unsigned char> data(bytes);
  if (status != Success || data == nullptr) {
    return {};
  }
  return std::string(reinterpret_cast<const char*>(data.get()), items);
}

std::string XDriver::WaitForTitle(XWindowId window, const std::string& title,
                                  std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::string seen = Title(window);
  while (seen != title && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
    seen = Title(window);
  }
  return seen;
}

void XDriver::ClickSlider(XWindowId window, int channel, SliderSide side) {
  // The layout's places are relative to the window. A track at 100 with a width of 200 is clicked
  // at x 250 for Right and 150 for Left.
  const layout::Control& slider = layout::ControlOf(layout::SliderOf(channel));
  const int left = layout::TwipsToPixels(slider.left, kLayoutDpi);
  const int top = layout::TwipsToPixels(slider.top, kLayoutDpi);
  const int width = layout::TwipsToPixels(slider.width, kLayoutDpi);
  const int height = layout::TwipsToPixels(slider.height, kLayoutDpi);
  // A quarter of the track from either end: clear of the arrows and of the thumb near the middle.
  const int x = side == SliderSide::Right ? left + width * 3 / 4 : left + width / 4;
  const int y = top + height / 2;
  int rootX = 0;
  int rootY = 0;
  Window child = 0;
  // XTest moves the pointer in screen coordinates, so the point has to be translated first.
  XTranslateCoordinates(display(), window, DefaultRootWindow(display()), x, y, &rootX, &rootY,
                        &child);
  XTestFakeMotionEvent(display(), -1, rootX, rootY, CurrentTime);
  XTestFakeButtonEvent(display(), 1, True, CurrentTime);
  XTestFakeButtonEvent(display(), 1, False, CurrentTime);
  // Returns once the server has taken the motion and both button events, not once the program has
  // reacted; WaitForTitle can wait for that.
  XSync(display(), False);
}

void XDriver::AskToClose(XWindowId window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display(), "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  // The first data word names the protocol. This is a request the program handles itself, unlike
  // the kill in ~ProgramProcess.
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display(), "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display(), window, False, NoEventMask, &event);
  XFlush(display());
}

TempDirectory::TempDirectory(std::optional<uid_t> uid, gid_t gid) : path_(MakeTempDirectory()) {
  // The directory has mode 0700, so another user could not enter it without becoming its owner.
  if (uid && chown(path_.c_str(), *uid, gid) != 0) {
    throw std::runtime_error("cannot hand " + path_ + " to another user");
  }
}

TempDirectory::~TempDirectory() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace dca::drive
