// What the signed-in user may do with stock. Managers, admins and owners may view, create, update
// and reverse; anyone else only what their permissions grant under "inventory" with the JSON value
// true. Unreadable permission data grants nothing.
#ifndef MORVANE_APP_SERVICES_STOCK_INVENTORY_PERMISSIONS_H_
#define MORVANE_APP_SERVICES_STOCK_INVENTORY_PERMISSIONS_H_

#include <string_view>

namespace morvane {

struct InventoryPermissions {
  static constexpr const char* kNoAccess = "Stock control isn't available for this role.";
  static constexpr const char* kNeedsCreate = "Your role may not record stock changes.";
  static constexpr const char* kNeedsUpdate = "Your role may not record stock counts.";

  bool view = false;
  bool create = false;
  bool update = false;
  bool reverse = false;
  bool manage = false;

  // The hub opens on any of view, create or update.
  bool canOpenHub() const { return view || create || update; }
  bool operator==(const InventoryPermissions&) const = default;
};

InventoryPermissions inventoryPermissionsFrom(std::string_view permissionsJson,
                                              std::string_view role);

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_STOCK_INVENTORY_PERMISSIONS_H_
