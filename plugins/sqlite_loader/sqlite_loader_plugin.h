#ifndef MORVANE_PLUGINS_SQLITE_LOADER_PLUGIN_H_
#define MORVANE_PLUGINS_SQLITE_LOADER_PLUGIN_H_

#include "morvane_engine/morvane_engine.h"

G_BEGIN_DECLS

// Installs the plugin's method channel handler on the registrar's messenger.
G_MODULE_EXPORT void sqlite_loader_plugin_register_with_registrar(MePluginRegistrar* registrar);

G_END_DECLS

#endif  // MORVANE_PLUGINS_SQLITE_LOADER_PLUGIN_H_
