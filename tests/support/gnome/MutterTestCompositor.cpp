// Real libmutter as a Wayland compositor, the way Mutter's own tests run it: a nested backend that
// draws into a window of the X server named by DISPLAY, no Xwayland, one test monitor (DP-1)
// whose CRTC keeps its gamma table in memory, Mutter's own colour manager on colord and the night
// light. Its socket is $XDG_RUNTIME_DIR/mutter-test-display; org.gnome.Mutter.DisplayConfig is on
// the session bus. Without a shell there is no window list, so the tests get one from here
// (org.dca.test.MutterWindows on the session bus): each window's client, title and place on the
// stage, and a way to close it as the user would; and where Mutter has the pointer, so that a
// click can wait for the motion before it. Runs until SIGTERM.
#include <gio/gio.h>

// Mutter's headers are C and do not say so themselves.
extern "C" {
#include <clutter/clutter.h>
#include <meta-test/meta-context-test.h>
#include <meta/display.h>
#include <meta/meta-context.h>
#include <meta/meta-cursor-tracker.h>
#include <meta/window.h>
}

#include <cstdio>

namespace {

constexpr const char* kBusName = "org.dca.test.MutterWindows";
constexpr const char* kObjectPath = "/org/dca/test/MutterWindows";
constexpr const char* kInterfaceXml =
    "<node>"
    "  <interface name='org.dca.test.MutterWindows'>"
    "    <method name='List'>"
    "      <arg type='a(usiiiib)' name='windows' direction='out'/>"
    "    </method>"
    "    <method name='Pointer'>"
    "      <arg type='i' name='x' direction='out'/>"
    "      <arg type='i' name='y' direction='out'/>"
    "    </method>"
    "    <method name='Close'>"
    "      <arg type='u' name='pid' direction='in'/>"
    "    </method>"
    "  </interface>"
    "</node>";

// Whether the stage shows `window` where its buffer is. A new window is first shown elsewhere, and
// input sent to the buffer's place then lands beside it.
bool ShownInPlace(MetaWindow* window, const MetaRectangle& buffer) {
  auto* actor = CLUTTER_ACTOR(meta_window_get_compositor_private(window));
  if (actor == nullptr || !clutter_actor_is_mapped(actor)) {
    return false;
  }
  float x = 0;
  float y = 0;
  clutter_actor_get_transformed_position(actor, &x, &y);
  return static_cast<float>(buffer.x) == x && static_cast<float>(buffer.y) == y;
}

// Each window: its client's pid, its title, its buffer's place and size on the stage (the surface
// the client draws, where input lands), and whether the stage shows it there.
GVariant* ListWindows(MetaDisplay* display) {
  GVariantBuilder windows;
  g_variant_builder_init(&windows, G_VARIANT_TYPE("a(usiiiib)"));
  GList* all = meta_display_list_all_windows(display);
  for (GList* item = all; item != nullptr; item = item->next) {
    auto* window = static_cast<MetaWindow*>(item->data);
    MetaRectangle buffer{};
    meta_window_get_buffer_rect(window, &buffer);
    const char* title = meta_window_get_title(window);
    g_variant_builder_add(&windows, "(usiiiib)", static_cast<guint32>(meta_window_get_pid(window)),
                          title == nullptr ? "" : title, buffer.x, buffer.y, buffer.width,
                          buffer.height, ShownInPlace(window, buffer));
  }
  g_list_free(all);
  return g_variant_new("(a(usiiiib))", &windows);
}

// Where Mutter has seen the pointer last, on the stage.
GVariant* PointerPosition(MetaDisplay* display) {
  graphene_point_t point{};
  meta_cursor_tracker_get_pointer(meta_cursor_tracker_get_for_display(display), &point, nullptr);
  return g_variant_new("(ii)", static_cast<gint32>(point.x), static_cast<gint32>(point.y));
}

bool CloseWindowsOf(MetaDisplay* display, guint32 pid) {
  bool closed = false;
  GList* all = meta_display_list_all_windows(display);
  for (GList* item = all; item != nullptr; item = item->next) {
    auto* window = static_cast<MetaWindow*>(item->data);
    if (static_cast<guint32>(meta_window_get_pid(window)) == pid) {
      meta_window_delete(window, meta_display_get_current_time_roundtrip(display));
      closed = true;
    }
  }
  g_list_free(all);
  return closed;
}

void OnMethodCall(GDBusConnection* /*connection*/, const gchar* /*sender*/,
                  const gchar* /*objectPath*/, const gchar* /*interfaceName*/,
                  const gchar* methodName, GVariant* parameters, GDBusMethodInvocation* invocation,
                  gpointer data) {
  auto* display = meta_context_get_display(static_cast<MetaContext*>(data));
  if (g_strcmp0(methodName, "List") == 0) {
    g_dbus_method_invocation_return_value(invocation, ListWindows(display));
    return;
  }
  if (g_strcmp0(methodName, "Pointer") == 0) {
    g_dbus_method_invocation_return_value(invocation, PointerPosition(display));
    return;
  }
  guint32 pid = 0;
  g_variant_get(parameters, "(u)", &pid);
  if (!CloseWindowsOf(display, pid)) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                          "no window of pid %u", pid);
    return;
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

const GDBusInterfaceVTable kVtable = {OnMethodCall, nullptr, nullptr, {}};

void OnBusAcquired(GDBusConnection* connection, const gchar* /*name*/, gpointer data) {
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterfaceXml, nullptr);
  GError* error = nullptr;
  if (g_dbus_connection_register_object(connection, kObjectPath, node->interfaces[0], &kVtable,
                                        data, nullptr, &error) == 0) {
    std::fprintf(stderr, "mutter test compositor: %s\n", error->message);
    g_error_free(error);
    meta_context_terminate(static_cast<MetaContext*>(data));
  }
  g_dbus_node_info_unref(node);
}

int Fail(const char* step, GError* error) {
  std::fprintf(stderr, "mutter test compositor: %s failed: %s\n", step,
               error == nullptr ? "no reason given" : error->message);
  g_clear_error(&error);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  MetaContext* context =
      meta_create_test_context(META_CONTEXT_TEST_TYPE_NESTED, META_CONTEXT_TEST_FLAG_NO_X11);
  // No effects: a window that a test clicks in is shown where it is without the default plugin's
  // map animation first.
  GSettings* interface = g_settings_new("org.gnome.desktop.interface");
  g_settings_set_boolean(interface, "enable-animations", FALSE);
  g_object_unref(interface);
  GError* error = nullptr;
  if (!meta_context_configure(context, &argc, &argv, &error)) {
    return Fail("configure", error);
  }
  // The test context's configure step makes every warning fatal, as Mutter's own tests want; a
  // compositor that the tests only drive from outside lives through Mutter's warnings about its
  // rig (a profile file that went before Mutter looked at it, a missing session manager).
  g_log_set_always_fatal(G_LOG_FLAG_FATAL);
  if (!meta_context_setup(context, &error)) {
    return Fail("setup", error);
  }
  if (!meta_context_start(context, &error)) {
    return Fail("start", error);
  }
  const guint owner = g_bus_own_name(G_BUS_TYPE_SESSION, kBusName, G_BUS_NAME_OWNER_FLAGS_NONE,
                                     OnBusAcquired, nullptr, nullptr, context, nullptr);
  meta_context_notify_ready(context);
  const int status = meta_context_run_main_loop(context, &error) ? 0 : Fail("main loop", error);
  g_bus_unown_name(owner);
  g_object_unref(context);
  return status;
}
