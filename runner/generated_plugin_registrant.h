// Registers the native plugins with the engine's plugin registry: those linked into the runner at
// once, the audio recorder's library with the first call on its channel.
#ifndef MORVANE_RUNNER_GENERATED_PLUGIN_REGISTRANT_H_
#define MORVANE_RUNNER_GENERATED_PLUGIN_REGISTRANT_H_

#include "morvane_engine/morvane_engine.h"

G_BEGIN_DECLS

void fl_register_plugins(MePluginRegistry* registry);

G_END_DECLS

#endif  // MORVANE_RUNNER_GENERATED_PLUGIN_REGISTRANT_H_
