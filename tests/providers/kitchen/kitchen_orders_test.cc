// The kitchen board's rules: the card title, the items, the wait and its colours, the columns and
// the buttons of each state; and the open tickets as the board follows them, by station.
#include "app/providers/kitchen/kitchen_orders.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/event_loop.h"
#include "app/database/daos/transaction_dao.h"
#include "tests/database/sales_test_support.h"

namespace morvane {
namespace {

using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;

// Checks the kitchen board at two levels. The plain functions that turn a ticket's JSON, wait,
// width and status into what a card shows are tested on fixed tables of input. The board's
// provider is then run over a test database, where tickets are inserted, filtered by station and
// completed. Board results arrive through the event loop, so those tests pump it until the state
// has settled before they compare ids.
KitchenOrder ticket(std::string transactionId, std::string items) {
  KitchenOrder k;
  k.id = "k1";
  k.transactionId = std::move(transactionId);
  k.items = std::move(items);
  return k;
}

TEST(KitchenOrdersTest, TheLabelIsTheFirstItemsTableNameElseTheSalesIdTail) {
  struct Case {
    const char* transactionId;
    const char* items;
    const char* label;
  };
  // The fallback is the last six characters of the sale's id in capitals, so an id ending in
  // abc4f9c2e gives #4F9C2E, and a shorter id is used whole. Only the first item is asked for a
  // table: T6 on the second is ignored when the first has none. A numeric table name is shown as
  // text, and JSON of another shape falls back to the id.
  const Case cases[] = {
      {"9d1e7a00-0000-4000-8000-abc4f9c2e", "[]", "#4F9C2E"},
      {"ab12", R"([{"name":"Tea"}])", "#AB12"},
      {"abcdef", "[]", "#ABCDEF"},
      {"x-1234567", R"([{"name":"Tea","table_name":"T5"},{"table_name":"T6"}])", "T5"},
      {"x-1234567", R"([{"table_name":5}])", "5"},
      {"x-1234567", R"([{"name":"Tea"},{"table_name":"T6"}])", "#234567"},
      {"x-1234567", R"(["T5"])", "#234567"},
      {"x-1234567", R"({"table_name":"T5"})", "#234567"},
      {"x-1234567", "not json", "#234567"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(extractOrderLabel(ticket(c.transactionId, c.items)), c.label) << c.items;
  }
}

TEST(KitchenOrdersTest, ItemsReadNameQuantityAndNotesWithTheirDefaults) {
  // A quantity may be a whole number or text holding one, so "4" reads as 4. The 2.0 is not taken
  // as a whole number and gives the default of 1, as a missing or null quantity does. A missing or
  // null name becomes "Unknown".
  const auto items =
      parseKitchenItems(R"([{"name":"Soup","qty":3,"notes":"no onion"},{"name":"Tea"},{"qty":2.0},)"
                        R"({"name":"Rice","qty":"4","notes":null},{"name":null,"qty":null}])");
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0].name + " " + std::to_string(items[0].quantity), "Soup 3");
  EXPECT_EQ(items[0].notes, "no onion");
  EXPECT_EQ(items[1].quantity, 1);
  EXPECT_EQ(items[1].notes, std::nullopt);
  EXPECT_EQ(items[2].name + " " + std::to_string(items[2].quantity), "Unknown 1");
  EXPECT_EQ(items[3].quantity, 4);
  EXPECT_EQ(items[4].name + " " + std::to_string(items[4].quantity), "Unknown 1");
  // One element that is not an object empties the whole list: the Tea before the 5 is lost too.
  for (const char* none : {R"([{"name":"Tea"}, 5])", R"({"name":"Tea"})", "not json", "[]"}) {
    EXPECT_TRUE(parseKitchenItems(none).empty()) << none;
  }
}

TEST(KitchenOrdersTest, TheWaitIsWrittenInItsLargestWholeUnitAndColouredByAge) {
  struct Case {
    milliseconds waited;
    const char* text;
    std::uint32_t colour;
  };
  const std::uint32_t grey = 0xFF94A3B8, amber = 0xFFF59E0B, red = 0xFFEF4444;
  // Amber starts at 8 whole minutes and red at 15, so 7m 59s is still grey. 3720 seconds are 62
  // minutes, written 1h 2m. A wait below zero, from a ticket dated ahead of the clock, stays grey,
  // and -5500 ms is cut toward zero to -5s.
  const Case cases[] = {
      {seconds(0), "0s", grey},   {seconds(42), "42s", grey},
      {seconds(60), "1m", grey},  {minutes(7) + seconds(59), "7m", grey},
      {minutes(8), "8m", amber},  {minutes(14) + seconds(59), "14m", amber},
      {minutes(15), "15m", red},  {seconds(3720), "1h 2m", red},
      {seconds(-5), "-5s", grey}, {milliseconds(-5500), "-5s", grey},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kitchenElapsed(c.waited), c.text) << c.waited.count();
    EXPECT_EQ(kitchenAge(c.waited).text.argb, c.colour) << c.waited.count();
  }
  // The border grows more opaque with each age step, from 0.4 to 0.5 to 0.7.
  EXPECT_EQ(kitchenAge(minutes(7)).border, Color{0xFF475569}.withOpacity(0.4));
  EXPECT_EQ(kitchenAge(minutes(8)).border, Color{0xFFF59E0B}.withOpacity(0.5));
  EXPECT_EQ(kitchenAge(minutes(15)).border, Color{0xFFEF4444}.withOpacity(0.7));
}

