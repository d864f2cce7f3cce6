// Whether the signed-in user may create products, and whether they may edit, switch off, archive
// and restore them.
#ifndef MORVANE_APP_PROVIDERS_CATALOG_CATALOG_PERMISSIONS_H_
#define MORVANE_APP_PROVIDERS_CATALOG_CATALOG_PERMISSIONS_H_

#include <memory>
#include <string>

#include "app/core/async_value.h"
#include "app/core/provider.h"

namespace morvane {

class AppDatabase;
class AuthNotifier;

struct CatalogPermissions {
  bool canCreate = false;
  bool canUpdate = false;
  bool operator==(const CatalogPermissions&) const = default;
};

// "manager", "admin" and "owner" may do both; anyone else only what the permissions text's
// "catalog" object grants with a literal true. Text that is no JSON grants nothing.
CatalogPermissions catalogPermissionsFrom(const std::string& permissions, const std::string& role);

// Read again from the local users table whenever the sign-in state changes.
class CatalogPermissionsNotifier : public AsyncNotifier<CatalogPermissions> {
 public:
  CatalogPermissionsNotifier(std::shared_ptr<AuthNotifier> auth, AppDatabase& db);

 private:
  std::shared_ptr<AuthNotifier> auth_;
  Subscription authChanges_;
};

extern const Provider<CatalogPermissionsNotifier> catalogPermissionsProvider;

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_CATALOG_CATALOG_PERMISSIONS_H_
