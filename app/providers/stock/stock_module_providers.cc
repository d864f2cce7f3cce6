/*
 * Publishes the stock rights of whoever is signed in and builds the stock module over the app
 * database. Each sign-in state the auth notifier reports starts its own read of the users row as a
 * separate task. Reads may finish in a different order than they began, so a shared token marks
 * the latest one, and an older result is discarded.
 */
#include "app/providers/stock/stock_module_providers.h"

#include <optional>
#include <string>
#include <utility>

#include "app/database/app_database.h"
#include "app/providers/auth/auth_provider.h"
#include "database/tables/users_table.h"

namespace morvane {
namespace {

// The arguments are taken by value because the coroutine outlives the call that starts it; its
// frame must own them while it waits for the database.
Task<InventoryPermissions> readPermissions(std::shared_ptr<AppDatabase> db,
                                           std::optional<std::string> userId,
                                           std::optional<std::string> signInRole) {
  if (!userId) co_return InventoryPermissions{};
  AppDatabase& database = *db;
  auto job = database.run([&database, id = *userId](Connection& c) {
    return c.selectFirstRow(database.usersTable(), "\"id\" = ?", {id});
  });
  const auto user = co_await std::move(job);
  if (!user) co_return InventoryPermissions{};
  // The row's role wins whenever it is not empty: an empty one with the sign-in role "cashier"
  // gives "cashier", and with no sign-in role either, the role stays "".
  const std::string role = user->role.empty() ? signInRole.value_or("") : user->role;
  co_return inventoryPermissionsFrom(user->permissions, role);
}

}  // namespace

InventoryPermissionsNotifier::InventoryPermissionsNotifier(std::shared_ptr<AppDatabase> db,
                                                           std::shared_ptr<AuthNotifier> auth)
    : db_(std::move(db)), auth_(std::move(auth)) {
  subscription_ = auth_->listen(
      [this](const AuthState& state) {
        // A newer sign-in state wins; a read that finishes after the notifier is gone is dropped.
        auto token = std::make_shared<bool>(true);
        // Once this callback returns, reading_ is the token's only owner, so replacing it here
        // expires the weak pointer of the read before.
        reading_ = token;
        // The lambda captures nothing and takes everything as parameters: captures would die with
        // the temporary closure while the coroutine is still suspended.
        spawn(
            [](InventoryPermissionsNotifier* self, std::weak_ptr<bool> token,
               std::shared_ptr<AppDatabase> db, std::optional<std::string> userId,
               std::optional<std::string> role) -> Task<void> {
              std::exception_ptr error;
              InventoryPermissions permissions;
              try {
                permissions =
                    co_await readPermissions(std::move(db), std::move(userId), std::move(role));
              } catch (...) {
                error = std::current_exception();
              }
              // This test must come before any use of self, a raw pointer: with the notifier gone
              // the lock yields null and the short circuit leaves self untouched. Errors pass the
              // same test as results.
              const auto current = token.lock();
              if (!current || current != self->reading_) co_return;
              if (error) {
                self->emitError(error);
              } else {
                self->emit(permissions);
              }
            }(this, token, db_, state.userId, state.userRole),
            "inventory permissions");
      },
      true);
}

const Provider<StockModule> stockModuleProvider("stockModuleProvider", [](Ref& ref) {
  return std::make_shared<StockModule>(ref.watch(databaseProvider), ApiClient());
});

const Provider<InventoryPermissionsNotifier> inventoryPermissionsProvider(
    "inventoryPermissionsProvider", [](Ref& ref) {
      // The auth notifier is read rather than watched, since its changes already arrive through
      // the listener.
      return std::make_shared<InventoryPermissionsNotifier>(ref.watch(databaseProvider),
                                                            ref.read(authProvider));
    });

}  // namespace morvane
