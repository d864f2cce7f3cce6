/*
 * Builds the category and product lists of two demo businesses, chosen by comparing the business
 * id; another id gets an empty list. The gym's rows come from the fixed tables here, while the
 * spa's products are made from demoSpaServices() and only its categories are fixed. Rows keep the
 * order of their source, with positions counted from 1. A product names its category by id alone,
 * so the ids have to agree with the category table of the same business.
 */
#include "tools/dev_server/demo_vertical_catalogs.h"

#include <string>

#include "tools/dev_server/demo_business.h"
#include "tools/dev_server/demo_menu.h"
#include "tools/dev_server/demo_service_desk.h"

namespace morvane::dev {
namespace {

using nlohmann::json;

// The members point at string literals, which live as long as the program. `category` holds an id
// from kGymCategories, not a display name.
struct Item {
  const char* id;
  const char* category;
  const char* name;
  const char* sku;
  double price;
};

// The gym's till: the three tiers' fees (as the reception's tiers price them), passes and classes.
const Item kGymItems[] = {
    {"gym-basic-month", "gcat-membership", "Basic Membership (1 month)", "GYM-001", 30000},
    {"gym-silver-3m", "gcat-membership", "Silver Membership (3 months)", "GYM-002", 80000},
    {"gym-gold-year", "gcat-membership", "Gold Membership (12 months)", "GYM-003", 300000},
    {"gym-day-pass", "gcat-pass", "Day Pass", "GYM-010", 5000},
    {"gym-ten-visits", "gcat-pass", "10-Visit Pass", "GYM-011", 45000},
    {"gym-yoga", "gcat-class", "Yoga Class", "GYM-020", 6000},
    {"gym-spin", "gcat-class", "Spin Class", "GYM-021", 6000},
    {"gym-pt", "gcat-class", "Personal Training (1 hour)", "GYM-022", 25000},
    {"gym-water", "gcat-shop", "Mineral Water", "GYM-030", 800},
    {"gym-towel", "gcat-shop", "Towel Rental", "GYM-031", 1000},
};

// The order of the rows sets the positions, 1 to 4 here, so a row put in the middle moves the
// later ones.
const std::pair<const char*, const char*> kGymCategories[] = {{"gcat-membership", "Memberships"},
                                                              {"gcat-pass", "Passes"},
                                                              {"gcat-class", "Classes"},
                                                              {"gcat-shop", "Shop"}};

// The spa's services are grouped by the category the desk names them with.
const std::pair<const char*, const char*> kSpaCategories[] = {{"scat-massage", "Massage"},
                                                              {"scat-face", "Face"},
                                                              {"scat-nails", "Nails"},
                                                              {"scat-feet", "Feet"}};

// Both catalogs build their rows here and so carry the same fields. Those without a value are sent
// as an explicit null rather than left out.
json product(std::string_view businessId, const std::string& id, const std::string& categoryId,
             const std::string& name, const std::string& sku, double price,
             const std::string& vertical, int position) {
  return {{"id", id},
          {"business_id", std::string(businessId)},
          {"category", {{"id", categoryId}}},
          {"name", name},
          {"sku", sku},
          {"barcode", nullptr},
          {"price", price},
          {"alternate_name", nullptr},
          {"cost_price", nullptr},
          {"stock_quantity", nullptr},
          {"tax_class", "standard"},
          {"is_active", true},
          {"image_url", nullptr},
          {"vertical", vertical},
          {"position", position},
          {"custom_data", json::object()},
          {"modifier_groups", json::array()},
          {"data_version", 1}};
}

}  // namespace

json demoVerticalCategories(std::string_view businessId) {
  json list = json::array();
  int position = 0;
  if (businessId == DemoGym::kBusinessId) {
    for (const auto& [id, name] : kGymCategories) {
      list.push_back(demoCategory(businessId, id, name, ++position));
    }
  } else if (businessId == DemoSpa::kBusinessId) {
    for (const auto& [id, name] : kSpaCategories) {
      list.push_back(demoCategory(businessId, id, name, ++position));
    }
  }
  return list;
}

json demoVerticalProducts(std::string_view businessId) {
  json list = json::array();
  int position = 0;
  if (businessId == DemoGym::kBusinessId) {
    for (const Item& item : kGymItems) {
      list.push_back(product(businessId, item.id, item.category, item.name, item.sku, item.price,
                             "gym", ++position));
    }
  } else if (businessId == DemoSpa::kBusinessId) {
    // The desk's services, sold under the same ids, so a finished appointment rings up the same
    // service.
    for (const json& service : demoSpaServices()) {
      // Stays empty when the service's category name is not in the table; the product is listed
      // all the same.
      std::string categoryId;
      for (const auto& [id, name] : kSpaCategories) {
        // The service carries only the category's name, so the id is found by its text: "Nails"
        // gives "scat-nails". A renamed category has to change in both places.
        if (service.value("category_name", "") == name) categoryId = id;
      }
      const std::string id = service.value("id", "");
      // Counted before the call because two arguments use it: the third service gets the SKU
      // "SPA-3" and position 3.
      ++position;
      list.push_back(product(businessId, id, categoryId, service.value("name", ""),
                             "SPA-" + std::to_string(position), service.value("price", 0.0),
                             "service", position));
    }
  }
  return list;
}

}  // namespace morvane::dev
