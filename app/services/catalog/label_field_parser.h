// Reads the product fields a photographed label offers from its recognised lines: a name, a
// price, a retail barcode and a pack size, each with how sure the reading is. It knows the labels
// of the shops it serves: kyat prices (Ks, K, MMK, kyat) beside baht, dollars and ringgit, Myanmar
// digits, GTIN barcodes, metric and counted pack sizes, and the small print (ingredients,
// nutrition, addresses) that must never become a name. No state and no input or output: the same
// lines always give the same suggestions.
#ifndef MORVANE_APP_SERVICES_CATALOG_LABEL_FIELD_PARSER_H_
#define MORVANE_APP_SERVICES_CATALOG_LABEL_FIELD_PARSER_H_

#include <string>
#include <vector>

#include "app/services/catalog/label_suggestions.h"

namespace morvane {

class LabelFieldParser {
 public:
  // The boxes in recognition order. Never fails; no usable line gives the empty suggestion.
  static LabelSuggestions parse(const std::vector<LabelTextBox>& boxes);

  // Whether `digits` is a GTIN-8, GTIN-12 or GTIN-13 with a valid check digit.
  static bool isGtin(const std::string& digits);
};

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_CATALOG_LABEL_FIELD_PARSER_H_
