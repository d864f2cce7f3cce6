/*
 * Works out what the signed-in user may do in the catalog and keeps the answer current. The
 * notifier hands the user id and role of the sign-in state to a coroutine, which reads that user's
 * row from the local database and passes its permissions text and role to a plain rule. A change
 * of the sign-in state runs the same path again. No user id, no row or no readable permissions
 * ends in no rights, unless the role alone grants them.
 */
#include "app/providers/catalog/catalog_permissions.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "app/database/app_database.h"
#include "app/database/relational/connection.h"
#include "app/providers/auth/auth_provider.h"
#include "app/utils/bounded_json.h"
#include "app/utils/json_fields.h"
#include "app/utils/text.h"
#include "database/tables/users_table.h"

namespace morvane {
namespace {

Task<CatalogPermissions> loadPermissions(AppDatabase& db, std::optional<std::string> userId,
                                         std::optional<std::string> signInRole) {
  if (!userId) co_return CatalogPermissions{};
  auto reading = db.run([&db, id = *userId](Connection& c) {
    return c.selectFirstRow(db.usersTable(), "\"id\" = ?", {id});
  });
  const std::optional<LocalUser> user = co_await std::move(reading);
  if (!user) co_return CatalogPermissions{};
  // The row's role wins and the sign-in role only fills an empty one: a row with "cashier" stays
  // "cashier" even when the sign-in says "owner".
  const std::string role = user->role.empty() ? signInRole.value_or("") : user->role;
  co_return catalogPermissionsFrom(user->permissions, role);
}

}  // namespace

CatalogPermissions catalogPermissionsFrom(const std::string& permissions, const std::string& role) {
  if (role == "manager" || role == "admin" || role == "owner") return {true, true};
  if (trimmed(permissions).empty()) return {};
  const auto decoded = parseBoundedJson(permissions);
  if (decoded.is_discarded() || !decoded.is_object()) return {};
  const auto catalog = decoded.find("catalog");
  // A missing or non-object "catalog" grants nothing, while {"catalog":{"create":true}} gives
  // create without update.
  if (catalog == decoded.end() || !catalog->is_object()) return {};
  return {jsonFlag(*catalog, "create"), jsonFlag(*catalog, "update")};
}

// The base is built before auth_, so its loader takes the weak copy while the parameter still
// holds the pointer. The body has to use auth_, because the parameter has been moved from by then.
CatalogPermissionsNotifier::CatalogPermissionsNotifier(std::shared_ptr<AuthNotifier> auth,
                                                       AppDatabase& db)
    : AsyncNotifier<CatalogPermissions>([&db, weak = std::weak_ptr<AuthNotifier>(auth)] {
        const auto signedIn = weak.lock();
        if (!signedIn) return loadPermissions(db, std::nullopt, std::nullopt);
        const AuthState& s = signedIn->state();
        return loadPermissions(db, s.userId, s.userRole);
      }),
      auth_(std::move(auth)) {
  authChanges_ = auth_->listen([this](const AuthState&) { reload(); });
}

const Provider<CatalogPermissionsNotifier> catalogPermissionsProvider(
    "catalogPermissionsProvider", [](Ref& ref) {
      return std::make_shared<CatalogPermissionsNotifier>(ref.watch(authProvider),
                                                          *ref.watch(databaseProvider));
    });

}  // namespace morvane
