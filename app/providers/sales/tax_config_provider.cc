#include "app/providers/sales/tax_config_provider.h"

#include <memory>

#include "app/core/state_notifier.h"
#include "app/database/app_database.h"
#include "app/database/daos/sync_dao.h"
#include "app/providers/auth/auth_provider.h"
#include "app/providers/sales/cart_provider.h"

namespace morvane {

const Provider<AsyncNotifier<TaxConfig>> taxConfigProvider(
    "taxConfigProvider", [](Ref& ref) -> std::shared_ptr<AsyncNotifier<TaxConfig>> {
      std::shared_ptr<AppDatabase> db = ref.watch(databaseProvider);
      // The store is made on first use; make it here, on the main loop, not on the worker.
      const SyncDao* settings = &db->syncDao();
      return db->watch<TaxConfig>([settings](Connection& c) {
        return TaxConfig::fromSettings(settings->getAllBusinessSettings(c));
      });
    });

const Provider<bool> taxConfigAtSignInProvider("taxConfigAtSignInProvider", [](Ref& ref) {
  ProviderContainer* container = &ref.container();
  auto following = std::make_shared<Subscription>();
  auto signedIn = std::make_shared<bool>(false);
  // The holder is taken from the container at each sign-in: after a re-activation it is a new one.
  auto signIns = std::make_shared<Subscription>(ref.read(authProvider)->listen(
      [container, following, signedIn](const AuthState& state) {
        if (state.isAuthenticated && !*signedIn) {
          *following = container->read(taxConfigProvider)
                           ->listen(
                               [container](const AsyncValue<TaxConfig>& config) {
                                 if (!config.value || config.isLoading) return;
                                 // A sync writes the settings again as they were: the cart, and
                                 // the pages that follow it, hear only of a change.
                                 auto cart = container->read(cartProvider);
                                 if (cart->state().taxConfig == *config.value) return;
                                 cart->setTaxConfig(*config.value);
                               },
                               true);
        }
        *signedIn = state.isAuthenticated;
      },
      true));
  ref.onDispose([signIns, following] {
    signIns->cancel();
    following->cancel();
  });
  return std::make_shared<bool>(true);
});

}  // namespace morvane
