// What the demo spa and the demo gym sell at their tills: the spa its services, the gym its
// memberships, passes and classes. Rows of their own business, in the shapes the café's menu
// takes (demo_menu.h), so the first load and the pull serve them the same way. Test data only.
#ifndef MORVANE_TOOLS_DEV_SERVER_DEMO_VERTICAL_CATALOGS_H_
#define MORVANE_TOOLS_DEV_SERVER_DEMO_VERTICAL_CATALOGS_H_

#include <nlohmann/json.hpp>
#include <string_view>

namespace morvane::dev {

// The categories and the products (the category nested as {"id"}, as the first load lists them)
// of the business with this id; empty lists for a business that sells the café's menu.
nlohmann::json demoVerticalCategories(std::string_view businessId);
nlohmann::json demoVerticalProducts(std::string_view businessId);

}  // namespace morvane::dev

#endif  // MORVANE_TOOLS_DEV_SERVER_DEMO_VERTICAL_CATALOGS_H_
