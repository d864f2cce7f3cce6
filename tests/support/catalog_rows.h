// A product row as scanners and the keypad see it: an active product with the codes given.
#ifndef MORVANE_TESTS_SUPPORT_CATALOG_ROWS_H_
#define MORVANE_TESTS_SUPPORT_CATALOG_ROWS_H_

#include <optional>
#include <string>

#include "database/tables/products.h"

namespace morvane::testing {

inline Product shelfProduct(std::string id, std::string name, std::optional<std::string> barcode,
                            std::optional<std::string> sku = std::nullopt) {
  Product p;
  p.id = std::move(id);
  p.businessId = "biz-1";
  p.name = std::move(name);
  p.barcode = std::move(barcode);
  p.sku = std::move(sku);
  p.price = 2.5;
  p.isActive = true;
  p.vertical = "retail";
  p.customData = "{}";
  return p;
}

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_SUPPORT_CATALOG_ROWS_H_
