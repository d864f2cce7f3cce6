#include "app/services/catalog/product_keypad_lookup.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/catalog_rows.h"

namespace morvane {
namespace {

using testing::shelfProduct;

// "exact:<id>", "candidates:<id>,<id>", "empty", "transfer" or "none".
std::string keypadSummary(const KeypadResolution& r) {
  if (std::holds_alternative<KeypadEmpty>(r)) return "empty";
  if (std::holds_alternative<KeypadQrTransfer>(r)) return "transfer";
  if (std::holds_alternative<KeypadNoMatch>(r)) return "none";
  if (const auto* exact = std::get_if<KeypadExact>(&r)) return "exact:" + exact->product.id;
  std::string ids;
  for (const auto& p : std::get<KeypadCandidates>(r).products)
    ids += (ids.empty() ? "" : ",") + p.id;
  return "candidates:" + ids;
}

const std::vector<Product> kShelf = {
    shelfProduct("tea", "Green Tea 4006", "4006"),
    shelfProduct("mug", "Mug for 4006 fans", "8801"),
    shelfProduct("shared-a", "Cola", "5000", "C1"),
    shelfProduct("shared-b", "Cola Zero", "5000"),
    shelfProduct("spaced", "Widget", " ABC123 "),
    shelfProduct("by-sku", "Scone", std::nullopt, "SKU-9"),
    shelfProduct("sku-twin-a", "Bagel", std::nullopt, "dup"),
    shelfProduct("sku-twin-b", "Bun", std::nullopt, "DUP"),
    shelfProduct("eclair", "ÉCLAIR au café", std::nullopt),
    shelfProduct("sku-is-barcode", "Lime", "777", "5000"),
};

struct KeypadCase {
  const char* typed;
  const char* expected;
};

TEST(ProductKeypadLookupTest, ResolvesTypedText) {
  const KeypadCase cases[] = {
      {"", "empty"},
      {"   \t", "empty"},
      // A barcode wins over the names that contain it.
      {"4006", "exact:tea"},
      // Shared by two: both, even though one of them carries it as its SKU too.
      {"5000", "candidates:shared-a,shared-b"},
      // Stored with blanks and in capitals; typed with blanks in lower case.
      {"  abc123 ", "exact:spaced"},
      {"sku-9", "exact:by-sku"},
      {"Dup", "candidates:sku-twin-a,sku-twin-b"},
      // Only part of a name: a list of one, to be tapped.
      {"scon", "candidates:by-sku"},
      {"COLA", "candidates:shared-a,shared-b"},
      {"éclair", "candidates:eclair"},
      {"80", "candidates:mug"},
      {"zzz", "none"},
      {R"({"protocol":"morvane-txn-v1","type":"chunk"})", "transfer"},
      // Not a payload: looked up like any text.
      {R"({"protocol":"other"})", "none"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(keypadSummary(ProductKeypadLookup::resolve(c.typed, kShelf)), c.expected) << c.typed;
  }
}

TEST(ProductKeypadLookupTest, CandidatesKeepTheListOrderWithoutLimit) {
  std::vector<Product> many;
  for (int i = 0; i < 300; ++i)
    many.push_back(shelfProduct(std::to_string(i), "Item", std::nullopt));
  const auto r = ProductKeypadLookup::resolve("item", many);
  const auto& found = std::get<KeypadCandidates>(r).products;
  ASSERT_EQ(found.size(), 300u);
  EXPECT_EQ(found.front().id, "0");
  EXPECT_EQ(found.back().id, "299");
}

}  // namespace
}  // namespace morvane
