// Who may use stock control, and how a refused operation is named and compared with the server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/services/stock/inventory_permissions.h"
#include "app/services/stock/stock_conflict_view.h"

namespace morvane {
namespace {

// The JSON grants flags only to roles other than manager, owner and admin. Those three get the
// fixed staff set whatever the text holds, even when it can't be parsed, while a cashier with the
// same unreadable text gets nothing.
TEST(InventoryPermissionsTest, OnlyTheJsonValueTrueGrantsAndManagersNeverManage) {
  struct Case {
    const char* permissions;
    const char* role;
    InventoryPermissions expected;
  };
  const InventoryPermissions none;
  // manage is left out on purpose: the cases compare whole structs, so a role that also set manage
  // would fail, as in the admin case whose JSON asks for it.
  const InventoryPermissions staff{.view = true, .create = true, .update = true, .reverse = true};
  // Each flag is judged by itself. In the third case view is the number 1 and stays off, while
  // create and manage beside it are true and granted.
  const Case cases[] = {
      {R"({"inventory":{"view":true}})", "cashier", {.view = true}},
      {R"({"inventory":{"view":"true"}})", "cashier", none},
      {R"({"inventory":{"view":1,"create":true,"manage":true}})", "cashier",
       {.create = true, .manage = true}},
      {"{}", "manager", staff},
      {"not json", "owner", staff},
      {R"({"inventory":{"manage":true}})", "admin", staff},
      {"  ", "cashier", none},
      {"not json", "cashier", none},
      {"[1]", "cashier", none},
      {R"({"inventory":true})", "cashier", none},
      {R"({"inventory":{"update":true}})", "", {.update = true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.permissions) + " as " + c.role);
    EXPECT_EQ(inventoryPermissionsFrom(c.permissions, c.role), c.expected);
  }
  EXPECT_TRUE((InventoryPermissions{.update = true}.canOpenHub()));
  // The second pair of parentheses is needed because the macro would otherwise split its argument
  // at the comma inside the braces.
  EXPECT_FALSE((InventoryPermissions{.reverse = true, .manage = true}.canOpenHub()));
}

TEST(StockConflictViewTest, LabelsNameTheKindAndTheConflict) {
  EXPECT_EQ(StockConflictView::kindLabel("receipt_line"), "Receipt");
  EXPECT_EQ(StockConflictView::kindLabel("count_line"), "Count");
  // The kind holds the word receipt too, yet must read as Transfer, so a search for "receipt"
  // anywhere in the name would mislabel it.
  EXPECT_EQ(StockConflictView::kindLabel("transfer_receipt"), "Transfer");
  EXPECT_EQ(StockConflictView::kindLabel("waste_entry"), "Waste");
  // An unknown kind is shown as it came, whereas an unknown conflict falls back to the general
  // "Stock conflict".
  EXPECT_EQ(StockConflictView::kindLabel("recount"), "recount");
  EXPECT_EQ(StockConflictView::conflictLabel("po_closed"), "Purchase order closed");
  EXPECT_EQ(StockConflictView::conflictLabel("count_completed"), "Count no longer open");
  EXPECT_EQ(StockConflictView::conflictLabel("transfer_cancelled"), "Transfer cancelled");
  EXPECT_EQ(StockConflictView::conflictLabel("stale_version"), "Document changed first");
  EXPECT_EQ(StockConflictView::conflictLabel(std::nullopt), "Stock conflict");
  EXPECT_EQ(StockConflictView::conflictLabel("other"), "Stock conflict");
}

TEST(StockConflictViewTest, TheServersFieldsComeFirstThenTheQueuedOnes) {
  // Rows keep the order of the JSON text, not the alphabet. A field on both sides gives one row in
  // the server's place, and 9.0 and "12.0" read alike as 9 and 12.
  const auto rows = StockConflictView::comparison(
      R"({"id":"L1","item_type":"product","item_id":"P1","counted_quantity":9.0})",
      R"({"status":"completed","counted_quantity":"12.0"})");
  std::vector<std::string> seen;
  for (const auto& r : rows) seen.push_back(r.label + "=" + r.queued + "/" + r.server);
  EXPECT_EQ(seen, (std::vector<std::string>{"Status=—/completed", "Counted=9/12", "id=L1/—",
                                            "item_type=product/—", "item_id=P1/—"}));

  // A null note reads as a dash, like a field that is absent, and "-1.50" loses its last zero. A
  // variance that is no number keeps its text.
  const auto quantities = StockConflictView::comparison(
      R"({"quantity_received":2.5,"notes":null,"variance":"x"})",
      R"({"po_number":"PO-7","variance":"-1.50","notes":"late"})");
  seen.clear();
  for (const auto& r : quantities) seen.push_back(r.label + "=" + r.queued + "/" + r.server);
  EXPECT_EQ(seen, (std::vector<std::string>{"PO number=—/PO-7", "variance=x/-1.5",
                                            "Notes=—/late", "Received=2.5/—"}));
}

TEST(StockConflictViewTest, UnreadableSidesAreEmpty) {
  EXPECT_TRUE(StockConflictView::comparison("", std::nullopt).empty());
  EXPECT_TRUE(StockConflictView::comparison("[1]", "not json").empty());
  // One readable object is enough for rows: the array on the other side adds nothing and doesn't
  // discard the field a.
  EXPECT_EQ(StockConflictView::comparison("{\"a\":1}", "[]").size(), 1u);
  EXPECT_EQ(StockConflictView::serverStatus(std::nullopt), "?");
  EXPECT_EQ(StockConflictView::serverStatus(R"({"status":"closed"})"), "closed");
}

}  // namespace
}  // namespace morvane
