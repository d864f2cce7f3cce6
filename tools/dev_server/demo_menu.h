// What the demo café sells and to whom: categories, a menu of about forty products with EAN-13
// barcodes and tax classes, the coffees' modifier groups, the ingredients and recipes that sales
// consume, suppliers, customers with membership tiers, and the staff's permissions. A catalog of
// any size can be generated in their place for trying the terminal at scale. Test data only.
#ifndef MORVANE_TOOLS_DEV_SERVER_DEMO_MENU_H_
#define MORVANE_TOOLS_DEV_SERVER_DEMO_MENU_H_

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace morvane::dev {

// `twelve` digits followed by their EAN-13 check digit.
std::string ean13(const std::string& twelve);

nlohmann::json demoCategories();
// One category row of business `businessId`, as the first load lists it.
nlohmann::json demoCategory(std::string_view businessId, const char* id, const char* name,
                            int position);
nlohmann::json demoModifierGroups();
// The café's menu, as the first load lists it (the category nested as {"id"}). With `count`
// above 0 the catalog has exactly that many products: the menu first, then generated ones
// ("Item 00041" …) spread over the categories, each with its own barcode.
nlohmann::json demoProducts(int count = 0);
// {"ingredients", "recipes", "recipe_items"} of the drinks.
nlohmann::json demoMaterials();
// Suppliers and customers, as the rows of "entities".
nlohmann::json demoEntities();
nlohmann::json demoMembershipTiers();
// The completed stamp card of the member Hnin Wai, as GET "/stamp_cards" lists it; its reward is
// priced by the server when a sale redeems it.
nlohmann::json demoStampCard();
// The permissions of a demo role, as the sign-in answer carries them.
nlohmann::json demoPermissions(const std::string& role);

}  // namespace morvane::dev

#endif  // MORVANE_TOOLS_DEV_SERVER_DEMO_MENU_H_
