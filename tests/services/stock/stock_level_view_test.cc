// Which inventory levels the stock lookup offers, in what order, and how their figures read.
#include "app/services/stock/stock_level_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvane {
namespace {

// Checks the pure functions behind the stock lookup: which rows are offered for a search or a
// scan, in what order, and how quantities, titles and sync times turn into text. Rows are built in
// memory by one helper, without a database or server. It gives them the same business and
// location, so the tests differ only in the fields they set.
InventoryLevel level(std::string id, std::string type, std::optional<std::string> name,
                     double onHand = 0) {
  InventoryLevel row;
  row.id = std::move(id);
  row.businessId = "b1";
  row.locationId = "loc";
  row.itemType = std::move(type);
  // Reads the id back from the row because the parameter has been moved from by now. The result,
  // such as item-3 for row 3, keeps item ids distinct from row ids.
  row.itemId = "item-" + row.id;
  row.itemName = std::move(name);
  row.quantityOnHand = onHand;
  return row;
}

// Reduces rows to their ids, so one comparison checks both the selection and the order.
std::vector<std::string> ids(const std::vector<InventoryLevel>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.id);
  return out;
}

TEST(StockLevelViewTest, ASearchOffersMatchingRowsByTypeThenNameAndNothingBeforeAnyInput) {
  // Row 4 has no name and sorts as "4". A digit comes before letters, so it leads the products,
  // and the full order is 5, 2, 4, 3, 1.
  const std::vector<InventoryLevel> rows = {
      level("1", "product", "croissant"), level("2", "ingredient", "Flour"),
      level("3", "product", "Croissant"), level("4", "product", std::nullopt),
      level("5", "ingredient", "Butter"),
  };
  EXPECT_TRUE(StockLevelView::offered(rows, "", false).empty());
  // Every row after a scan; ingredients before products, upper case before lower case, the id
  // standing in for a missing name.
  EXPECT_EQ(ids(StockLevelView::offered(rows, "", true)),
            (std::vector<std::string>{"5", "2", "4", "3", "1"}));
  // The text may match inside a name, and typed input is enough without a scan.
  EXPECT_EQ(ids(StockLevelView::offered(rows, "roiss", false)),
            (std::vector<std::string>{"3", "1"}));
  // A scan doesn't override the search text: with no match, nothing is offered.
  EXPECT_TRUE(StockLevelView::offered(rows, "tea", true).empty());

  // Matches on the item id, not the row id; without a product the rows pass through unfiltered.
  EXPECT_EQ(ids(StockLevelView::ofProduct(rows, "item-3")), std::vector<std::string>{"3"});
  EXPECT_EQ(StockLevelView::ofProduct(rows, std::nullopt).size(), rows.size());
}

TEST(StockLevelViewTest, AvailableToSellFallsBackToOnHandLessReserved) {
  InventoryLevel row = level("1", "product", "Croissant", 10);
  EXPECT_EQ(StockLevelView::availableToSell(row), 10);
  row.quantityReserved = 2.5;
  EXPECT_EQ(StockLevelView::availableToSell(row), 7.5);
  // A figure that was sent wins over the computed one: 3 is shown although 10 less 2.5 is 7.5.
  row.quantityAvailable = 3;
  EXPECT_EQ(StockLevelView::availableToSell(row), 3);

  // Cleared so that the figures below show the computed 7.5 again.
  row.quantityAvailable.reset();
  row.reorderPoint = 4;
  std::vector<std::string> shown;
  for (const auto& f : StockLevelView::figures(row))
    shown.push_back(std::string(f.label) + " " + f.value);
  EXPECT_EQ(shown, (std::vector<std::string>{"On hand 10", "Available-to-sell 7.5", "Reserved 2.5",
                                             "On order —", "Reorder point 4"}));
  // A question mark stands in for a unit that isn't set.
  EXPECT_EQ(StockLevelView::title(row), "Croissant (product · ?)");
  row.unit = "pcs";
  // Without a name the title falls back to the row's id, "1", and not to its item id, "item-1".
  row.itemName.reset();
  EXPECT_EQ(StockLevelView::title(row), "1 (product · pcs)");
}

TEST(StockLevelViewTest, TheChipAndOtherLocationsReadAsSent) {
  EXPECT_EQ(StockLevelView::lastSynced(std::nullopt), "never synced");
  // Cut to the minute, not rounded: 08:30:45 reads 08:30.
  EXPECT_EQ(StockLevelView::lastSynced(DateTime::local(2024, 5, 1, 8, 30, 45)),
            "last synced 2024-05-01T08:30");
  using Json = nlohmann::ordered_json;
  // Quantities are read as JSON numbers and as numeric strings alike.
  EXPECT_EQ(StockLevelView::locationEntry(Json::parse(
                R"({"location_id": "k", "location_name": "Kitchen", "quantity_on_hand": 4,
                    "quantity_available": "3.5"})")),
            std::make_pair(std::string("Kitchen"), std::string("on hand 4 · available 3.5")));
  // A missing name falls back to the location id, and missing quantities read as a dash.
  EXPECT_EQ(StockLevelView::locationEntry(Json::parse(R"({"location_id": "k"})")),
            std::make_pair(std::string("k"), std::string("on hand — · available —")));
}

}  // namespace
}  // namespace morvane
