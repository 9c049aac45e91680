// The installed program as a user starts it: a process of its own on the private X server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLibraryInfo>
#include <QString>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/program/ProcessRun.hpp"
#include "tests/support/program/ProgramDriver.hpp"
#include "tests/support/wayland/TestCompositor.hpp"
#include "tests/support/x11/ServerGamma.hpp"

// Last: Xlib defines macros (None, Bool) that clash with the headers above.
#include "tests/support/x11/XlibHandles.hpp"

namespace dca::program {
namespace {

using namespace std::chrono_literals;
using drive::ProgramProcess;
using drive::XWindowId;

// Where a start can open no window, the program says what is missing, in Chinese like every other
// message, whole and on one line, and ends with status 1: never Qt's abort.
class ProgramWithoutAWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && *display != '\0') << "run under tools/with-xorg.sh";
    const xlib::DisplayPtr x(XOpenDisplay(display));
    ASSERT_NE(x, nullptr) << "cannot reach the X server at " << display;
    screens_ = ScreenCount(x.get());
    // The server alone, whichever screen DISPLAY names.
    const std::string named(display);
    xServer_ = named.substr(0, named.find('.', named.rfind(':')));
  }

  // A copy of Qt's platform plugins without the Wayland ones, as on a system without qt6-wayland.
  std::string PluginsWithoutWayland() const {
    const std::filesystem::path copy = std::filesystem::path(copies_.Path()) / "platforms";
    std::filesystem::create_directory(copy);
    for (const auto& plugin : std::filesystem::directory_iterator(QtPlatformFolder())) {
      if (!plugin.path().filename().string().starts_with("libqwayland")) {
        std::filesystem::copy(plugin.path(), copy / plugin.path().filename());
      }
    }
    return copy.string();
  }

  static std::string QtPlatformFolder() {
    return (QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"))
        .toStdString();
  }

  int screens_ = 0;
  std::string xServer_;
  drive::TempDirectory copies_;
};

TEST_F(ProgramWithoutAWindow, SaysWhatIsMissingAndEndsWithStatusOne) {
  struct Case {
    const char* what;
    std::optional<std::string> display;
    std::optional<std::string> wayland;
    bool waylandPluginInstalled;
    std::optional<std::string> qtPlatform;
    std::string message;
  };
  // A screen the server lacks: XCB refuses it, and Qt's xcb platform aborts.
  const std::string noScreen = xServer_ + ".5";
  ASSERT_LE(screens_, 5) << "the server has a screen 5";
  const std::string screenMissing = "X 显示器“" + noScreen + "”没有 5 号屏幕（它只有 " +
                                    std::to_string(screens_) + " 个屏幕，编号从 0 起）";
  const std::string noXwayland = "DISPLAY 未设置，无法经 Xwayland 打开窗口";
  const std::string pluginMissing = "找不到 Qt 的平台插件“wayland”（应在“" + QtPlatformFolder() +
                                    "”中），请安装提供它的 qt6-wayland 软件包";
  const wltest::TestCompositor compositor;
  const std::string answering = compositor.SocketPath();
  const std::string silent = copies_.Path() + "/no-compositor";
  const std::vector<Case> cases{
      {"no display at all", std::nullopt, std::nullopt, true, std::nullopt,
       "没有 X 显示器：DISPLAY 和 WAYLAND_DISPLAY 都未设置。请在 X11 "
       "会话中，或在允许程序调整颜色的 "
       "Wayland 桌面（如 sway）中启动本程序。"},
      {"an X display that is not there", ":999", std::nullopt, true, std::nullopt,
       "无法打开 X 显示器“:999”。"},
      {"a screen the X display lacks", noScreen, std::nullopt, true, std::nullopt,
       screenMissing + "。"},
      {"Wayland without Qt's Wayland platform and no X", std::nullopt, answering, false,
       std::nullopt, pluginMissing + "；" + noXwayland + "。"},
      {"Wayland without Qt's Wayland platform, X without the screen", noScreen, answering, false,
       std::nullopt, pluginMissing + "；" + screenMissing + "。"},
      {"a Wayland display without windows (a bare gamma service) and no X", std::nullopt, answering,
       true, std::nullopt,
       "Wayland 显示服务器“" + answering + "”不提供窗口所需的 wl_compositor；" + noXwayland + "。"},
      {"a Wayland display that does not answer and no X", std::nullopt, silent, true, std::nullopt,
       "无法连接 Wayland 显示服务器“" + silent + "”；" + noXwayland + "。"},
      {"Wayland with the user's choice of X, without the screen", noScreen, answering, true, "xcb",
       screenMissing + "。"},
  };
  for (const Case& c : cases) {
    // A start that opened a window after all ends here, and fails.
    std::vector<std::string> command{"timeout", "20"};
    if (!c.waylandPluginInstalled) {
      // Qt always looks in its own plugin folder: a private mount hides the plugins there.
      command.insert(command.end(), {"unshare", "--mount", "--propagation", "private", "--", "sh",
                                     "-c", R"(mount --bind "$1" "$2" && shift 2 && exec "$@")",
                                     "sh", PluginsWithoutWayland(), QtPlatformFolder()});
    }
    command.insert(command.end(), {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u",
                                   "WAYLAND_SOCKET", "-u", "QT_QPA_PLATFORM", "-u",
                                   "QT_PLUGIN_PATH", "-u", "QT_QPA_PLATFORM_PLUGIN_PATH"});
    for (const auto& [name, value] :
         {std::pair{"DISPLAY", c.display}, std::pair{"WAYLAND_DISPLAY", c.wayland},
          std::pair{"QT_QPA_PLATFORM", c.qtPlatform}}) {
      if (value) {
        command.push_back(std::string(name) + "=" + *value);
      }
    }
    command.emplace_back(drive::ProgramPath());
    const drive::Finished finished = drive::RunCaptured(command);
    EXPECT_EQ(finished.status, 1) << c.what << ": " << finished.err;
    EXPECT_EQ(finished.err, "display-colour-adjuster：" + c.message + "\n") << c.what;
    std::filesystem::remove_all(std::filesystem::path(copies_.Path()) / "platforms");
  }
}

