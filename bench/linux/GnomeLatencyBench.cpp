// How long a slider step takes to reach the screen under a real Mutter
// (tools/with-colour-desktop.sh on a server with two monitors): from the step until Mutter has
// written the new ramp to every CRTC, read back through RandR. The step through the controller and
// the colour-profile backend is measured beside the bare colord calls for a profile of the same
// kind (file renamed into the ICC folder, CreateProfileWithFd and AddProfile, which puts it first,
// on each output), in turn, 200 steps each; the medians are compared, and with the goal of one
// frame at 60 Hz.
#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/AdjusterController.hpp"
#include "bench/linux/PlainServices.hpp"
#include "core/ChannelAdjust.hpp"
#include "platform/linux/colour/ColourDesktop.hpp"
#include "platform/linux/colour/IccProfile.hpp"
#include "platform/linux/colour/ProfileFolder.hpp"
#include "tests/support/ControllerState.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using Words = std::array<std::uint16_t, 768>;
constexpr int kSteps = 200;
constexpr double kFrameMs = 1000.0 / 60.0;

// What Mutter 43 puts on a CRTC for a calibration at 6500 K: each word through a float, truncated.
Words MutterWords(const dca::GammaRamp& ramp) {
  Words words{};
  for (std::size_t w = 0; w < words.size(); ++w) {
    const auto through = static_cast<float>(static_cast<std::uint16_t>(ramp.words[w]) / 65535.0);
    words[w] = static_cast<std::uint16_t>(static_cast<double>(through) * 65535.0);
  }
  return words;
}

dca::GammaRamp RampAt(int channel, int percent) {
  const dca::GammaRamp base = dca::IdentityRamp();
  dca::GammaRamp out = base;
  static_cast<void>(dca::AdjustChannel(base, out, static_cast<dca::ChannelPercent>(percent),
                                       static_cast<dca::ChannelIndex>(channel)));
  return out;
}

// The CRTCs of the monitors, read through an XCB connection of the benchmark's own.
class Crtcs {
 public:
  Crtcs() : connection_(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(connection_) != 0) {
      return;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    auto* res = xcb_randr_get_screen_resources_current_reply(
        connection_, xcb_randr_get_screen_resources_current(connection_, root), nullptr);
    if (res == nullptr) {
      return;
    }
    const xcb_randr_crtc_t* crtcs = xcb_randr_get_screen_resources_current_crtcs(res);
    for (int i = 0; i < xcb_randr_get_screen_resources_current_crtcs_length(res); ++i) {
      auto* info = xcb_randr_get_crtc_info_reply(
          connection_, xcb_randr_get_crtc_info(connection_, crtcs[i], res->config_timestamp),
          nullptr);
      if (info != nullptr && info->num_outputs > 0) {
        crtcs_.push_back(crtcs[i]);
      }
      std::free(info);
    }
    std::free(res);
  }
  ~Crtcs() { xcb_disconnect(connection_); }
  Crtcs(const Crtcs&) = delete;
  Crtcs& operator=(const Crtcs&) = delete;

  [[nodiscard]] std::size_t Count() const { return crtcs_.size(); }
  // Waits until every CRTC reads `words`; false after two seconds.
  bool WaitFor(const Words& words) {
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    for (const xcb_randr_crtc_t crtc : crtcs_) {
      while (Read(crtc) != words) {
        if (Clock::now() > deadline) {
          return false;
        }
      }
    }
    return true;
  }

 private:
  Words Read(xcb_randr_crtc_t crtc) {
    Words words{};
    auto* gamma = xcb_randr_get_crtc_gamma_reply(
        connection_, xcb_randr_get_crtc_gamma(connection_, crtc), nullptr);
    if (gamma != nullptr && gamma->size == 256) {
      std::memcpy(words.data(), xcb_randr_get_crtc_gamma_red(gamma), 512);
      std::memcpy(words.data() + 256, xcb_randr_get_crtc_gamma_green(gamma), 512);
      std::memcpy(words.data() + 512, xcb_randr_get_crtc_gamma_blue(gamma), 512);
    }
    std::free(gamma);
    return words;
  }

  xcb_connection_t* connection_;
  std::vector<xcb_randr_crtc_t> crtcs_;
};

