// What the text typed or scanned into the product keypad stands for: nothing yet, an order
// transfer, one product, a few to choose from, or nothing known.
#ifndef MORVANE_APP_SERVICES_CATALOG_PRODUCT_KEYPAD_LOOKUP_H_
#define MORVANE_APP_SERVICES_CATALOG_PRODUCT_KEYPAD_LOOKUP_H_

#include <string_view>
#include <variant>
#include <vector>

#include "database/tables/products.h"

namespace morvane {

struct KeypadEmpty {};
struct KeypadQrTransfer {};
struct KeypadExact {
  Product product;
};
struct KeypadCandidates {
  std::vector<Product> products;
};
struct KeypadNoMatch {};

using KeypadResolution =
    std::variant<KeypadEmpty, KeypadQrTransfer, KeypadExact, KeypadCandidates, KeypadNoMatch>;

class ProductKeypadLookup {
 public:
  // In this order: the trimmed text empty; a transfer payload; the products whose barcode
  // (trimmed, any case) equals the text, else those whose SKU does (one is exact, more are
  // candidates); else every product whose name, SKU or barcode contains the text in any case, in
  // list order, as candidates even when only one. Cheap enough for every keystroke.
  static KeypadResolution resolve(std::string_view text, const std::vector<Product>& products);
};

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_CATALOG_PRODUCT_KEYPAD_LOOKUP_H_