TEST_F(ProgramWithoutAWindow, WithoutItsWindowModuleItSaysWhereItLookedAndWhy) {
  // A copy of the program alone finds its module neither in the module folder nor beside it.
  const std::filesystem::path program = std::filesystem::path(copies_.Path()) / "program";
  std::filesystem::copy_file(drive::ProgramPath(), program);
  const drive::Finished finished = drive::RunCaptured({"timeout", "20", program.string()});
  EXPECT_EQ(finished.status, 1) << finished.err;
  EXPECT_THAT(
      finished.err,
      ::testing::StartsWith(
          "display-colour-adjuster：无法加载窗口模块：display-colour-adjuster-window.so: "));
  const std::string beside = copies_.Path() + "/display-colour-adjuster-window.so";
  EXPECT_THAT(finished.err,
              ::testing::HasSubstr("; " + beside + ": cannot open shared object file"));
  EXPECT_THAT(finished.err, ::testing::EndsWith("\n"));
  EXPECT_EQ(finished.err.find('\n'), finished.err.size() - 1) << "not one line";
}

class ProgramOnTheServer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x_.Connected()) << "run under tools/with-xorg.sh";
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

  drive::XDriver x_;
  xtest::ServerGamma server_;
};

TEST_F(ProgramOnTheServer, StartsWithoutTouchingTheRampAndEndsWhenClosed) {
  ProgramProcess program({});
  const XWindowId window = x_.WaitForWindow(program.Pid(), 10s);
  ASSERT_NE(window, 0U) << "the program showed no window: " << program.Stderr();
  EXPECT_EQ(x_.Title(window), "显示器颜色调整器");
  for (const unsigned long crtc : server_.DrivingCrtcs()) {
    EXPECT_EQ(server_.Read(crtc), Baseline()) << "start-up wrote a ramp";
  }

  x_.AskToClose(window);
  EXPECT_EQ(program.WaitForExit(20s), 0);
  for (const unsigned long crtc : server_.DrivingCrtcs()) {
    EXPECT_EQ(server_.Read(crtc), Baseline()) << "closing wrote a ramp";
  }
}

}  // namespace
}  // namespace dca::program