TEST(KitchenOrdersTest, ColumnsAndButtonsFollowWidthAndState) {
  // The limits are exclusive: a width of exactly 900 or 600 still gets the smaller number of
  // columns.
  EXPECT_EQ(kitchenColumns(901), 3);
  EXPECT_EQ(kitchenColumns(900), 2);
  EXPECT_EQ(kitchenColumns(601), 2);
  EXPECT_EQ(kitchenColumns(600), 1);
  using A = KitchenAction;
  EXPECT_EQ(kitchenStatusLook("pending").actions, std::vector<A>{A::accept});
  // An accepted ticket can be completed without being fired first. A held one offers no button at
  // all.
  EXPECT_EQ(kitchenStatusLook("accepted").actions, (std::vector<A>{A::fire, A::complete}));
  EXPECT_EQ(kitchenStatusLook("fired").actions, std::vector<A>{A::complete});
  EXPECT_TRUE(kitchenStatusLook("held").actions.empty());
  EXPECT_EQ(kitchenStatusLook("held").tag, "HELD");
  EXPECT_EQ(kitchenStatusLook("fired").color.argb, 0xFF14B8A6u);
}

class KitchenBoardTest : public ::testing::Test {
 protected:
  // The override must come before the first read of a board provider, which would otherwise build
  // on another database. Sale s1 is the parent that the tickets below refer to.
  KitchenBoardTest() {
    container.overrideWithValue(databaseProvider, db);
    runUntilDone(s.db.transactionDao().insertTransaction(
        testing::saleRow("s1", s.now(), {.status = "open"})));
  }
  // The age sets the creation time back from now, and the board lists the oldest ticket first.
  void addTicket(const std::string& id, const char* station, int ageSeconds) {
    runUntilDone(s.db.transactionDao().insertKitchenOrder(KitchenOrdersCompanion::insert(
        id, "s1", "[]", s.now().plusMicroseconds(-ageSeconds * 1'000'000LL),
        {.station = std::string(station)})));
  }
  // The tickets on the board now.
  std::vector<std::string> ids() {
    std::vector<std::string> out;
    const auto& state = container.read(kitchenOrdersProvider)->state();
    for (const KitchenOrder& k : state.value.value_or(std::vector<KitchenOrder>())) {
      out.push_back(k.id);
    }
    return out;
  }
  // The tickets once the board has read them.
  std::vector<std::string> shown() {
    auto orders = container.read(kitchenOrdersProvider);
    // Waiting for the load to end is what gives an empty result its meaning after a filter change.
    EXPECT_TRUE(pumpUntil([&] { return !orders->state().isLoading; }));
    return ids();
  }

  testing::SalesDatabase s;
  // Points at the database inside s without owning it. s is declared first so that it outlives the
  // container and its providers.
  std::shared_ptr<AppDatabase> db{std::shared_ptr<AppDatabase>(), &s.db};
  ProviderContainer container;
};

TEST_F(KitchenBoardTest, TheStationFilterReplacesTheQueryAndOutlivesTheBoard) {
  addTicket("k-old", "Kitchen", 300);
  addTicket("k-new", "Kitchen", 60);
  EXPECT_EQ(shown(), (std::vector<std::string>{"k-old", "k-new"}));
  auto filter = container.read(kitchenStationFilterProvider);
  filter->select(std::string("Bar"));
  EXPECT_TRUE(shown().empty());
  filter->select(std::string("Grill"));
  EXPECT_TRUE(shown().empty());
  filter->select(std::string("Kitchen"));
  EXPECT_EQ(shown().size(), 2u);

  // The board is built anew (the screen left and came back): the filter stays.
  filter->select(std::string("Bar"));
  container.invalidate(kitchenOrdersProvider);
  EXPECT_EQ(container.read(kitchenStationFilterProvider)->state(), "Bar");
  EXPECT_TRUE(shown().empty());
  addTicket("k-bar", "Bar", 10);
  // Nothing reads the board anew or changes the filter here: the insert alone must bring the
  // ticket in through the running query.
  ASSERT_TRUE(pumpUntil([&] { return ids().size() == 1; }));
  // No station means every station, so both Kitchen tickets and the Bar one appear, aged 300, 60
  // and 10 seconds.
  filter->select(std::nullopt);
  EXPECT_EQ(shown(), (std::vector<std::string>{"k-old", "k-new", "k-bar"}));

  // A completed ticket leaves the board.
  runUntilDone(s.db.transactionDao().acceptKitchenOrder("k-old"));
  runUntilDone(s.db.transactionDao().completeKitchenOrder("k-old"));
  ASSERT_TRUE(pumpUntil([&] { return ids().size() == 2; }));
}

}  // namespace
}  // namespace morvane
