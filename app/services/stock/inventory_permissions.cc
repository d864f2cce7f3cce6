/*
 * Decides stock rights from the role first and from the permission JSON only for other roles. Each
 * doubtful step of reading the JSON ends in the default value, which has every flag off.
 */
#include "app/services/stock/inventory_permissions.h"

#include <nlohmann/json.hpp>

#include "app/utils/bounded_json.h"
#include "app/utils/text.h"

namespace morvane {

InventoryPermissions inventoryPermissionsFrom(std::string_view permissionsJson,
                                              std::string_view role) {
  // The names match exactly, case included. These roles never get `manage`, even if their JSON
  // grants it.
  if (role == "manager" || role == "admin" || role == "owner") {
    return {.view = true, .create = true, .update = true, .reverse = true, .manage = false};
  }
  if (trimmed(permissionsJson).empty()) return {};
  const auto parsed = parseBoundedJson(permissionsJson);
  if (!parsed.is_object()) return {};
  const auto inventory = parsed.find("inventory");
  if (inventory == parsed.end() || !inventory->is_object()) return {};
  auto granted = [&inventory](const char* key) {
    const auto flag = inventory->find(key);
    // The type is checked before get<bool>, which throws on other types; "true" as text or 1
    // grants nothing.
    return flag != inventory->end() && flag->is_boolean() && flag->get<bool>();
  };
  return {.view = granted("view"),
          .create = granted("create"),
          .update = granted("update"),
          .reverse = granted("reverse"),
          .manage = granted("manage")};
}

}  // namespace morvane
