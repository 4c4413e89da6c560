// qordel-desktop: one native window whose web view opens the Qordel
// server. No business logic, no menus, no native functions for the page.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "shell_icon.h"

namespace {

constexpr const char* kProductName = "Qordel Inventory";
constexpr const char* kVersion = "0.1.0";
constexpr const char* kAppId = "com.qordel.inventory";
constexpr int kStartWidth = 1400, kStartHeight = 900;
constexpr int kMinWidth = 900, kMinHeight = 600;

#ifndef QORDEL_SHELL_URL
#define QORDEL_SHELL_URL "http://127.0.0.1:8080/"
#endif

[[noreturn]] void fail(const std::string& cause) {
  std::fprintf(stderr, "error while running %s: %s\n", kProductName, cause.c_str());
  std::exit(101);
}

// The address to open: built in, or QORDEL_SHELL_URL from the environment,
// always marked with source=desktop.
std::string start_address() {
  const char* env = std::getenv("QORDEL_SHELL_URL");
  std::string url = env && *env ? env : QORDEL_SHELL_URL;
  if (url.find("://") == std::string::npos) fail("QORDEL_SHELL_URL is not an address: " + url);
  if (url.find('/', url.find("://") + 3) == std::string::npos) url += "/";
  return url + (url.find('?') == std::string::npos ? "?" : "&") + "source=desktop";
}

// Browser zoom hot keys are off: the page is laid out for its own sizes.
gboolean swallow_zoom_keys(GtkWidget*, GdkEventKey* event, gpointer) {
  if (!(event->state & GDK_CONTROL_MASK)) return FALSE;
  switch (event->keyval) {
    case GDK_KEY_plus: case GDK_KEY_equal: case GDK_KEY_minus: case GDK_KEY_0:
    case GDK_KEY_KP_Add: case GDK_KEY_KP_Subtract: case GDK_KEY_KP_0:
      return TRUE;
    default:
      return FALSE;
  }
}

gboolean swallow_zoom_scroll(GtkWidget*, GdkEventScroll* event, gpointer) {
  return (event->state & GDK_CONTROL_MASK) ? TRUE : FALSE;
}

GdkPixbuf* brand_icon() {
  GInputStream* stream = g_memory_input_stream_new_from_data(kShellIcon, sizeof kShellIcon, nullptr);
  GdkPixbuf* icon = gdk_pixbuf_new_from_stream(stream, nullptr, nullptr);
  g_object_unref(stream);
  return icon;
}

void on_activate(GtkApplication* app, gpointer) {
  // A persistent profile under the application identifier: the session and
  // everything the page keeps survive a restart.
  gchar* data_dir = g_build_filename(g_get_user_data_dir(), kAppId, nullptr);
  gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), kAppId, nullptr);
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", data_dir,
                                                                   "base-cache-directory", cache_dir, nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  gchar* cookies = g_build_filename(data_dir, "cookies.sqlite", nullptr);
  webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(context), cookies,
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  g_free(cookies);
  g_free(data_dir);
  g_free(cache_dir);

  GtkWidget* view = webkit_web_view_new_with_context(context);
  WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  // Files dropped on the window stay with the shell; the page has no drop targets.
  gtk_drag_dest_unset(view);

  GtkWidget* window = gtk_application_window_new(app);
  gtk_widget_set_name(window, "main");
  gtk_window_set_title(GTK_WINDOW(window), kProductName);
  gtk_window_set_default_size(GTK_WINDOW(window), kStartWidth, kStartHeight);
  GdkGeometry hints{};
  hints.min_width = kMinWidth;
  hints.min_height = kMinHeight;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(GTK_WINDOW(window), TRUE);
  gtk_window_set_decorated(GTK_WINDOW(window), TRUE);
  if (GdkPixbuf* icon = brand_icon()) {
    gtk_window_set_icon(GTK_WINDOW(window), icon);
    g_object_unref(icon);
  }
  g_signal_connect(window, "key-press-event", G_CALLBACK(swallow_zoom_keys), nullptr);
  g_signal_connect(view, "scroll-event", G_CALLBACK(swallow_zoom_scroll), nullptr);

  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), start_address().c_str());
  gtk_widget_show_all(window);
  gtk_window_present(GTK_WINDOW(window));
  g_object_unref(context);
  g_object_unref(data);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--version") {
    std::printf("%s %s\n", kProductName, kVersion);
    return 0;
  }
  if (!gtk_init_check(&argc, &argv)) fail("cannot open a display");
  g_set_application_name(kProductName);
  // No single-instance lock: a second start opens a second window.
  GtkApplication* app = gtk_application_new(kAppId, G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app, "activate", G_CALLBACK(on_activate), nullptr);
  const int status = g_application_run(G_APPLICATION(app), argc, argv);
  g_object_unref(app);
  return status;
}
