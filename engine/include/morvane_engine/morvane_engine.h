// The app engine's embedding interface: what the native runner and the plugins use.
//
//   MeProject          where the compiled app library and its assets are, and the entry arguments
//   MeView             the GTK container the app draws into; background colour; "first-frame"
//   MePluginRegistry   implemented by MeView: hands out one registrar per plugin name
//   MePluginRegistrar  what a plugin registers its method channel with
//
// When the view is realised it schedules the start of the app: it loads the app library and calls
// its entry point `morvane_app_run` (see MeAppEntryPoint) from the main loop, after the runner has
// finished building the window and registering the plugins.
#ifndef MORVANE_ENGINE_MORVANE_ENGINE_H_
#define MORVANE_ENGINE_MORVANE_ENGINE_H_

#include <gtk/gtk.h>

#include "morvane_engine/me_messenger.h"

G_BEGIN_DECLS

// ---- project ----
#define ME_TYPE_PROJECT (me_project_get_type())
G_DECLARE_FINAL_TYPE(MeProject, me_project, ME, PROJECT, GObject)

// Finds the app library "libmorvane_app.so" in the "lib" directory beside the running executable
// and its assets in "data" beside it. MORVANE_APP_LIBRARY and MORVANE_ASSETS_DIR override them.
MeProject* me_project_new(void);
const gchar* me_project_get_app_library_path(MeProject* project);
const gchar* me_project_get_assets_path(MeProject* project);
// Copies the NULL-terminated vector (NULL means none). Never NULL afterwards: at least empty.
void me_project_set_entry_arguments(MeProject* project, char** arguments);
gchar** me_project_get_entry_arguments(MeProject* project);

// ---- plugin registry and registrars ----
#define ME_TYPE_PLUGIN_REGISTRAR (me_plugin_registrar_get_type())
G_DECLARE_FINAL_TYPE(MePluginRegistrar, me_plugin_registrar, ME, PLUGIN_REGISTRAR, GObject)

MeMessenger* me_plugin_registrar_get_messenger(MePluginRegistrar* registrar);
const gchar* me_plugin_registrar_get_plugin_name(MePluginRegistrar* registrar);
// The view the plugin belongs to (dialog parents are found from its toplevel); may be NULL.
GtkWidget* me_plugin_registrar_get_view(MePluginRegistrar* registrar);

#define ME_TYPE_PLUGIN_REGISTRY (me_plugin_registry_get_type())
G_DECLARE_INTERFACE(MePluginRegistry, me_plugin_registry, ME, PLUGIN_REGISTRY, GObject)

struct _MePluginRegistryInterface {
  GTypeInterface g_iface;
  MePluginRegistrar* (*get_registrar_for_plugin)(MePluginRegistry* registry, const gchar* name);
};

// Returns a new reference; the caller releases it after the plugin has registered.
MePluginRegistrar* me_plugin_registry_get_registrar_for_plugin(MePluginRegistry* registry,
                                                               const gchar* name);

// ---- view ----
// Signals: "first-frame" (no arguments), emitted once, from the main loop, after the app has
// called me_view_notify_first_frame.
#define ME_TYPE_VIEW (me_view_get_type())
G_DECLARE_FINAL_TYPE(MeView, me_view, ME, VIEW, GtkBin)

// The view takes its own reference to the project.
MeView* me_view_new(MeProject* project);
MeProject* me_view_get_project(MeView* view);
void me_view_set_background_color(MeView* view, const GdkRGBA* color);
void me_view_get_background_color(MeView* view, GdkRGBA* color);
MeMessenger* me_view_get_messenger(MeView* view);

// Called by the app once it has built and laid out its first screen. The view emits
// "first-frame" once, from the main loop; later calls do nothing.
void me_view_notify_first_frame(MeView* view);
gboolean me_view_has_shown_first_frame(MeView* view);

// The last error of starting the app (library missing, entry point missing), or NULL. A failed
// start is logged, shown in the view as a label named "engine-start-error" and followed by
// "first-frame", so the window still appears and says why instead of never showing.
const gchar* me_view_get_start_error(MeView* view);

// ---- the app library's side ----
// The one symbol the engine looks up in the app library. `entry_arguments` is NULL-terminated
// and valid only during the call.
#define ME_APP_ENTRY_POINT_NAME "morvane_app_run"
typedef void (*MeAppEntryPoint)(MeView* view, const gchar* const* entry_arguments,
                                MePluginRegistry* registry);

G_END_DECLS

#endif  // MORVANE_ENGINE_MORVANE_ENGINE_H_
