/*
 * Checks the card that sets a queued catalog change beside the server's state. Its static
 * functions are tested without a window: rows() turns a JSON payload and the server's object into
 * label, own value and server value, and serverState() turns stored text into that object. The
 * last test builds a real card and presses its two buttons.
 */
#include "app/ui/widgets/catalog/catalog_conflict_card.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/catalog_rows.h"
#include "tests/ui/support/ui_test_support.h"

namespace morvane {
namespace {

using Json = nlohmann::ordered_json;
using Row = CatalogConflictCard::Row;

TEST(CatalogConflictCardTest, ComparesEachQueuedFieldWithTheServersValue) {
  struct Case {
    const char* name;
    const char* payload;
    Json server;
    std::vector<Row> rows;
  };
  // The payload decides which rows appear: the server's "name" beside a queued "is_active" adds
  // none. A field the server lacks, or a null, shows as a dash, and a key without a label appears
  // under its own name. Prices lose their decimals whether they come as numbers or as text: 1500.0
  // gives 1500, "1450.00" gives 1450 and 2.5 rounds to 3, while "n/a" stays as it is.
  const Case cases[] = {
      {"a toggle",
       R"({"is_active":false})",
       {{"is_active", true}, {"name", "Tea"}},
       {{"Availability", "86'd", "Available"}}},
      {"the category inside the server's object",
       R"({"category_id":"c1"})",
       {{"category", {{"id", "c2"}, {"name", "Tea"}}}},
       {{"Category", "c1", "c2"}}},
      {"a flat category id is not the server's category",
       R"({"category_id":"c1"})",
       {{"category_id", "c2"}},
       {{"Category", "c1", "—"}}},
      {"prices as whole numbers, text that is no number verbatim",
       R"({"price":1500.0,"cost_price":"n/a"})",
       {{"price", "1450.00"}, {"cost_price", 2.5}},
       {{"Price", "1500", "1450"}, {"Cost", "n/a", "3"}}},
      {"a key without a label, in the payload's order",
       R"({"custom_data":{"a":1},"name":"Mine","sku":null})",
       {{"name", "Theirs"}},
       {{"custom_data", R"({"a":1})", "—"}, {"Name", "Mine", "Theirs"}, {"SKU", "—", "—"}}},
      {"an unreadable change has no rows", "[1,2]", {{"name", "Tea"}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CatalogConflictCard::rows(c.payload, c.server), c.rows);
  }
}

TEST(CatalogConflictCardTest, AnUnreadableServerStateIsAnEmptyObject) {
  // Nothing stored, text that does not parse, and valid JSON that is not an object all have to end
  // up the same.
  for (const std::optional<std::string>& stored :
       {std::optional<std::string>(), std::optional<std::string>("not json"),
        std::optional<std::string>("[1]")}) {
    EXPECT_EQ(CatalogConflictCard::serverState(stored), Json::object());
  }
  EXPECT_EQ(CatalogConflictCard::rows(R"({"name":"Mine"})", Json::object()),
            (std::vector<Row>{{"Name", "Mine", "—"}}));
}

TEST(CatalogConflictCardTest, ItsButtonsRunTheirActions) {
  PendingCatalogOp op;
  op.payload = R"({"name":"Mine"})";
  int kept = 0, taken = 0;
  testing::TestWindow window;
  // The counters are captured by reference and declared before the card, so they outlive the
  // callbacks that change them.
  CatalogConflictCard card(
      op, Json::object(), testing::shelfProduct("p1", "Tea", std::nullopt), [&] { ++kept; },
      [&] { ++taken; });
  window.present(card);
  testing::click(card, CatalogConflictCard::kKeepMine);
  testing::click(card, CatalogConflictCard::kTakeServer);
  EXPECT_EQ(kept, 1);
  EXPECT_EQ(taken, 1);
}

}  // namespace
}  // namespace morvane
