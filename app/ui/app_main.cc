#include "app/ui/app_main.h"

#include <optional>

#include "app/core/log.h"
#include "app/core/platform_channel.h"
#include "app/core/secure_store.h"
#include "app/providers/printing/printing_providers.h"
#include "app/providers/sales/waiting_wallet_watch.h"
#include "app/providers/shifts/shift_provider.h"
#include "app/providers/startup/database_problem.h"
#include "app/providers/sync/sync_providers.h"
#include "app/services/api/api_client.h"
#include "app/ui/morvane_pos_app.h"
#include "app/ui/screens/common/database_problem_screen.h"
#include "app/ui/screens/common/startup_error_screen.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/widgets/common/alive_guard.h"

namespace morvane {

StartupSequence appStartupSequence() {
  StartupSequence steps;
  steps.beforeContainer("read the server address", []() -> Task<void> {
    // The container's key store (secureStoreProvider) is this same one.
    if (!ApiClient::secureStore()) {
      ApiClient::setSecureStore(std::make_shared<ChannelSecureStore>(platformMessenger()));
    }
    co_await ApiClient::configure();
  });
  steps.withContainer("restore the open shift", [](ProviderContainer* container) {
    // So that the first redirect already knows whether a shift is open.
    return container->read(shiftProvider)->restoreFromStorage();
  });
  steps.withContainer("open the database", openDatabaseAtStart);
  steps.withContainer("apply the stored printer choice", applyPersistedPrinterConfig);
  steps.withContainer("start the automatic sync", [](ProviderContainer* container) -> Task<void> {
    // Reading it creates the sync service and makes the automatic sync follow the sign-in state
    // from now on. Nobody is signed in yet, so nothing runs now.
    container->read(syncAutoStartProvider);
    co_return;
  });
  steps.withContainer("ask after wallet payments left waiting",
                      [](ProviderContainer* container) -> Task<void> {
                        // Not awaited: the gateway's answers come while staff sign in.
                        spawn(askAfterWaitingWalletsAtStart(container), "waiting wallet payments");
                        co_return;
                      });
  return steps;
}

Task<std::unique_ptr<ProviderContainer>> startApp(Gtk::Container* host, StartupSequence steps) {
  AliveGuard hostAlive(*host);
  // Themed from the start: the error screen too is shown in the app's colours.
  AppTheme::install(host->get_screen());
  std::unique_ptr<ProviderContainer> container;
  std::string failure;
  std::optional<DatabaseProblem> databaseProblem;
  try {
    container = co_await StartupSequence::run(std::move(steps));
  } catch (const StartupError& e) {
    failure = fmt::format("{}: {}", e.step(), e.what());
    databaseProblem = databaseProblemOf(e.cause());
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "unknown error";
  }
  if (!failure.empty()) logf("STARTUP", "start-up failed: {}", failure);
  if (!hostAlive.alive()) co_return container;

  Gtk::Widget* root = nullptr;
  if (container) {
    root = Gtk::make_managed<MorvanePosApp>(*container);
  } else if (databaseProblem) {
    root = Gtk::make_managed<DatabaseProblemScreen>(*databaseProblem);
  } else {
    root = Gtk::make_managed<StartupErrorScreen>(failure);
  }
  host->add(*root);
  root->show();
  co_return container;
}

}  // namespace morvane
