// Engine-internal: only the view creates registrars.
#ifndef MORVANE_ENGINE_ME_PLUGIN_REGISTRAR_PRIVATE_H_
#define MORVANE_ENGINE_ME_PLUGIN_REGISTRAR_PRIVATE_H_

#include "morvane_engine/morvane_engine.h"

G_BEGIN_DECLS

// Holds a reference to the messenger and a weak pointer to the view.
MePluginRegistrar* me_plugin_registrar_new(const gchar* plugin_name, MeMessenger* messenger,
                                           GtkWidget* view);

G_END_DECLS

#endif  // MORVANE_ENGINE_ME_PLUGIN_REGISTRAR_PRIVATE_H_
