#include "my_application.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <stdlib.h>

#include "generated_plugin_registrant.h"
#include "morvane_engine/morvane_engine.h"

struct _MyApplication {
  GtkApplication parent_instance;
  // NULL-terminated, owned; what the engine hands to the app unchanged.
  gchar** entry_arguments;
};

G_DEFINE_TYPE(MyApplication, my_application, GTK_TYPE_APPLICATION)

gboolean my_application_use_header_bar(MyScreenKind screen_kind, const gchar* window_manager_name) {
  if (screen_kind != MY_SCREEN_KIND_X11) return TRUE;
  // Only GNOME Shell is known to draw nothing better than a client-side header bar; every other
  // X11 window manager (or none) decorates the window itself.
  return g_strcmp0(window_manager_name, "GNOME Shell") == 0;
}

static gboolean use_header_bar_for(GtkWindow* window) {
  GdkScreen* screen = gtk_window_get_screen(window);
  if (screen == NULL) return my_application_use_header_bar(MY_SCREEN_KIND_NONE, NULL);
#ifdef GDK_WINDOWING_X11
  if (GDK_IS_X11_SCREEN(screen)) {
    return my_application_use_header_bar(MY_SCREEN_KIND_X11,
                                         gdk_x11_screen_get_window_manager_name(screen));
  }
#endif
  return my_application_use_header_bar(MY_SCREEN_KIND_OTHER, NULL);
}

// The only place the window is shown: until the app has laid out its first screen the user sees
// nothing rather than an empty frame.
static void first_frame_cb(MyApplication* self, MeView* view) {
  gtk_widget_show(gtk_widget_get_toplevel(GTK_WIDGET(view)));
}

static void my_application_activate(GApplication* application) {
  MyApplication* self = MY_APPLICATION(application);

  // Another start on the same home handed over to this one: the terminal's one window comes to
  // the front (unless the app has not drawn its first screen yet, which shows it anyway).
  if (GList* windows = gtk_application_get_windows(GTK_APPLICATION(application))) {
    GtkWindow* shown = GTK_WINDOW(windows->data);
    if (gtk_widget_get_visible(GTK_WIDGET(shown))) gtk_window_present(shown);
    return;
  }

  GtkWindow* window = GTK_WINDOW(gtk_application_window_new(GTK_APPLICATION(application)));

  if (use_header_bar_for(window)) {
    GtkHeaderBar* header_bar = GTK_HEADER_BAR(gtk_header_bar_new());
    gtk_widget_show(GTK_WIDGET(header_bar));
    gtk_header_bar_set_title(header_bar, MY_APPLICATION_TITLE);
    gtk_header_bar_set_show_close_button(header_bar, TRUE);
    gtk_window_set_titlebar(window, GTK_WIDGET(header_bar));
  } else {
    gtk_window_set_title(window, MY_APPLICATION_TITLE);
  }

  gtk_window_set_default_size(window, 1280, 720);

  MeProject* project = me_project_new();
  me_project_set_entry_arguments(project, self->entry_arguments);

  MeView* view = me_view_new(project);
  GdkRGBA background;
  gdk_rgba_parse(&background, "#000000");
  me_view_set_background_color(view, &background);
  gtk_widget_show(GTK_WIDGET(view));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

  g_signal_connect_swapped(view, "first-frame", G_CALLBACK(first_frame_cb), self);
  gtk_widget_realize(GTK_WIDGET(view));

  fl_register_plugins(ME_PLUGIN_REGISTRY(view));

  gtk_widget_grab_focus(GTK_WIDGET(view));

  g_object_unref(project);
}

static gboolean my_application_local_command_line(GApplication* application, gchar*** arguments,
                                                  int* exit_status) {
  MyApplication* self = MY_APPLICATION(application);

  // Everything after the program name belongs to the app, options included. An exec with an
  // empty argv has no program name and so nothing after it.
  gchar** argv = *arguments;
  g_strfreev(self->entry_arguments);
  self->entry_arguments = g_strdupv(argv[0] != NULL ? argv + 1 : argv);

  GError* error = NULL;
  if (!g_application_register(application, NULL, &error)) {
    g_warning("Failed to register: %s", error->message);
    g_error_free(error);
    *exit_status = 1;
    return TRUE;
  }

  if (g_application_get_is_remote(application)) {
    gchar* home = my_application_home();
    g_printerr("morvane_pos already runs on this terminal's data (%s): its window is brought to "
               "the front, and this start ends.\n",
               home);
    g_free(home);
  }
  g_application_activate(application);
  *exit_status = 0;
  return TRUE;
}

static void my_application_startup(GApplication* application) {
  G_APPLICATION_CLASS(my_application_parent_class)->startup(application);
}

static void my_application_shutdown(GApplication* application) {
  G_APPLICATION_CLASS(my_application_parent_class)->shutdown(application);
}

static void my_application_dispose(GObject* object) {
  MyApplication* self = MY_APPLICATION(object);
  g_clear_pointer(&self->entry_arguments, g_strfreev);
  G_OBJECT_CLASS(my_application_parent_class)->dispose(object);
}

static void my_application_class_init(MyApplicationClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = my_application_dispose;
  G_APPLICATION_CLASS(klass)->startup = my_application_startup;
  G_APPLICATION_CLASS(klass)->activate = my_application_activate;
  G_APPLICATION_CLASS(klass)->local_command_line = my_application_local_command_line;
  G_APPLICATION_CLASS(klass)->shutdown = my_application_shutdown;
}

static void my_application_init(MyApplication* self) {}

gchar* my_application_home(void) {
  // Where the app keeps its database (UserDocumentsDir): MORVANE_DOCUMENTS_DIR, else the user's
  // documents folder.
  const gchar* chosen = g_getenv("MORVANE_DOCUMENTS_DIR");
  gchar* folder = NULL;
  if (chosen != NULL && *chosen != '\0') {
    folder = g_strdup(chosen);
  } else if (g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS) != NULL) {
    folder = g_strdup(g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS));
  } else {
    folder = g_build_filename(g_get_home_dir(), "Documents", NULL);
  }
  // One folder reached by two spellings (a trailing slash, a link) is one home. Made now as the
  // app would make it, so that the first start and a later one resolve it alike.
  gchar* absolute = g_canonicalize_filename(folder, NULL);
  g_free(folder);
  g_mkdir_with_parents(absolute, 0700);
  char* resolved = realpath(absolute, NULL);
  if (resolved == NULL) return absolute;
  g_free(absolute);
  gchar* home = g_strdup(resolved);
  free(resolved);
  return home;
}

gchar* my_application_id_for_home(const gchar* home) {
  gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, home, -1);
  gchar* id = g_strdup_printf("%s.home_%.16s", MY_APPLICATION_ID, digest);
  g_free(digest);
  return id;
}

MyApplication* my_application_new(void) {
  g_set_prgname(MY_APPLICATION_ID);
  // One terminal per home: a second start on the same home finds the first on the session bus by
  // this id and hands over to it. Terminals on other homes have other ids and run beside it. The
  // lock beside the database holds the line where the bus does not reach (another session).
  gchar* home = my_application_home();
  gchar* id = my_application_id_for_home(home);
  MyApplication* app = MY_APPLICATION(g_object_new(my_application_get_type(), "application-id", id,
                                                   "flags", G_APPLICATION_DEFAULT_FLAGS, NULL));
  g_free(id);
  g_free(home);
  return app;
}

gchar** my_application_get_entry_arguments(MyApplication* self) {
  g_return_val_if_fail(MY_IS_APPLICATION(self), NULL);
  return self->entry_arguments;
}