// colord over sd-bus with nothing of the program's in between.
class BareColord {
 public:
  BareColord() {
    if (sd_bus_open_system(&bus_) < 0) {
      bus_ = nullptr;
    }
  }
  ~BareColord() { sd_bus_flush_close_unref(bus_); }
  BareColord(const BareColord&) = delete;
  BareColord& operator=(const BareColord&) = delete;

  // The path of the call's answer ("o"), empty when it failed.
  template <class... Arguments>
  std::string Call(const char* path, const char* interface, const char* method, const char* types,
                   Arguments... arguments) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    std::string answer;
    if (sd_bus_call_method(bus_, "org.freedesktop.ColorManager", path, interface, method, &error,
                           &reply, types, arguments...) >= 0) {
      const char* object = nullptr;
      answer = sd_bus_message_read(reply, "o", &object) > 0 ? object : "ok";
    } else {
      lastError_ = std::string(method) + ": " + (error.message != nullptr ? error.message : "");
    }
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    return answer;
  }

  [[nodiscard]] const std::string& LastError() const { return lastError_; }

  std::vector<std::string> Devices() {
    std::vector<std::string> devices;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    if (sd_bus_call_method(bus_, "org.freedesktop.ColorManager", "/org/freedesktop/ColorManager",
                           "org.freedesktop.ColorManager", "GetDevicesByKind", &error, &reply, "s",
                           "display") >= 0 &&
        sd_bus_message_enter_container(reply, 'a', "o") >= 0) {
      const char* path = nullptr;
      while (sd_bus_message_read(reply, "o", &path) > 0) {
        devices.emplace_back(path);
      }
    }
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    return devices;
  }

 private:
  sd_bus* bus_ = nullptr;
  std::string lastError_;
};

// The bare calls for one step: each output's profile made its default.
class BarePath {
 public:
  explicit BarePath(dca::colour::ProfileFolder folder)
      : folder_(std::move(folder)), devices_(colord_.Devices()) {
    auto srgb = dca::colour::ProfileWithCalibration({}, dca::IdentityRamp(), "sRGB");
    srgb_ = srgb ? *srgb : dca::colour::ProfileBytes();
  }

  [[nodiscard]] bool Ready() const { return !devices_.empty() && !srgb_.empty(); }

  // The profiles of `ramp`, made beforehand: the bare path only registers them.
  std::vector<dca::colour::ProfileBytes> ProfilesOf(const dca::GammaRamp& ramp) const {
    std::vector<dca::colour::ProfileBytes> profiles;
    for (std::size_t i = 0; i < devices_.size(); ++i) {
      auto bytes = dca::colour::ProfileWithCalibration(srgb_, ramp, "bare " + std::to_string(i));
      profiles.push_back(bytes ? *bytes : dca::colour::ProfileBytes());
    }
    return profiles;
  }

  bool Step(const std::vector<dca::colour::ProfileBytes>& profiles) {
    for (std::size_t i = 0; i < devices_.size(); ++i) {
      const std::string md5 = dca::colour::Md5Hex(profiles[i]);
      const std::string path = folder_.ProfilePath("bare" + std::to_string(i), md5);
      auto pending = folder_.WriteHidden(path, profiles[i]);
      if (!pending) {
        return false;
      }
      const std::string profile =
          colord_.Call("/org/freedesktop/ColorManager", "org.freedesktop.ColorManager",
                       "CreateProfileWithFd", "ssha{ss}", ("icc-" + md5).c_str(), "normal",
                       pending->readable.get(), 1, "Filename", path.c_str());
      // colord adds a profile it has a mapping for by itself, with the mapping's old time: then
      // it has to be made the default.
      if (profile.empty() || rename(pending->hiddenPath.c_str(), path.c_str()) != 0 ||
          (colord_
               .Call(devices_[i].c_str(), "org.freedesktop.ColorManager.Device", "AddProfile", "so",
                     "hard", profile.c_str())
               .empty() &&
           colord_
               .Call(devices_[i].c_str(), "org.freedesktop.ColorManager.Device",
                     "MakeProfileDefault", "o", profile.c_str())
               .empty())) {
        std::fprintf(stderr, "%s\n", colord_.LastError().c_str());
        return false;
      }
      made_.push_back({profile, path});
    }
    return true;
  }

