/*
 * Finds a client's window in the Mutter test compositor by its pid, waits for its place or title,
 * and clicks, points at or closes it. Window and pointer state come from the compositor over the
 * session bus, while input goes in as XTest events on the X server that shows the compositor's
 * stage window. Positions are therefore computed on the stage and translated to the X root window
 * just before use. A click moves the pointer, waits until Mutter reports it there, and only then
 * presses the button.
 */
#include "tests/support/gnome/MutterWindows.hpp"

#include <systemd/sd-bus.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "app/Layout.hpp"

// Last: Xlib defines macros (None, Bool) that clash with the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include "tests/support/x11/XlibHandles.hpp"

namespace dca::gnome {
namespace {

using namespace std::chrono_literals;

constexpr const char* kName = "org.dca.test.MutterWindows";
constexpr const char* kPath = "/org/dca/test/MutterWindows";
// Mutter's test monitor has a scale of 1 and Qt's logical DPI on Wayland is 96, as the layout's.
constexpr int kLayoutDpi = 96;

void Check(int result, const char* what) {
  if (result < 0) {
    throw std::runtime_error(std::string("Mutter's window list: ") + what + ": " +
                             std::strerror(-result));
  }
}

}  // namespace

// The destructor body closes the bus first; the display closes after it as a member. The stage
// window belongs to the compositor and is only referred to here.
struct MutterWindowDriver::Connections {
  sd_bus* bus = nullptr;
  xlib::DisplayPtr display;
  Window stage = 0;
  ~Connections() { sd_bus_flush_close_unref(bus); }
};

MutterWindowDriver::MutterWindowDriver() : connections_(std::make_unique<Connections>()) {
  Check(sd_bus_open_user(&connections_->bus), "no session bus");
  const char* compositor = std::getenv("WITH_COLOUR_DESKTOP_COMPOSITOR_PID");
  if (compositor == nullptr) {
    throw std::runtime_error("run under tools/with-colour-desktop.sh --desktop gnome-wayland");
  }
  // The stage is the compositor's window on the X server below, named by its pid.
  drive::XDriver x;
  // Waits up to 10 s, as the compositor may still be starting; 0 means that no window came.
  connections_->stage = x.WaitForWindow(std::atoi(compositor), 10s);
  connections_->display.reset(XOpenDisplay(nullptr));
  if (connections_->stage == 0 || !connections_->display) {
    throw std::runtime_error("no stage window of the Mutter test compositor on DISPLAY");
  }
}

// Defined here because the unique_ptr needs the complete Connections type to delete it.
MutterWindowDriver::~MutterWindowDriver() = default;

// Fetches the whole list on each call and picks the entry by pid. If the client has several
// windows, the last one listed wins; nullopt means that it has none.
std::optional<MutterWindow> MutterWindowDriver::WindowOf(pid_t pid) {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  const int called =
      sd_bus_call_method(connections_->bus, kName, kPath, kName, "List", &error, &reply, "");
  sd_bus_error_free(&error);
  Check(called, "List");
  std::optional<MutterWindow> found;
  const auto read = [&] {
    Check(sd_bus_message_enter_container(reply, 'a', "(usiiiib)"), "the list");
    for (;;) {
      std::uint32_t client = 0;
      const char* title = nullptr;
      MutterWindow window;
      // sd-bus stores a D-Bus boolean in an int, so reading straight into the bool member would
      // write past it.
      int inPlace = 0;
      const int entries = sd_bus_message_read(reply, "(usiiiib)", &client, &title, &window.x,
                                              &window.y, &window.width, &window.height, &inPlace);
      window.inPlace = inPlace != 0;
      Check(entries, "a window");
      // 0 marks the end of the array.
      if (entries == 0) {
        return;
      }
      if (client == static_cast<std::uint32_t>(pid)) {
        // The title points into the reply, so it is copied before the reply is released.
        window.title = title;
        found = window;
      }
    }
  };
  try {
    read();
  } catch (...) {
    // Check can throw in the middle of the list, and the reply has to be released then too.
    sd_bus_message_unref(reply);
    throw;
  }
  sd_bus_message_unref(reply);
  return found;
}

// A window that is listed but not yet shown at its buffer's place keeps the wait going, and still
// gives nullopt when time runs out.
std::optional<MutterWindow> MutterWindowDriver::WaitForWindow(pid_t pid,
                                                              std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::optional<MutterWindow> window = WindowOf(pid);
  while ((!window || !window->inPlace) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
    window = WindowOf(pid);
  }
  return window && window->inPlace ? window : std::nullopt;
}

// Returns the last title seen, which on a timeout differs from `title`, or is empty when there was
// no window.
std::string MutterWindowDriver::WaitForTitle(pid_t pid, const std::string& title,
                                             std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::optional<MutterWindow> window = WindowOf(pid);
  while ((!window || window->title != title) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
    window = WindowOf(pid);
  }
  return window ? window->title : std::string();
}

// Looks the window up afresh, so a window that has moved is still hit, but does not check
// `inPlace`; WaitForWindow has to come first for the click to land on the slider.
void MutterWindowDriver::ClickSlider(pid_t pid, int channel, drive::SliderSide side) {
  const std::optional<MutterWindow> window = WindowOf(pid);
  if (!window) {
    throw std::runtime_error("no window of pid " + std::to_string(pid) + " to click");
  }
  const layout::Control& slider = layout::ControlOf(layout::SliderOf(channel));
  const int left = layout::TwipsToPixels(slider.left, kLayoutDpi);
  const int top = layout::TwipsToPixels(slider.top, kLayoutDpi);
  const int width = layout::TwipsToPixels(slider.width, kLayoutDpi);
  const int height = layout::TwipsToPixels(slider.height, kLayoutDpi);
  // A quarter of the track from either end: clear of the arrows and of the thumb near the middle.
  const int x =
      window->x + (side == drive::SliderSide::Right ? left + width * 3 / 4 : left + width / 4);
  const int y = window->y + top + height / 2;
  // The button events carry no position and act wherever the pointer is, so it has to have arrived
  // first.
  MovePointer(x, y);
  Display* display = connections_->display.get();
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  // Returns once the X server has processed the events; the client may not have reacted yet.
  XSync(display, False);
}

// `x` and `y` are on the stage. XTest wants root coordinates, so with the stage window at 50,40
// the point 10,10 becomes 60,50. The wait afterwards uses the stage coordinates again, as those
// are what Mutter reports.
void MutterWindowDriver::MovePointer(int x, int y) {
  Display* display = connections_->display.get();
  int rootX = 0;
  int rootY = 0;
  Window child = 0;
  XTranslateCoordinates(display, connections_->stage, DefaultRootWindow(display), x, y, &rootX,
                        &rootY, &child);
  // Screen -1 stands for the screen the pointer is on.
  XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
  XSync(display, False);
  WaitForPointer(x, y);
}

// Asks every 2 ms, at least once, and wants an exact match. Unlike the other waits it throws after
// its 5 s, because a click at the wrong place would mislead the test.
void MutterWindowDriver::WaitForPointer(int x, int y) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  for (;;) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const int called =
        sd_bus_call_method(connections_->bus, kName, kPath, kName, "Pointer", &error, &reply, "");
    sd_bus_error_free(&error);
    Check(called, "Pointer");
    std::int32_t atX = 0;
    std::int32_t atY = 0;
    const int read = sd_bus_message_read(reply, "ii", &atX, &atY);
    sd_bus_message_unref(reply);
    Check(read, "the pointer's place");
    if (atX == x && atY == y) {
      return;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      throw std::runtime_error("Mutter did not see the pointer arrive at " + std::to_string(x) +
                               "," + std::to_string(y));
    }
    std::this_thread::sleep_for(2ms);
  }
}

// The compositor asks each window of the pid to close and answers with an error if there is none,
// which throws here. The return does not mean that the windows are gone.
void MutterWindowDriver::AskToClose(pid_t pid) {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  const int called = sd_bus_call_method(connections_->bus, kName, kPath, kName, "Close", &error,
                                        nullptr, "u", static_cast<std::uint32_t>(pid));
  sd_bus_error_free(&error);
  Check(called, "Close");
}

}  // namespace dca::gnome
