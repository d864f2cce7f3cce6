// Test app library. Environment:
//   MORVANE_PROBE_OUT   file that receives the JSON report (written atomically)
//   MORVANE_PROBE_MODE  "now" (default): report, then signal the first frame (twice: the second
//                       must change nothing); "on-signal": report, then wait for SIGUSR1 before
//                       signalling it; "close": like "now", then close the window once shown.
#include <glib-unix.h>
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#include <signal.h>

#include <nlohmann/json.hpp>

#include "morvane_engine/morvane_engine.h"
#include "morvane_plugins/channels.h"

namespace {

// Acts as the app the engine starts: it records the state of window, view, plugin channels and
// application as JSON, then signals the first frame as the mode asks. The report comes first, so
// it shows the window as it was before that signal. In "on-signal" mode the entry point returns at
// once and the main loop delivers the signal later; in "close" mode the first frame queues an idle
// call that closes the window. Strings that are null become JSON null.
nlohmann::json nullable(const gchar* text) {
  return text != nullptr ? nlohmann::json(text) : nlohmann::json();
}

nlohmann::json describe(MeView* view, const gchar* const* entry_arguments) {
  nlohmann::json report;
  report["args"] = nlohmann::json::array();
  for (const gchar* const* a = entry_arguments; a != nullptr && *a != nullptr; ++a) {
    report["args"].push_back(*a);
  }
  // Null and empty vectors both give an empty "args" list; this key tells them apart.
  report["argsWasNull"] = entry_arguments == nullptr;

  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  // GTK returns the topmost ancestor whatever its type, so a view outside a window needs this
  // check. The keys set in the block below are then absent.
  GtkWindow* window = GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
  report["windowVisible"] = window != nullptr && gtk_widget_get_visible(toplevel);
  report["windowMapped"] = window != nullptr && gtk_widget_get_mapped(toplevel);
  // gboolean is an int; the comparison makes the JSON value true or false instead of 1 or 0.
  report["viewRealized"] = gtk_widget_get_realized(GTK_WIDGET(view)) != FALSE;
  report["viewIsFocusWidget"] =
      window != nullptr && gtk_window_get_focus(window) == GTK_WIDGET(view);
  if (window != nullptr) {
    report["windowTitle"] = nullable(gtk_window_get_title(window));
    GtkWidget* titlebar = gtk_window_get_titlebar(window);
    if (titlebar != nullptr && GTK_IS_HEADER_BAR(titlebar)) {
      report["titlebar"] = "header-bar";
      report["headerBarTitle"] = nullable(gtk_header_bar_get_title(GTK_HEADER_BAR(titlebar)));
      report["closeButton"] =
          gtk_header_bar_get_show_close_button(GTK_HEADER_BAR(titlebar)) != FALSE;
      report["headerBarVisible"] = gtk_widget_get_visible(titlebar) != FALSE;
    } else {
      report["titlebar"] = titlebar != nullptr ? G_OBJECT_TYPE_NAME(titlebar) : "none";
    }
    gint width = 0, height = 0;
    // The requested size, not the current one, so it means something while the window is still
    // hidden.
    gtk_window_get_default_size(window, &width, &height);
    report["defaultSize"] = {width, height};
    report["windowType"] = G_OBJECT_TYPE_NAME(window);
#ifdef GDK_WINDOWING_X11
    GdkScreen* screen = gtk_window_get_screen(window);
    // On a non-X11 screen the key is left out altogether, which differs from a null name.
    if (GDK_IS_X11_SCREEN(screen)) {
      report["windowManager"] = nullable(gdk_x11_screen_get_window_manager_name(screen));
    }
#endif
  }
  GdkRGBA background;
  me_view_get_background_color(view, &background);
  report["background"] = {background.red, background.green, background.blue, background.alpha};

  MeMessenger* messenger = me_view_get_messenger(view);
  report["channels"] = nlohmann::json::array();
  for (const char* channel : {morvane::channels::kFileSelector, morvane::channels::kSecureStore,
                              morvane::channels::kAudioRecorder, morvane::channels::kSqliteLoader,
                              morvane::channels::kUrlLauncher}) {
    // Listed in the order of this loop, not the order of registration.
    if (me_messenger_has_handler(messenger, channel)) report["channels"].push_back(channel);
  }
  report["prgname"] = nullable(g_get_prgname());
  GApplication* application = g_application_get_default();
  report["applicationId"] =
      nullable(application != nullptr ? g_application_get_application_id(application) : nullptr);
  return report;
}

// GLib calls this from the main loop, not from the signal handler itself, so GTK calls are allowed
// here.
gboolean on_usr1(gpointer view) {
  me_view_notify_first_frame(ME_VIEW(view));
  return G_SOURCE_REMOVE;
}

gboolean close_window(gpointer view) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  if (GTK_IS_WINDOW(toplevel)) gtk_window_close(GTK_WINDOW(toplevel));
  return G_SOURCE_REMOVE;
}

// Closing waits for the idle call, so the emission ends and its other handlers have run before the
// window goes.
void close_after_first_frame(MeView* view, gpointer) { g_idle_add(close_window, view); }

}  // namespace

// C linkage and export keep the symbol name plain, so the engine can look it up as
// morvane_app_run.
extern "C" G_MODULE_EXPORT void morvane_app_run(MeView* view, const gchar* const* entry_arguments,
                                                MePluginRegistry* registry) {
  const gchar* out = g_getenv("MORVANE_PROBE_OUT");
  const gchar* mode = g_getenv("MORVANE_PROBE_MODE");
  if (mode == nullptr) mode = "now";

  if (out != nullptr) {
    std::string text = describe(view, entry_arguments).dump();
    g_autoptr(GError) error = nullptr;
    // A failed write is only printed and the run goes on; a waiting test notices by the missing
    // report.
    if (!g_file_set_contents(out, text.c_str(), static_cast<gssize>(text.size()), &error)) {
      g_printerr("probe: cannot write %s: %s\n", out, error->message);
    }
  }

  if (g_strcmp0(mode, "on-signal") == 0) {
    g_unix_signal_add(SIGUSR1, on_usr1, view);
    return;
  }
  if (g_strcmp0(mode, "close") == 0) {
    // Connected before the notification below, or the signal could be missed. A mode that matches
    // neither comparison behaves like "now".
    g_signal_connect(view, "first-frame", G_CALLBACK(close_after_first_frame), nullptr);
  }
  me_view_notify_first_frame(view);
  me_view_notify_first_frame(view);
}
