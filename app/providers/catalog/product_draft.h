// What staff have typed and chosen on the product page, and the rules the page holds it to:
// what lets Identify go on to Details, what a save refuses, and what a create or an edit sends.
// Free of widgets, so the rules are tested without a display; the page copies its text fields in
// before it asks.
#ifndef MORVANE_APP_PROVIDERS_CATALOG_PRODUCT_DRAFT_H_
#define MORVANE_APP_PROVIDERS_CATALOG_PRODUCT_DRAFT_H_

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/providers/catalog/catalog_mgmt_provider.h"
#include "app/services/catalog/catalog_dedupe_service.h"
#include "database/tables/categories.h"
#include "database/tables/products.h"

namespace morvane {

// The page's text fields as typed, untrimmed.
struct ProductDraftText {
  std::string barcode;
  std::string name;
  std::string alternateName;
  std::string price;
  std::string cost;
  std::string sku;
  std::string position = "0";
  std::string supplierCost;
};

// The answer of the last barcode lookup, and whether staff went on past the duplicate it found.
struct BarcodeLookup {
  std::optional<DuplicateResult> duplicate;
  std::optional<std::string> lastLookedUpBarcode;
  bool duplicateAcknowledged = false;

  // A lookup of `barcode` answered: its result stands until the barcode text changes.
  void take(std::string barcode, DuplicateResult result);
  void clear();
};

class ProductDraft {
 public:
  // Every amount typed here is held to the one bound of amounts (input_bounds.h).
  static constexpr const char* kPriceRefused =
      "Enter the price as a number of 0 or more, below 1,000,000,000, like 12.5";
  static constexpr const char* kCostRefused =
      "Enter the cost as a number of 0 or more, below 1,000,000,000, like 12.5";
  static constexpr const char* kSupplierCostRefused =
      "Enter the supplier cost as a number of 0 or more, below 1,000,000,000, like 12.5";
  static constexpr const char* kPositionRefused =
      "Enter the position as a whole number, like 3, or leave it empty";
  static constexpr const char* kNameRequired = "A name is required";
  static constexpr const char* kSupplierCostRequired =
      "A supplier cost is required when a supplier is chosen";

  // What "Continue" on Identify does with the barcode typed.
  enum class Continue {
    lookUp,   // no answer yet for this very text: ask, and judge once it answers
    blocked,  // a duplicate not acknowledged: the card says why
    proceed,
  };

  // A new product, or the one being edited, whose values fill the draft.
  explicit ProductDraft(std::optional<Product> original = std::nullopt);

  const std::optional<Product>& original() const { return original_; }
  bool editing() const { return original_.has_value(); }

  // Money typed by staff: trimmed, a finite decimal number; nothing when empty or not a number.
  static std::optional<double> parseMoney(std::string_view text);
  // Whole values as integers (12500), any other in the shortest decimal form (12.5).
  static std::string numberText(double value);
  // Whether the custom data text is a JSON object whose "is_trackable" is exactly true.
  static bool readTracked(const std::string& customData);
  // The duplicate card's one line: "<name> · <price>", then " · <category>" when known.
  static std::string duplicateLine(const DuplicateResult& duplicate,
                                   const std::vector<Category>& categories);

  // The refusal shown under the price: a price typed that is no amount within the bounds (a
  // 13-digit scan, -1, 1e308, a word); empty when the price is fine or empty.
  std::string priceError() const;
  // The first rule a save breaks, as the operator reads it; nothing when it may go ahead.
  std::optional<std::string> saveRefusal() const;

  Continue continueFromIdentify(const BarcodeLookup& lookup, bool lookupRunning) const;

  CatalogMgmtNotifier::NewProduct newProduct(std::string businessId,
                                             std::optional<std::string> photo) const;
  // The edited product's fields whose value differs from the stored one, by server field name.
  nlohmann::ordered_json changedFields() const;
  // The supplier cost to link with the chosen supplier; -1 when it is no amount within the
  // bounds.
  double supplierCost() const;

  ProductDraftText text;
  std::optional<std::string> categoryId;
  std::string taxClass = "standard";
  bool tracked = false;
  std::optional<std::string> supplierId;

 private:
  std::int64_t position(std::int64_t otherwise) const;

  std::optional<Product> original_;
};

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_CATALOG_PRODUCT_DRAFT_H_
