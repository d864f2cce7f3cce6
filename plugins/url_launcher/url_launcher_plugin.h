#ifndef MORVANE_PLUGINS_URL_LAUNCHER_PLUGIN_H_
#define MORVANE_PLUGINS_URL_LAUNCHER_PLUGIN_H_

#include "morvane_engine/morvane_engine.h"

G_BEGIN_DECLS

// Installs the plugin's method channel handler on the registrar's messenger.
G_MODULE_EXPORT void url_launcher_plugin_register_with_registrar(MePluginRegistrar* registrar);

// The two GIO calls the launcher makes, replaceable so tests can record instead of opening a
// browser. `has_handler` tells whether some application handles the scheme; `launch` has the
// signature of g_app_info_launch_default_for_uri.
typedef struct {
  gboolean (*has_handler)(const gchar* scheme);
  gboolean (*launch)(const gchar* uri, GAppLaunchContext* context, GError** error);
} UrlLauncherBackend;

// Installs `backend` (NULL restores GIO) and returns the previous one.
G_MODULE_EXPORT UrlLauncherBackend
url_launcher_plugin_set_backend(const UrlLauncherBackend* backend);

// Whether the launcher will hand `url` to another application at all: http and https with a
// host, mailto and tel. Everything else (file, custom schemes, scripts) is refused.
G_MODULE_EXPORT gboolean url_launcher_plugin_is_allowed(const gchar* url);

G_END_DECLS

#endif  // MORVANE_PLUGINS_URL_LAUNCHER_PLUGIN_H_
