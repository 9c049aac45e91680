// The installed program as a user starts it: a process of its own on the private X server.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/linux/ServerGamma.hpp"

// Last: Xlib defines macros (None, Bool) that clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

extern char** environ;

namespace dca::program {
namespace {

using namespace std::chrono_literals;

struct Started {
  pid_t pid = 0;
  int stderrFd = -1;
};

// Starts the program with `display` as DISPLAY (unset when empty); stderr goes to a pipe.
Started Start(const std::string& display) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::string(*e).rfind("DISPLAY=", 0) != 0) {
      env.emplace_back(*e);
    }
  }
  if (!display.empty()) {
    env.push_back("DISPLAY=" + display);
  }
  std::vector<char*> envp;
  for (std::string& e : env) {
    envp.push_back(e.data());
  }
  envp.push_back(nullptr);
  int pipeFds[2];
  if (pipe(pipeFds) != 0) {
    return {};
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  std::string path = DCA_PROGRAM;
  char* argv[] = {path.data(), nullptr};
  Started started;
  if (posix_spawn(&started.pid, path.c_str(), &actions, nullptr, argv, envp.data()) != 0) {
    started.pid = 0;
  }
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  if (started.pid == 0) {
    close(pipeFds[0]);
    return {};
  }
  started.stderrFd = pipeFds[0];
  return started;
}

// Waits up to `limit` for the process to end; its exit status, or nullopt.
std::optional<int> WaitForExit(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      return WIFEXITED(status) ? std::optional(WEXITSTATUS(status)) : std::optional(-1);
    }
    std::this_thread::sleep_for(20ms);
  }
  return std::nullopt;
}

std::string ReadAll(int fd) {
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return text;
}

TEST(Program, WithoutAnXDisplayItSaysSoAndFails) {
  for (const std::string display : {"", ":999"}) {
    const Started started = Start(display);
    ASSERT_NE(started.pid, 0);
    EXPECT_EQ(WaitForExit(started.pid, 20s), 1) << "DISPLAY=" << display;
    EXPECT_THAT(
        ReadAll(started.stderrFd),
        ::testing::HasSubstr(display.empty() ? "no X display" : "cannot open the X display"));
  }
}

struct XCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
// For what Xlib hands out to be released with XFree (window lists, property data).
struct XFreer {
  void operator()(void* data) const { XFree(data); }
};
template <typename T>
using XData = std::unique_ptr<T, XFreer>;

// While alive, X errors are answers, not the end of the test program: a window may vanish between
// the listing and the questions about it. The handler installed before comes back at the end.
class XErrorsAreAnswers {
 public:
  explicit XErrorsAreAnswers(Display* display)
      : display_(display), previous_(XSetErrorHandler([](Display*, XErrorEvent*) { return 0; })) {}
  XErrorsAreAnswers(const XErrorsAreAnswers&) = delete;
  XErrorsAreAnswers& operator=(const XErrorsAreAnswers&) = delete;
  ~XErrorsAreAnswers() {
    XSync(display_, False);
    XSetErrorHandler(previous_);
  }

 private:
  Display* display_;
  XErrorHandler previous_;
};

class ProgramOnTheServer : public ::testing::Test {
 protected:
  void SetUp() override {
    display_.reset(XOpenDisplay(nullptr));
    ASSERT_NE(display_.get(), nullptr) << "run under tools/with-xorg.sh";
    server_.ResetToIdentity();
    // Without a driving CRTC the ramp checks below would compare nothing and pass.
    ASSERT_FALSE(server_.DrivingCrtcs().empty()) << "no CRTC drives an output";
    for (const unsigned long crtc : server_.DrivingCrtcs()) {
      server_.Write(crtc, Baseline());
    }
  }
  void TearDown() override { server_.ResetToIdentity(); }

  static xtest::ServerWords Baseline() {
    xtest::ServerWords words = xtest::IdentityWords();
    for (std::uint16_t& w : words) {
      w = static_cast<std::uint16_t>(w * 3 / 4);
    }
    return words;
  }

  // The top-level window of process `pid` once it is mapped, else 0.
  Window FindWindowOf(pid_t pid) {
    const XErrorsAreAnswers errors(display_.get());
    const Atom pidAtom = XInternAtom(display_.get(), "_NET_WM_PID", False);
    Window root = 0;
    Window parent = 0;
    Window* childList = nullptr;
    unsigned count = 0;
    if (XQueryTree(display_.get(), DefaultRootWindow(display_.get()), &root, &parent, &childList,
                   &count) == 0) {
      return 0;
    }
    const XData<Window> children(childList);
    for (unsigned i = 0; i < count; ++i) {
      Atom type = 0;
      int format = 0;
      unsigned long items = 0;
      unsigned long after = 0;
      unsigned char* bytes = nullptr;
      const int status = XGetWindowProperty(display_.get(), children.get()[i], pidAtom, 0, 1, False,
                                            XA_CARDINAL, &type, &format, &items, &after, &bytes);
      const XData<unsigned char> data(bytes);
      XWindowAttributes attributes;
      if (status == Success && data != nullptr && items == 1 &&
          *reinterpret_cast<unsigned long*>(data.get()) == static_cast<unsigned long>(pid) &&
          XGetWindowAttributes(display_.get(), children.get()[i], &attributes) != 0 &&
          attributes.map_state == IsViewable) {
        return children.get()[i];
      }
    }
    return 0;
  }

  std::string Title(Window window) {
    const Atom name = XInternAtom(display_.get(), "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display_.get(), "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* bytes = nullptr;
    const int status = XGetWindowProperty(display_.get(), window, name, 0, 256, False, utf8, &type,
                                          &format, &items, &after, &bytes);
    const XData<unsigned char> data(bytes);
    if (status != Success || data == nullptr) {
      return {};
    }
    return std::string(reinterpret_cast<const char*>(data.get()), items);
  }

  // What the window manager sends when the user closes the window.
  void AskToClose(Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_.get(), "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] =
        static_cast<long>(XInternAtom(display_.get(), "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_.get(), window, False, NoEventMask, &event);
    XFlush(display_.get());
  }

  std::unique_ptr<Display, XCloser> display_;
  xtest::ServerGamma server_;
};

TEST_F(ProgramOnTheServer, StartsWithoutTouchingTheRampAndEndsWhenClosed) {
  const Started started = Start(std::getenv("DISPLAY"));
  ASSERT_NE(started.pid, 0);
  Window window = 0;
  for (int i = 0; i < 500 && window == 0; ++i) {
    std::this_thread::sleep_for(20ms);
    window = FindWindowOf(started.pid);
  }
  if (window == 0) {
    kill(started.pid, SIGKILL);
    WaitForExit(started.pid, 5s);
    FAIL() << "the program showed no window: " << ReadAll(started.stderrFd);
  }
  EXPECT_EQ(Title(window), "显示器颜色调整器");
  for (const unsigned long crtc : server_.DrivingCrtcs()) {
    EXPECT_EQ(server_.Read(crtc), Baseline()) << "start-up wrote a ramp";
  }

  AskToClose(window);
  const std::optional<int> status = WaitForExit(started.pid, 20s);
  if (!status) {
    kill(started.pid, SIGKILL);
    WaitForExit(started.pid, 5s);
  }
  EXPECT_EQ(status, 0);
  ReadAll(started.stderrFd);
  for (const unsigned long crtc : server_.DrivingCrtcs()) {
    EXPECT_EQ(server_.Read(crtc), Baseline()) << "closing wrote a ramp";
  }
}

}  // namespace
}  // namespace dca::program
