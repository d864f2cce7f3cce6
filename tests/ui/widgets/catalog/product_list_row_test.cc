#include "app/ui/widgets/catalog/product_list_row.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/catalog_rows.h"

namespace morvane {
namespace {

using testing::shelfProduct;

PendingCatalogOp opIn(std::string status) {
  PendingCatalogOp op;
  op.status = std::move(status);
  return op;
}

TEST(ProductListRowTest, PillsFollowTheEntry) {
  struct Case {
    const char* name;
    bool isNew;
    std::optional<PendingCatalogOp> pending;
    std::optional<PendingCatalogOp> conflict;
    bool active;
    std::vector<std::string> pills;
  };
  const Case cases[] = {
      {"settled", false, {}, {}, true, {}},
      {"new", true, {}, {}, true, {"NEW"}},
      {"waiting", false, opIn("syncing"), {}, true, {"PENDING"}},
      {"given up", false, opIn("failed"), {}, true, {"SYNC FAILED"}},
      {"in conflict and off", false, {}, opIn("conflict"), false, {"CONFLICT", "86'D"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CatalogProductEntry entry{shelfProduct("p1", "Tea", std::nullopt), c.pending, c.conflict,
                              c.isNew};
    entry.product.isActive = c.active;
    EXPECT_EQ(ProductListRow::pills(entry), c.pills);
  }
}

TEST(ProductListRowTest, SubLineJoinsWhatTheProductHas) {
  Product p = shelfProduct("p1", "Tea", std::nullopt);
  EXPECT_EQ(ProductListRow::subLine(p), "—");
  p.alternateName = "";
  p.sku = "";
  EXPECT_EQ(ProductListRow::subLine(p), "—");
  p.stockQuantity = 2.5;
  EXPECT_EQ(ProductListRow::subLine(p), "Stock 2.5");
  p.alternateName = "Cha";
  p.sku = "T-1";
  p.stockQuantity = 12.0;
  EXPECT_EQ(ProductListRow::subLine(p), "Cha  ·  SKU T-1  ·  Stock 12");
}

}  // namespace
}  // namespace morvane
