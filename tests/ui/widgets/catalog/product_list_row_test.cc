/*
 * Checks one row of a product list in two ways: its text rules through static functions, and its
 * swipe through a row shown in a window. The pills are computed from the whole entry, the sub line
 * from the product alone. The swipe test calls the drag handlers directly, first an update with an
 * offset and then an end, so no pointer events are needed.
 */
#include "app/ui/widgets/catalog/product_list_row.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/catalog_rows.h"
#include "tests/ui/support/layout_check.h"
#include "tests/ui/support/ui_test_support.h"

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
  // The pending operation's status decides between PENDING and SYNC FAILED. Pills can add up: a
  // conflicted product that is also off shows CONFLICT before 86'D.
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
  // An empty string counts like an unset value, so no stray separator or bare SKU prefix appears.
  p.alternateName = "";
  p.sku = "";
  EXPECT_EQ(ProductListRow::subLine(p), "—");
  p.stockQuantity = 2.5;
  EXPECT_EQ(ProductListRow::subLine(p), "Stock 2.5");
  p.alternateName = "Cha";
  p.sku = "T-1";
  // 12.0 loses its decimals, whereas 2.5 above keeps them.
  p.stockQuantity = 12.0;
  EXPECT_EQ(ProductListRow::subLine(p), "Cha  ·  SKU T-1  ·  Stock 12");
}

TEST(ProductListRowTest, ASwipeUncoversItsActionWithWordAndIcon) {
  struct Case {
    bool active;
    double offset;
    const char* word;
    const char* icon;
  };
  // The sign of the offset picks the pair and the active flag the word within it: +120 gives 86 or
  // Un-86, -120 gives Archive or Restore.
  const Case cases[] = {
      {true, 120, "86", "action-unavailable-symbolic"},
      {false, 120, "Un-86", "edit-undo-symbolic"},
      {true, -120, "Archive", "package-x-generic-symbolic"},
      {false, -120, "Restore", "document-revert-symbolic"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    CatalogProductEntry entry{shelfProduct("p1", "Tea", std::nullopt), {}, {}, false};
    entry.product.isActive = c.active;
    testing::TestWindow window(600, 120);
    // Declared after the window, so it is destroyed first and leaves its container while that
    // still exists.
    ProductListRow row(entry, true, ProductListRow::Actions{});
    window.show(row);
    // Shown with everything in it, the row at rest still hides what a swipe uncovers.
    EXPECT_FALSE(testing::findByName(row, "products-swipe-icon")->get_mapped());
    row.onDragUpdate(c.offset);
    testing::waitNextFrame(row);
    auto* word = testing::findAs<Gtk::Label>(row, "products-swipe-hint");
    auto* icon = testing::findAs<Gtk::Image>(row, "products-swipe-icon");
    ASSERT_NE(word, nullptr);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(word->get_text(), c.word);
    EXPECT_EQ(icon->get_icon_name(), c.icon);
    EXPECT_TRUE(icon->get_mapped());
    testing::expectLaidOut(row, std::string("swiped towards ") + c.word);
    row.onDragEnd(0);  // let go where it started: nothing acts, the card covers all again
    EXPECT_FALSE(icon->get_mapped());
  }
}

}  // namespace
}  // namespace morvane
