// The native runner's application: one window hosting the app engine's view.
#ifndef MORVANE_RUNNER_MY_APPLICATION_H_
#define MORVANE_RUNNER_MY_APPLICATION_H_

#include <gtk/gtk.h>

G_BEGIN_DECLS

G_DECLARE_FINAL_TYPE(MyApplication, my_application, MY, APPLICATION, GtkApplication)

// Reverse-DNS id; the program name, and the start of each home's application id.
#define MY_APPLICATION_ID "com.morvane.morvane_pos"
// Window and header-bar title.
#define MY_APPLICATION_TITLE "morvane_pos"

// Unique per home: a second start on the same home activates the first (which brings its window
// to the front) and ends.
MyApplication* my_application_new(void);

// The folder the app keeps its database in, as an absolute path with links resolved where it
// exists. Free with g_free.
gchar* my_application_home(void);
// The application id of the terminal on `home`. Free with g_free.
gchar* my_application_id_for_home(const gchar* home);

// The arguments after the program name, as handed to the engine; NULL before the command line has
// been handled and after dispose.
gchar** my_application_get_entry_arguments(MyApplication* self);

// What kind of display server the window's screen belongs to.
typedef enum {
  MY_SCREEN_KIND_NONE,   // no screen at all
  MY_SCREEN_KIND_OTHER,  // not X11 (Wayland, Broadway)
  MY_SCREEN_KIND_X11,
} MyScreenKind;

// True when the window gets a header bar (client-side title and close button), false when only
// the window title is set and the window manager decorates the window. `window_manager_name` as
// GDK reports it; NULL when it reports none.
gboolean my_application_use_header_bar(MyScreenKind screen_kind, const gchar* window_manager_name);

G_END_DECLS

#endif  // MORVANE_RUNNER_MY_APPLICATION_H_
