// The stock module for the screens, and the signed-in user's stock rights.
#ifndef MORVANE_APP_PROVIDERS_STOCK_STOCK_MODULE_PROVIDERS_H_
#define MORVANE_APP_PROVIDERS_STOCK_STOCK_MODULE_PROVIDERS_H_

#include <memory>

#include "app/core/async_value.h"
#include "app/core/provider.h"
#include "app/core/state_notifier.h"
#include "app/services/stock/inventory_permissions.h"
#include "app/services/stock/stock_module.h"

namespace morvane {

class AppDatabase;
class AuthNotifier;

// Read again on every change of the sign-in state: nothing without a signed-in user or a users
// row; otherwise the row's permissions with its role (the sign-in role when the row has none).
class InventoryPermissionsNotifier : public AsyncNotifier<InventoryPermissions> {
 public:
  InventoryPermissionsNotifier(std::shared_ptr<AppDatabase> db, std::shared_ptr<AuthNotifier> auth);

 private:
  std::shared_ptr<AppDatabase> db_;
  std::shared_ptr<AuthNotifier> auth_;
  std::shared_ptr<bool> reading_;  // the read whose answer counts
  Subscription subscription_;
};

extern const Provider<StockModule> stockModuleProvider;
extern const Provider<InventoryPermissionsNotifier> inventoryPermissionsProvider;

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_STOCK_STOCK_MODULE_PROVIDERS_H_
