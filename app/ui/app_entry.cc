// The app library's one C entry point, called by the engine once the window is built.
#include <gtkmm.h>

#include "app/core/log.h"
#include "app/core/platform_channel.h"
#include "morvane_engine/morvane_engine.h"

extern "C" G_MODULE_EXPORT void morvane_app_run(MeView* view, const gchar* const* entry_arguments,
                                                MePluginRegistry* registry) {
  // The host is plain C GTK: gtkmm must wire its wrappers before the first Glib::wrap.
  Gtk::Main::init_gtkmm_internals();
  morvane::setPlatformMessenger(me_view_get_messenger(view));
  // The entry arguments are accepted and deliberately not read: nothing on the command line
  // changes how the terminal behaves.

  auto* root = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  root->set_name("app-root");
  gtk_container_add(GTK_CONTAINER(view), GTK_WIDGET(root->gobj()));
  root->show();
  me_view_notify_first_frame(view);
}
