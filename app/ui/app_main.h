// The app's main: the start-up steps, then the root view, or the start-up error screen.
#ifndef MORVANE_APP_UI_APP_MAIN_H_
#define MORVANE_APP_UI_APP_MAIN_H_

#include <gtkmm.h>

#include <memory>

#include "app/core/provider.h"
#include "app/core/task.h"
#include "app/providers/startup/startup_sequence.h"

namespace morvane {

// The start-up steps of the running app, in their order.
StartupSequence appStartupSequence();

// Awaits `steps`, then adds the root view to `host`. When a step fails, the failure is logged as
// "[STARTUP] ..." and the start-up error screen takes the root view's place (the database's own
// screen when the database could not be opened). Returns the container, which the caller keeps
// for the life of the process (null after a failure).
Task<std::unique_ptr<ProviderContainer>> startApp(Gtk::Container* host, StartupSequence steps);

}  // namespace morvane

#endif  // MORVANE_APP_UI_APP_MAIN_H_
