// Registers the native plugins linked into the runner with the engine's plugin registry.
#ifndef MORVANE_RUNNER_GENERATED_PLUGIN_REGISTRANT_H_
#define MORVANE_RUNNER_GENERATED_PLUGIN_REGISTRANT_H_

#include "morvane_engine/morvane_engine.h"

G_BEGIN_DECLS

void fl_register_plugins(MePluginRegistry* registry);

G_END_DECLS

#endif  // MORVANE_RUNNER_GENERATED_PLUGIN_REGISTRANT_H_