  // Untimed: every profile but the last step's out of colord (and so off its device), off the
  // disk.
  void Tidy() {
    while (made_.size() > devices_.size()) {
      const Made& old = made_.front();
      static_cast<void>(colord_.Call("/org/freedesktop/ColorManager",
                                     "org.freedesktop.ColorManager", "DeleteProfile", "o",
                                     old.profile.c_str()));
      unlink(old.file.c_str());
      made_.erase(made_.begin());
    }
  }

 private:
  struct Made {
    std::string profile;
    std::string file;
  };
  dca::colour::ProfileFolder folder_;
  BareColord colord_;
  std::vector<std::string> devices_;
  dca::colour::ProfileBytes srgb_;
  std::vector<Made> made_;
};

// GNOME's colour-profile screen, as the session's choice gives it on Mutter.
class GnomeDisplay final : public dca::DisplayGammaService {
 public:
  explicit GnomeDisplay(dca::Log& log) : log_(log) {}
  [[nodiscard]] dca::OpenedScreen OpenScreen() override {
    return dca::colour::OpenColourDesktopScreen(log_, dca::colour::ColourDesktop::Gnome,
                                                dca::ChangeWatch::Watched);
  }

 private:
  dca::Log& log_;
};

// What goes wrong on the way shows on standard error.
class ErrorLog final : public dca::Log {
 public:
  void Write(std::string_view message) override {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  }
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  Crtcs crtcs;
  auto folder = dca::colour::ProfileFolder::OfUser();
  if (crtcs.Count() == 0 || !folder) {
    std::fprintf(stderr,
                 "run under tools/with-xorg.sh and tools/with-colour-desktop.sh --desktop gnome\n");
    return 1;
  }
  ErrorLog log;
  GnomeDisplay display(log);
  dca::bench::NoShell shell;
  dca::bench::NoBox box;
  dca::bench::NoFiles files;
  dca::bench::NoProcess process;
  dca::bench::PlainView view;
  dca::AdjusterController controller(view, {display, shell, box, files, process, log});
  controller.OnWindowLoad();
  if (dca::StateOf(controller).outputs.size() != crtcs.Count()) {
    std::fprintf(stderr, "the program sees %zu outputs, the X server %zu\n",
                 dca::StateOf(controller).outputs.size(), crtcs.Count());
    return 1;
  }
  BarePath bare(std::move(*folder));
  if (!bare.Ready()) {
    std::fprintf(stderr, "colord lists no display\n");
    return 1;
  }

  std::vector<double> program;
  std::vector<double> direct;
  for (int step = 0; step < kSteps; ++step) {
    // The program moves green, the bare path red, so that every step changes the screen.
    const int percent = step % 50 + 1;
    view.values[1] = percent;
    const Words programWords = MutterWords(RampAt(1, percent));
    auto start = Clock::now();
    controller.OnSliderChanged();
    if (!crtcs.WaitFor(programWords)) {
      std::fprintf(stderr, "step %d: the program's ramp did not reach the screen\n", step);
      return 1;
    }
    program.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());

    const dca::GammaRamp ramp = RampAt(0, -percent);
    const auto profiles = bare.ProfilesOf(ramp);
    const Words bareWords = MutterWords(ramp);
    start = Clock::now();
    if (!bare.Step(profiles) || !crtcs.WaitFor(bareWords)) {
      std::fprintf(stderr, "step %d: the bare calls' ramp did not reach the screen\n", step);
      return 1;
    }
    direct.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    bare.Tidy();
  }
  const double programMedian = Median(program);
  const double bareMedian = Median(direct);
  std::printf("slider step to Mutter's CRTC write, %zu outputs, median of %d steps:\n",
              crtcs.Count(), kSteps);
  std::printf("  through the program:  %.2f ms (max %.2f ms)\n", programMedian,
              *std::max_element(program.begin(), program.end()));
  std::printf("  bare colord calls:    %.2f ms (max %.2f ms)\n", bareMedian,
              *std::max_element(direct.begin(), direct.end()));
  std::printf("ratio program / bare colord calls: %.3f\n", programMedian / bareMedian);
  std::printf("program / one frame at 60 Hz: %.3f (goal <= 1)\n", programMedian / kFrameMs);
  return 0;
}
