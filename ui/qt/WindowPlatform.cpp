#include "ui/qt/WindowPlatform.hpp"

#include <wayland-client.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibrary>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/CommandLineMessages.hpp"
#include "app/Texts.hpp"
#include "platform/UniqueHandle.hpp"
#include "platform/linux/x11/XcbHandles.hpp"

namespace dca::qt {
namespace {

using Opens = std::expected<void, std::string>;

// What Qt's platform plugins declare themselves as.
constexpr auto kPlatformInterface =
    "org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface.5.3";

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::string Quoted(std::string_view name) {
  return Joined({texts::kPathOpen, name, texts::kPathClose});
}

QString QtPlatformFolder() {
  return QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms");
}

// Where Qt looks for a platform plugin: the folder named for platforms alone, the plugin folders
// named by the user, its own, and the program's.
QStringList PlatformPluginFolders() {
  QStringList folders;
  if (const QString only = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH"); !only.isEmpty()) {
    folders << only;
  }
  for (const QString& path :
       qEnvironmentVariable("QT_PLUGIN_PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts)) {
    folders << path + QStringLiteral("/platforms");
  }
  folders << QtPlatformFolder();
  std::error_code unknown;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", unknown);
  if (!unknown) {
    folders << QString::fromStdString(program.parent_path().string()) +
                   QStringLiteral("/platforms");
  }
  return folders;
}

// The platform names a plugin file answers to, read from its metadata without loading it.
QStringList PlatformKeys(const QString& file) {
  const QJsonObject metaData = QPluginLoader(file).metaData();
  if (metaData.value(QStringLiteral("IID")).toString() != QLatin1String(kPlatformInterface)) {
    return {};
  }
  QStringList keys;
  const QJsonArray declared =
      metaData.value(QStringLiteral("MetaData")).toObject().value(QStringLiteral("Keys")).toArray();
  for (const QJsonValue& key : declared) {
    keys << key.toString();
  }
  return keys;
}

bool HasPlatformPlugin(const QString& platform) {
  for (const QString& folder : PlatformPluginFolders()) {
    const QDir dir(folder);
    for (const QString& file : dir.entryList(QDir::Files)) {
      if (QLibrary::isLibrary(file) &&
          PlatformKeys(dir.filePath(file)).contains(platform, Qt::CaseInsensitive)) {
        return true;
      }
    }
  }
  return false;
}

std::string CannotOpenX(const std::string& display) {
  return Joined({texts::kCannotOpenXDisplay, Quoted(display)});
}

// The screens of the X server that `display` names, whichever screen it asks for; nullopt when the
// server cannot be reached.
std::optional<int> ScreenCount(const std::string& display) {
  const std::size_t colon = display.rfind(':');
  const std::string server =
      colon == std::string::npos ? display : display.substr(0, display.find('.', colon));
  const x11::Connection connection(xcb_connect(server.c_str(), nullptr));
  if (xcb_connection_has_error(connection.get()) != 0) {
    return std::nullopt;
  }
  return xcb_setup_roots_length(xcb_get_setup(connection.get()));
}

// Qt's xcb platform gives up on a display it cannot reach and on a screen the display lacks, which
// XCB refuses to connect to.
Opens OpensOnX() {
  const std::string display = Environment("DISPLAY");
  if (display.empty()) {
    return std::unexpected(std::string(texts::kNoXwayland));
  }
  int screen = 0;
  const x11::Connection connection(xcb_connect(display.c_str(), &screen));
  const int error = xcb_connection_has_error(connection.get());
  if (error == 0 && screen < xcb_setup_roots_length(xcb_get_setup(connection.get()))) {
    return {};
  }
  // A server that could not be reached is not tried again: a remote one would make the user
  // wait out its timeout twice.
  if (error != 0 && error != XCB_CONN_CLOSED_INVALID_SCREEN) {
    return std::unexpected(CannotOpenX(display));
  }
  const std::optional<int> screens = ScreenCount(display);
  if (!screens) {
    return std::unexpected(CannotOpenX(display));
  }
  return std::unexpected(Joined({texts::kXScreenMissing, Quoted(display), texts::kXScreenNumber,
                                 std::to_string(screen), texts::kXScreenCount,
                                 std::to_string(*screens), texts::kXScreenCountEnd}));
}

// Qt's Wayland window takes the compositor's surfaces (wl_compositor) for granted, and crashes on
// a compositor without them, such as a bare gamma service.
bool OffersSurfaces(wl_display* display) {
  static constexpr wl_registry_listener kListener{
      .global =
          [](void* offered, wl_registry* /*registry*/, std::uint32_t /*name*/,
             const char* interface, std::uint32_t /*version*/) {
            if (std::string_view(interface) == "wl_compositor") {
              *static_cast<bool*>(offered) = true;
            }
          },
      .global_remove = [](void* /*offered*/, wl_registry* /*registry*/, std::uint32_t /*name*/) {},
  };
  bool offered = false;
  const UniqueHandle<wl_registry*, &wl_registry_destroy> registry(wl_display_get_registry(display));
  wl_registry_add_listener(registry.get(), &kListener, &offered);
  return wl_display_roundtrip(display) >= 0 && offered;
}

Opens OpensOnWayland(const std::string& platform) {
  if (!HasPlatformPlugin(QString::fromStdString(platform))) {
    const QByteArray folder = QtPlatformFolder().toUtf8();
    return std::unexpected(
        Joined({texts::kQtPlatformPluginMissing, Quoted(platform), texts::kQtPlatformPluginFolder,
                Quoted(folder.toStdString()), texts::kQtWaylandPackage}));
  }
  // A socket handed down by the compositor can be connected once only, and that once is Qt's.
  if (!Environment("WAYLAND_SOCKET").empty()) {
    return {};
  }
  const UniqueHandle<wl_display*, &wl_display_disconnect> display(wl_display_connect(nullptr));
  if (display == nullptr) {
    return std::unexpected(
        Joined({texts::kCannotOpenWaylandDisplay, Quoted(Environment("WAYLAND_DISPLAY"))}));
  }
  if (!OffersSurfaces(display.get())) {
    return std::unexpected(Joined({texts::kWaylandDisplay, Quoted(Environment("WAYLAND_DISPLAY")),
                                   texts::kWaylandOffersNoSurfaces}));
  }
  return {};
}

// A platform other than these two is the user's own choice, left for Qt to judge.
Opens OpensOn(const std::string& entry) {
  const std::string platform = entry.substr(0, entry.find(':'));  // "xcb:option" names xcb
  if (platform == "xcb") {
    return OpensOnX();
  }
  if (platform.starts_with("wayland")) {
    return OpensOnWayland(platform);
  }
  return {};
}

std::string JoinedWith(const std::vector<std::string>& parts, std::string_view separator) {
  std::string joined;
  for (const std::string& part : parts) {
    joined += joined.empty() ? "" : separator;
    joined += part;
  }
  return joined;
}

// The entries of `platforms` (Qt's "a;b" list) from the first that opens on, or every entry's
// reason. Those after it stay for Qt to fall back on, unasked: asking connects to their display,
// and a desktop that starts Xwayland on demand would start it for a window that never uses it.
std::expected<std::string, std::string> FromTheFirstThatOpens(const QString& platforms) {
  const QStringList entries = platforms.split(QLatin1Char(';'), Qt::SkipEmptyParts);
  std::vector<std::string> reasons;
  for (qsizetype i = 0; i < entries.size(); ++i) {
    const Opens opens = OpensOn(entries[i].toStdString());
    if (opens) {
      return entries.sliced(i).join(QLatin1Char(';')).toStdString();
    }
    reasons.push_back(opens.error());
  }
  return std::unexpected(Joined({JoinedWith(reasons, texts::kReasonSeparator), texts::kFullStop}));
}

}  // namespace

std::expected<std::string, std::string> WindowPlatforms() {
  if (Environment("WAYLAND_DISPLAY").empty()) {
    if (Environment("DISPLAY").empty()) {
      return std::unexpected(std::string(texts::kNoXDisplay));
    }
    // The window must live on the X display whose gamma the program changes.
    return FromTheFirstThatOpens(QStringLiteral("xcb"));
  }
  // The gamma goes through the compositor whatever the window runs on: natively when Qt's
  // Wayland platform is installed, else under Xwayland; a list the user set is tried as given.
  const QString asked = qEnvironmentVariable("QT_QPA_PLATFORM");
  return FromTheFirstThatOpens(asked.split(QLatin1Char(';'), Qt::SkipEmptyParts).isEmpty()
                                   ? QStringLiteral("wayland;xcb")
                                   : asked);
}

}  // namespace dca::qt
