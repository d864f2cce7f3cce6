// The sale chain: numbering and checksums per device and local day, the rows of a sale and of an
// open order through append, recalculation and completion, and the one-transaction guarantee.
#include "app/services/sales/transaction_chain.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/core/log.h"
#include "tests/services/sales/chain_test_support.h"
#include "tests/support/started_task.h"

namespace morvane {
namespace {

using testing::ChainDatabase;
using ::testing::HasSubstr;
using testing::line;
using testing::ScriptedIds;

// The digests below were made outside this program from the checksum texts in the comments:
//   printf '%s' '<text>' | sha256sum
// {"created_at":"2024-01-02T03:04:05.006007","device_id":"d-1","id":"a","prev_hash":null,"seq_no":1}
constexpr char kFirstDigest[] = "fb910f2ad439025fc2a4bc8b74fbefea1034f1e1ac142ac1879a3cf914e43d91";
// {"created_at":"2024-01-02T03:04:05.006","device_id":"d-1","id":"a","prev_hash":null,"seq_no":1}
constexpr char kWholeMillisecondDigest[] =
    "839db84a7c00267aaf2c7d64d2518d2857244111994f7df0f612625b67fc97e7";
// {"created_at":"2024-01-02T03:04:05.006007","device_id":"d\"1\\é\t","id":"a","prev_hash":null,
//  "seq_no":1}
constexpr char kEscapedDigest[] = "5ee03df456b7b12d988a97a3c7a9ebd4c037d17e0cef853c97aa3d473c1a71cf";
// {"created_at":"2024-01-02T03:04:06.006007","device_id":"d-1","id":"b",
//  "prev_hash":"fb910f2a...3d91","seq_no":2}
constexpr char kSecondDigest[] = "34b56405078f0df1429c733350840f5384489c27fbc67cc1438c424b26e328f1";

// A price excludes its tax here, and the first rate is 10 and the second 0, so a gross of 100 is
// billed as 110. The expected totals below rest on these rates.
TaxConfig tenPercentAdded() { return TaxConfig{tax_class::kTaxExcluded, 10, 0}; }

// The totals are fixed and do not follow the items: 100 plus 10 % tax is 110, and 200 in cash
// leaves 90 change. An empty item list is accepted, which suits tests that look only at numbering.
// A test that checks stored line amounts has to read the item rows, not these totals.
NewSale cashSale(std::string deviceId, std::vector<CartItem> items) {
  NewSale sale;
  sale.businessId = "b1";
  sale.userId = "u1";
  sale.deviceId = std::move(deviceId);
  sale.items = std::move(items);
  sale.subtotal = 100;
  sale.grandTotal = 110;
  sale.taxConfig = tenPercentAdded();
  sale.payment = {"cash", 200, 90, std::nullopt};
  return sale;
}

// Unlike a paid sale, an open order carries no totals of its own; the chain works them out from
// the lines. The device and the table are the same for each order, so orders opened in one test
// share one chain.
NewOpenOrder tableOrder(std::vector<CartItem> items, std::optional<std::string> customerId = {}) {
  NewOpenOrder order;
  order.businessId = "b1";
  order.userId = "u1";
  order.deviceId = "d-1";
  order.tableId = "t1";
  order.customerId = std::move(customerId);
  order.items = std::move(items);
  order.taxConfig = tenPercentAdded();
  return order;
}

// No cart discounts are set, so a test that needs them fills in `discounts` afterwards. A split
// list, when given, goes along with the cash amount of 500.
OrderCompletion payment(std::string id, std::optional<std::vector<SplitPayment>> split = {}) {
  return OrderCompletion{std::move(id), tenPercentAdded(), {}, {"cash", 500, 0, std::move(split)}};
}

// Turns a task with a result into one without, so that calls of both kinds fit one table of cases.
// The task is taken by value, so this coroutine owns it until it ends, and an exception from it
// passes through the co_await to the caller.
Task<void> ignoreResult(Task<BillTotals> task) { co_await std::move(task); }

// Each test gets its own database, id source and chain, so numbering starts afresh. The chain is
// built from the other two members, so it has to be declared after them: members are constructed
// in the order of their declaration and destroyed in reverse.
class TransactionChainTest : public ::testing::Test {
 protected:
  ChainDatabase s;
  ScriptedIds ids;
  TransactionChain chain{s.db, ids.source()};

  std::string save(NewSale sale) { return runUntilDone(chain.createAndSaveTransaction(sale)); }
  std::string open(NewOpenOrder order) { return runUntilDone(chain.createOpenTransaction(order)); }
  // The column name is joined into the SQL text, since a name cannot be bound as a parameter; the
  // id is bound. The value comes back as text, and an SQL NULL as the word NULL, which the
  // expectations below compare with.
  std::string column(const std::string& id, const std::string& name) {
    return s.text("SELECT \"" + name + "\" FROM \"transactions\" WHERE \"id\" = ?", {id});
  }
  // Moves the test clock on, which gives later rows a later time without any waiting.
  void advance(std::chrono::milliseconds by) { s.clock.advance(by); }
  // Needed only where a test looks at the table's own state. Several tests below open orders for
  // t1 without this row, and the order is still taken.
  void addTable(const std::string& id) {
    s.exec(
        "INSERT INTO \"assets\" (\"id\", \"business_id\", \"name\", \"asset_type\") "
        "VALUES (?, 'b1', 'Table', 'table')",
        {id});
  }
};

// --- Numbering and checksums ---------------------------------------------------------------------

TEST(TransactionChainChecksumTest, FirstLinksMatchDigestsBuiltOutsideTheProgram) {
  // The three cases differ in what goes into the checksum text. With 7 microseconds the time ends
  // in .006007, with 0 it ends in .006, so the last three digits are left out when they are zero.
  // The third case has a quote, a backslash, an accented letter and a tab in the device id.
  struct Case {
    int microsecond;
    const char* deviceId;
    const char* digest;
  } cases[] = {{7, "d-1", kFirstDigest},
               {0, "d-1", kWholeMillisecondDigest},
               {7, "d\"1\\\u00e9\t", kEscapedDigest}};  // a text JSON escapes
  for (const Case& c : cases) {
    SCOPED_TRACE(c.microsecond);
    // A new database for each case makes the sale the first of its chain, which is why the number
    // is 1 and the previous hash is null in all three digests.
    ChainDatabase s(testing::LocalTime{.microsecond = c.microsecond});
    // The id is part of the checksum text, so it has to be the "a" the digests were made with.
    ScriptedIds ids({"a"});
    TransactionChain chain(s.db, ids.source());
    const std::string id = runUntilDone(chain.createAndSaveTransaction(cashSale(c.deviceId, {})));
    EXPECT_EQ(id, "a");
    EXPECT_EQ(s.text("SELECT \"checksum\" FROM \"transactions\""), c.digest);
    EXPECT_EQ(s.text("SELECT \"seq_no\" FROM \"transactions\""), "1");
    EXPECT_EQ(s.text("SELECT \"prev_hash\" FROM \"transactions\""), "NULL");
    // The column keeps whole seconds; the checksum had the full time.
    EXPECT_EQ(s.text("SELECT \"created_at\" FROM \"transactions\""),
              std::to_string(DateTime::local(2024, 1, 2, 3, 4, 5).unixSeconds()));
  }
}

// The recipe takes 100 base units of stock for one p1, so a sale of two writes -200. A sale just
// created cannot have earlier movements, so a read of that table would be wasted work, and the
// trace shows whether one is made.
TEST_F(TransactionChainTest, ANewSaleWritesItsConsumptionWithoutLookingForEarlierMovements) {
  s.addFlourRecipe();
  // Every statement the sale runs, as written.
  std::vector<std::string> statements;
  // The hook has to be set on the connection that runs the sale's statements, so it is installed
  // on the worker. It is called as each statement starts to run.
  s.onWorker([&statements](Connection& c) {
    sqlite3_trace_v2(
        c.handle(), SQLITE_TRACE_STMT,
        [](unsigned, void* into, void* statement, void*) {
          // The text belongs to the prepared statement and goes away with it, so a copy is kept.
          // It is the SQL with its question marks, not with the bound values filled in.
          static_cast<std::vector<std::string>*>(into)->push_back(
              sqlite3_sql(static_cast<sqlite3_stmt*>(statement)));
          return 0;
        },
        &statements);
  });
  const std::string id = save(cashSale("d-1", {line("p1", 100, 2)}));
  // Tracing has to end before the checks. The query just below reads the stock table itself and
  // would be recorded as if the sale had run it, and the hook points at a local vector.
  s.onWorker([](Connection& c) { sqlite3_trace_v2(c.handle(), 0, nullptr, nullptr); });

  EXPECT_EQ(s.text("SELECT group_concat(\"quantity_base\") FROM \"stock_deltas\" WHERE "
                   "\"transaction_id\" = ?",
                   {id}),
            "-200.0");
  // With an empty list the loop below would pass without having checked anything, for example if
  // the hook had been set on another connection.
  ASSERT_FALSE(statements.empty());
  for (const std::string& statement : statements) {
    // Only reads are caught: the INSERT that writes the movement names the table after INTO, so it
    // does not match.
    EXPECT_EQ(statement.find("FROM \"stock_deltas\""), std::string::npos) << statement;
  }
}

// The first sale has a line here and none in the test above, yet its digest is the same: the
// checksum covers the sale's time, device, id, previous hash and number, not its items.
TEST_F(TransactionChainTest, SecondSaleLinksToTheFirst) {
  // The first sale uses up three ids, one for itself, one for its line and one for its payment, so
  // "b" falls to the second sale. The chain was built before this assignment and still has to draw
  // from the new list.
  ids = ScriptedIds({"a", "a-item", "a-pay", "b"});
  save(cashSale("d-1", {line("p1", 100, 1)}));
  // The second digest was made for 03:04:06, one second after the start time of the clock.
  advance(std::chrono::seconds(1));
  const std::string second = save(cashSale("d-1", {}));
  ASSERT_EQ(second, "b");
  EXPECT_EQ(column("b", "seq_no"), "2");
  EXPECT_EQ(column("b", "prev_hash"), kFirstDigest);
  EXPECT_EQ(column("b", "checksum"), kSecondDigest);
  // This row is the head of the chain: the next sale takes its number and its previous hash from
  // here, so both have to move on together with each sale.
  EXPECT_EQ(s.text("SELECT \"last_seq\" || ' ' || \"last_hash\" FROM \"device_sequence\""),
            std::string("2 ") + kSecondDigest);
}

TEST_F(TransactionChainTest, EachDeviceAndLocalDayStartsAFreshChain) {
  // Two seconds before local midnight, so that the three sales fall on one day and a step of three
  // seconds reaches the next.
  s.clock.set(DateTime::local(2024, 1, 2, 23, 59, 58).toTimePoint());
  for (int i = 0; i < 3; ++i) save(cashSale("d-1", {}));
  const std::string otherDevice = save(cashSale("d-2", {}));
  advance(std::chrono::seconds(3));  // 00:00:01 on the next local day
  const std::string afterMidnight = save(cashSale("d-1", {}));

  // The second device starts at 1 although d-1 has already sold three times on the same day.
  EXPECT_EQ(column(otherDevice, "seq_no"), "1");
  EXPECT_EQ(column(otherDevice, "prev_hash"), "NULL");
  EXPECT_EQ(column(afterMidnight, "seq_no"), "1");
  EXPECT_EQ(column(afterMidnight, "prev_hash"), "NULL");
  // One row for each pair of device and day: d-1 on the 2nd, d-2 on the 2nd and d-1 on the 3rd.
  // The old day's row stays when a new day begins.
  EXPECT_EQ(s.count("device_sequence"), 3);
}

// A paid sale's receipt takes the day's next order number: past the sales paid before it, past an
// order another terminal numbered, never one a refused sale was to take, and from 1 the next day.
TEST_F(TransactionChainTest, EachPaidSaleTakesTheDaysNextOrderNumber) {
  // One hour before midnight, so the two hours added further down lead to 01:00 on the next day.
  s.clock.set(DateTime::local(2024, 1, 2, 23, 0).toTimePoint());
  const std::string first = save(cashSale("d-1", {}));
  const std::string second = save(cashSale("d-1", {}));
  NewSale refused = cashSale("d-1", {line("p1", 100, 1)});
  // The entry has an amount but no method, which makes the sale fail. The next sale then shows
  // that the failed one used up no number.
  refused.payment.splitPayments = std::vector<SplitPayment>{nlohmann::ordered_json{{"amount", 5}}};
  EXPECT_THROW(save(refused), std::invalid_argument);
  const std::string third = save(cashSale("d-1", {}));
  // Stands for a row that came from another terminal: it is written straight to the table, so this
  // terminal's own chain row knows nothing of number 9. The next number has to come from the day's
  // sales as well as from that row.
  s.exec(
      "INSERT INTO \"transactions\" (\"id\", \"business_id\", \"user_id\", \"device_id\", "
      "\"status\", \"created_at\", \"seq_no\", \"checksum\", \"held_number\") VALUES "
      "('received', 'b1', 'u1', 'd-2', 'completed', ?, 1, 'c0ffee', 9)",
      {DateTime::local(2024, 1, 2, 22, 0)});
  const std::string fourth = save(cashSale("d-1", {}));
  advance(std::chrono::hours(2));
  const std::string nextDay = save(cashSale("d-1", {}));

  EXPECT_EQ(column(first, "held_number"), "1");
  EXPECT_EQ(column(second, "held_number"), "2");
  EXPECT_EQ(column(third, "held_number"), "3");
  // The larger of 3, the last number given here, and 9, the other terminal's, plus one. Unlike the
  // sequence number, the order number is shared by the devices.
  EXPECT_EQ(column(fourth, "held_number"), "10");
  EXPECT_EQ(column(nextDay, "held_number"), "1");
}

// The day's chain row is written by this terminal alone; a value put there by hand or by damage
// never stops selling and never makes a number or sequence go back or repeat.
TEST(TransactionChainStoredRowTest, AHostileChainRowNeitherStopsSalesNorTakesNumbersBack) {
  // The stored text is put into the UPDATE as an SQL literal, so the cases give a text, a huge
  // real, a negative integer, a fraction and a plain integer. The last is the value the first sale
  // leaves there anyway, so nothing may be logged for it.
  struct Case {
    const char* stored;
    bool logged;
  } cases[] = {{"'x'", true}, {"1e300", true}, {"-5", true}, {"2.5", true}, {"1", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    ChainDatabase s;
    ScriptedIds ids;
    TransactionChain chain(s.db, ids.source());
    const auto save = [&](NewSale sale) {
      return runUntilDone(chain.createAndSaveTransaction(std::move(sale)));
    };
    // Creates the chain row that the UPDATE then changes, and leaves one sale numbered 1/1 from
    // which the right count can be found again.
    const std::string first = save(cashSale("d-1", {}));
    s.exec(std::string("UPDATE \"device_sequence\" SET \"last_seq\" = ") + c.stored +
           ", \"last_held_number\" = " + c.stored);
    std::vector<std::string> logged;
    // Set after the first sale, so that only messages from the two sales after the damage are
    // collected.
    const LogSink previous = setLogSink([&](const std::string& l) { logged.push_back(l); });
    const std::string second = save(cashSale("d-1", {}));
    const std::string third = save(cashSale("d-1", {}));
    // The sink refers to a vector local to this round, so the previous one has to be back in place
    // before the round ends.
    setLogSink(previous);
    // The same result is expected for each stored value: 2 follows 1 whether the row held 'x', -5
    // or 2.5. The second sale also has to leave the row usable, or the third could not be 3.
    EXPECT_EQ(s.text("SELECT group_concat(\"seq_no\" || '/' || \"held_number\") FROM (SELECT * "
                     "FROM \"transactions\" ORDER BY \"rowid\")"),
              "1/1,2/2,3/3");
    EXPECT_EQ(s.text("SELECT \"prev_hash\" FROM \"transactions\" WHERE \"id\" = ?", {third}),
              s.text("SELECT \"checksum\" FROM \"transactions\" WHERE \"id\" = ?", {second}));
    EXPECT_EQ(!logged.empty(), c.logged);
  }
}

// At the largest count a row can hold the next sale is refused with words: a wrap would give
// negative numbers, going back.
TEST(TransactionChainStoredRowTest, AChainRowAtTheLargestCountRefusesTheNextSaleWithWords) {
  // Each counter is taken to its limit alone, while the other stays at 1, so both need a check of
  // their own.
  for (const char* column : {"last_seq", "last_held_number"}) {
    SCOPED_TRACE(column);
    ChainDatabase s;
    ScriptedIds ids;
    TransactionChain chain(s.db, ids.source());
    runUntilDone(chain.createAndSaveTransaction(cashSale("d-1", {})));
    // This is 2^63 - 1, the largest integer SQLite stores; adding one does not fit a signed 64-bit
    // number.
    s.exec(std::string("UPDATE \"device_sequence\" SET \"") + column + "\" = 9223372036854775807");
    try {
      runUntilDone(chain.createAndSaveTransaction(cashSale("d-1", {})));
      ADD_FAILURE() << "the sale was taken";
    } catch (const std::runtime_error& error) {
      EXPECT_THAT(error.what(), HasSubstr("largest number"));
    }
    // Only the sale from before the change is there: the refusal left no row behind.
    EXPECT_EQ(s.count("transactions"), 1);
  }
}

// Reading the last number and storing the new one have to happen as one step. Otherwise both sales
// could read the same head of the chain, and both would take number 1 with no previous hash.
TEST_F(TransactionChainTest, TwoSalesStartedTogetherTakeTwoNumbers) {
  testing::StartedTask<std::string> first(chain.createAndSaveTransaction(cashSale("d-1", {})));
  testing::StartedTask<std::string> second(chain.createAndSaveTransaction(cashSale("d-1", {})));
  // Both tasks are already running at this point; this drives them until both are finished, so
  // neither has to end before the other begins.
  ASSERT_TRUE(pumpUntil([&] { return first.done() && second.done(); }));
  const std::string a = first.get();
  const std::string b = second.get();
  EXPECT_EQ(s.text("SELECT group_concat(\"seq_no\") FROM (SELECT \"seq_no\" FROM "
                   "\"transactions\" ORDER BY \"seq_no\")"),
            "1,2");
  // Whichever came second links to the other one.
  const std::string later = column(a, "seq_no") == "2" ? a : b;
  const std::string earlier = later == a ? b : a;
  EXPECT_EQ(column(later, "prev_hash"), column(earlier, "checksum"));
}

// The number and the checksum are settled when the order is opened, because a later sale may link
// to them before the order is paid.
TEST_F(TransactionChainTest, OpenOrderTakesItsNumberWhenSentAndKeepsItWhenPaid) {
  addTable("t1");
  const std::string order = open(tableOrder({line("p1", 100, 1)}));
  const std::string sale = save(cashSale("d-1", {}));
  const std::string linkBefore = column(order, "checksum");
  // Paying at a later time makes a checksum worked out anew from the current time differ from the
  // stored one, so the comparison below would notice it.
  advance(std::chrono::minutes(5));
  runUntilDone(chain.completeOpenTransaction(payment(order)));

  EXPECT_EQ(column(order, "seq_no"), "1");
  EXPECT_EQ(column(sale, "seq_no"), "2");
  // The sale was linked while the order was still open. If paying changed the order's checksum,
  // this link would point at nothing.
  EXPECT_EQ(column(sale, "prev_hash"), linkBefore);
  EXPECT_EQ(column(order, "checksum"), linkBefore);
  EXPECT_EQ(column(order, "status"), "completed");
  EXPECT_EQ(column(order, "sync_status"), "pending");
  EXPECT_NE(column(order, "completed_at"), "NULL");
  // The order took 1 and the sale 2; paying the order did not take a third number.
  EXPECT_EQ(s.text("SELECT \"last_seq\" FROM \"device_sequence\""), "2");
}

// --- Rows
// ------------------------------------------------------------------------------------------

TEST_F(TransactionChainTest, WorkedLineStoresPriceDiscountAndTaxOnTheGross) {
  // The modifiers are added to the unit price: 2000 + 500 + 250 = 2750. Two of them make a gross
  // of 5500, the discount of 10 % is 550, and 4950 is left for the line.
  CartItem worked(CartProduct{"p1", "Latte", 2000},
                  {.quantity = 2,
                   .selectedModifiers = {makeSelectedModifier("m1", "Shot", 500, "g", "Extras"),
                                         makeSelectedModifier("m2", "Oat", 250, "g", "Extras")},
                   .notes = "hot",
                   .discountType = "percentage",
                   .discountValue = 10});
  const std::string id = save(cashSale("d-1", {worked}));
  const std::string where = " FROM \"transaction_items\" WHERE \"transaction_id\" = ?";
  EXPECT_EQ(s.text("SELECT \"unit_price\"" + where, {id}), "2750");
  EXPECT_EQ(s.text("SELECT \"discount\"" + where, {id}), "550");
  EXPECT_EQ(s.text("SELECT \"line_total\"" + where, {id}), "4950");
  EXPECT_EQ(s.text("SELECT \"tax\"" + where, {id}), "550");  // 10 % of 5500, not of 4950
  EXPECT_EQ(s.text("SELECT \"govt_tax\"" + where, {id}), "550");
  EXPECT_EQ(s.text("SELECT \"discount_type\" || ' ' || \"discount_value\"" + where, {id}),
            "percentage 10.0");
  EXPECT_EQ(
      s.text("SELECT \"quantity\" || ' ' || \"product_name\" || ' ' || \"notes\"" + where, {id}),
      "2 Latte hot");
  // The modifiers are compared as one text, so the order of the keys counts, and so does the form
  // of the amounts: 500.0, not 500.
  EXPECT_EQ(
      s.text("SELECT \"modifiers\"" + where, {id}),
      R"([{"id":"m1","name":"Shot","price_adjustment":500.0,"group_id":"g","group_name":"Extras"},)"
      R"({"id":"m2","name":"Oat","price_adjustment":250.0,"group_id":"g","group_name":"Extras"}])");
  // A sale paid at once sends nothing to the kitchen.
  EXPECT_EQ(s.count("kitchen_orders"), 0);
}

TEST_F(TransactionChainTest, PaymentRowsFollowTheSplitList) {
  using Json = nlohmann::ordered_json;
  // Method and amount are taken as JSON values, so a case can give a number or a text. A missing
  // change leaves the key out, which is not the same as a null.
  auto entry = [](Json method, Json amount, std::optional<Json> change) {
    Json e = Json::object();
    e["method"] = method;
    e["amount"] = amount;
    if (change) e["change"] = *change;
    return e;
  };
  // Without a list, or with an empty one, a single row is made from the payment itself, 200 with
  // 90 change. A list with entries replaces that row. A text amount is read as a number, so "12.5"
  // gives 12.5 and "abc" gives 0, and a missing change is stored as 0.
  struct Case {
    const char* name;
    std::optional<std::vector<SplitPayment>> split;
    const char* rows;  // method:amount:change, in list order
  } cases[] = {
      {"no list", std::nullopt, "cash:200.0:90.0"},
      {"empty list", std::vector<SplitPayment>{}, "cash:200.0:90.0"},
      {"one entry", std::vector<SplitPayment>{entry("card", 110.0, Json(0.0))}, "card:110.0:0.0"},
      {"texts and gaps",
       std::vector<SplitPayment>{entry("cash", "12.5", std::nullopt),
                                 entry("qr", "abc", Json("1.25"))},
       "cash:12.5:0.0,qr:0.0:1.25"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewSale sale = cashSale("d-1", {});
    sale.payment.splitPayments = c.split;
    const std::string id = save(sale);
    // The inner query puts the rows in the order they were inserted, and group_concat joins them
    // as it receives them, so the text shows the order of the list.
    EXPECT_EQ(s.text("SELECT group_concat(\"payment_method\" || ':' || \"amount\" || ':' || "
                     "\"change_amount\") FROM (SELECT * FROM \"transaction_payments\" WHERE "
                     "\"transaction_id\" = ? ORDER BY rowid)",
                     {id}),
              c.rows);
    EXPECT_EQ(s.text("SELECT \"gateway_status\" FROM \"transaction_payments\" WHERE "
                     "\"transaction_id\" = ?",
                     {id}),
              "local");
  }
}

TEST_F(TransactionChainTest, SplitEntryWithoutMethodStoresNothing) {
  NewSale sale = cashSale("d-1", {line("p1", 100, 1)});
  sale.payment.splitPayments = std::vector<SplitPayment>{nlohmann::ordered_json{{"amount", 5}}};
  // The whole content is compared, not just the sales, so a leftover line or a chain number moved
  // on would show as well. The sale has a line so that there is an item to leave behind.
  const std::string before = s.dump();
  EXPECT_THROW(save(sale), std::invalid_argument);
  EXPECT_EQ(s.dump(), before);
}

// 2 x 100 and 1 x 50 give 250, and 10 % tax makes it 275. One call writes the order, its first
// kitchen ticket and the state of the table.
TEST_F(TransactionChainTest, OpenOrderWritesTicketTableAndTotals) {
  addTable("t1");
  const std::string id = open(tableOrder({line("p1", 100, 2, {}, "no ice"), line("p2", 50, 1)}));
  EXPECT_EQ(column(id, "status"), "open");
  EXPECT_EQ(column(id, "completed_at"), "NULL");
  EXPECT_EQ(column(id, "subtotal"), "250");
  EXPECT_EQ(column(id, "tax_total"), "25");
  EXPECT_EQ(column(id, "grand_total"), "275");
  EXPECT_EQ(s.text("SELECT \"course_number\" || ' ' || \"station\" || ' ' || \"status\" FROM "
                   "\"kitchen_orders\""),
            "1 Kitchen pending");
  // The ticket carries names, quantities and notes but no prices, and a line without a note gets a
  // null, not an empty text.
  EXPECT_EQ(s.text("SELECT \"items\" FROM \"kitchen_orders\""),
            R"([{"name":"Product p1","qty":2,"notes":"no ice"},)"
            R"({"name":"Product p2","qty":1,"notes":null}])");
  // The table points back at the order, so the two rows have to be written together.
  EXPECT_EQ(s.text("SELECT \"status\" || ' ' || \"active_transaction_id\" FROM \"assets\""),
            "occupied " + id);
  // No stock is taken for an order that is not paid.
  EXPECT_EQ(s.count("transaction_payments"), 0);
}

TEST_F(TransactionChainTest, AppendSendsOnlyTheNewLinesAsTheNextCourse) {
  // The next course is the highest one plus one, not the number of tickets plus one: after courses
  // 1 and 3 comes 4, where counting would give 3 again. With no ticket at all it starts at 1.
  struct Case {
    std::vector<int> courses;
    const char* next;
  } cases[] = {{{}, "1"}, {{1, 3}, "4"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.next);
    const std::string id = open(tableOrder({line("p1", 100, 1)}));
    // Opening the order sent course 1 already; it is removed so that only the courses of the case
    // are there.
    s.exec("DELETE FROM \"kitchen_orders\" WHERE \"transaction_id\" = ?", {id});
    for (int course : c.courses) {
      // The ticket id is made of the order's id and the course, which keeps it unique within a
      // case and between the cases.
      s.exec(
          "INSERT INTO \"kitchen_orders\" (\"id\", \"transaction_id\", \"course_number\", "
          "\"items\", \"created_at\") VALUES (?, ?, ?, '[]', 0)",
          {id + std::to_string(course), id, course});
    }
    runUntilDone(chain.appendItemsAndFire({line("p2", 40, 2)}, tenPercentAdded(), id));
    // The highest course comes first, so this is the ticket just sent. It holds p2 alone; p1 went
    // to the kitchen before.
    EXPECT_EQ(s.text("SELECT \"items\" FROM \"kitchen_orders\" WHERE \"transaction_id\" = ? "
                     "ORDER BY \"course_number\" DESC",
                     {id}),
              R"([{"name":"Product p2","qty":2,"notes":null}])");
    EXPECT_EQ(s.text("SELECT MAX(\"course_number\") FROM \"kitchen_orders\" WHERE "
                     "\"transaction_id\" = ?",
                     {id}),
              c.next);
    // 100 from the first line and 2 x 40 from the new one: the totals cover the whole order
    // although the ticket does not.
    EXPECT_EQ(column(id, "subtotal"), "180");
  }
  // The two orders took 1 and 2. Adding lines to them took no number.
  EXPECT_EQ(s.text("SELECT \"last_seq\" FROM \"device_sequence\""), "2");
}

TEST_F(TransactionChainTest, MembershipPricingOfAStoredOrder) {
  // Two tiers, one active with 10 % and one inactive with 25 %. The customers below also cover a
  // tier id with no row, a NULL and an empty text.
  s.exec(
      "INSERT INTO \"membership_tiers\" (\"id\", \"business_id\", \"name\", "
      "\"discount_percent\", \"is_active\") VALUES ('gold', 'b1', 'Gold', 10, 1), "
      "('old', 'b1', 'Old', 25, 0)");
  s.exec(
      "INSERT INTO \"entities\" (\"id\", \"business_id\", \"entity_type\", \"name\", "
      "\"membership_tier_id\") VALUES ('c-gold', 'b1', 'customer', 'A', 'gold'), "
      "('c-old', 'b1', 'customer', 'B', 'old'), ('c-gone', 'b1', 'customer', 'C', 'gone'), "
      "('c-none', 'b1', 'customer', 'D', NULL), ('c-empty', 'b1', 'customer', 'E', '')");
  // Each order has a gross of 200 and tax of 20. Gold takes off 20, which leaves 200; the tax
  // stays at 20 since it is taken on the gross. An inactive tier keeps its name but gives nothing.
  // Only a tier id without a row leaves the order marked as not priced; no customer, an unknown
  // one or one without a tier counts as priced with no discount.
  struct Case {
    std::optional<std::string> customer;
    const char* priced;
    const char* discount;
    const char* tier;
    const char* grand;
  } cases[] = {
      {std::nullopt, "1", "0", "NULL", "220"}, {"nobody", "1", "0", "NULL", "220"},
      {"c-none", "1", "0", "NULL", "220"},     {"c-empty", "1", "0", "NULL", "220"},
      {"c-gone", "0", "0", "NULL", "220"},     {"c-old", "1", "0", "Old", "220"},
      {"c-gold", "1", "20", "Gold", "200"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.customer.value_or("(none)"));
    const std::string id = open(tableOrder({line("p1", 100, 2)}, c.customer));
    EXPECT_EQ(column(id, "membership_priced"), c.priced);
    EXPECT_EQ(column(id, "membership_discount"), c.discount);
    EXPECT_EQ(column(id, "membership_tier_name"), c.tier);
    EXPECT_EQ(column(id, "grand_total"), c.grand);
  }
}

// The cart's discounts arrive only with the payment, so the totals stored when the order was
// opened no longer hold and have to be worked out again in the same step.
TEST_F(TransactionChainTest, CompletionTakesTheCartDiscountsAndRecalculates) {
  const std::string id = open(tableOrder({line("p1", 100, 2)}));
  OrderCompletion done = payment(id);
  done.discounts = {"percentage", 10, "staff", "V1", "S1", 5};
  runUntilDone(chain.completeOpenTransaction(done));
  EXPECT_EQ(column(id, "discount_type") + " " + column(id, "discount_reason") + " " +
                column(id, "voucher_code") + " " + column(id, "stamp_card_id"),
            "percentage staff V1 S1");
  EXPECT_EQ(column(id, "discount_total"), "25");  // 10 % of 200, and the voucher's 5
  // 200 less 25, plus tax of 20 on the gross of 200.
  EXPECT_EQ(column(id, "grand_total"), "195");
  EXPECT_EQ(s.count("transaction_payments", "\"transaction_id\" = ?", {id}), 1);
}

TEST_F(TransactionChainTest, RecalculationReturnsWhatItStored) {
  const std::string id = open(tableOrder({line("p1", 100, 1)}));
  // Changes the quantity alone and leaves the stored line total at 100. The 300 expected below can
  // therefore only come from the unit price times the quantity, not from adding up line totals.
  s.exec("UPDATE \"transaction_items\" SET \"quantity\" = 3 WHERE \"transaction_id\" = ?", {id});
  const BillTotals totals = runUntilDone(chain.recalculateOpenTransaction(id, tenPercentAdded()));
  EXPECT_EQ(totals.subtotal, 300);
  EXPECT_EQ(totals.grandTotal, 330);
  EXPECT_EQ(column(id, "grand_total"), "330");
}

// Each amount loses one third, the share of one unit out of three: 300 becomes 200, 18 becomes 12
// and 15 becomes 10. The function works on the item alone and needs no database.
TEST(EditOrderArithmeticTest, OneLessTakesThePerUnitShare) {
  TransactionItem item;
  item.quantity = 3;
  item.lineTotal = 300;
  item.tax = 30;
  item.govtTax = 18;
  item.serviceTax = 12;
  item.discount = 15;
  const ItemQuantityChange change = TransactionChain::oneLess(item);
  EXPECT_EQ(change.quantity, 2);
  EXPECT_DOUBLE_EQ(change.lineTotal, 200);
  EXPECT_DOUBLE_EQ(change.tax, 20);
  EXPECT_DOUBLE_EQ(change.govtTax, 12);
  EXPECT_DOUBLE_EQ(change.serviceTax, 8);
  EXPECT_DOUBLE_EQ(change.discount, 10);
}

// A stored order's line edit and its totals are one write: the lines and the totals always agree,
// and the line is read as stored, not as a screen last saw it.
TEST_F(TransactionChainTest, RemovingFromAStoredOrderStoresTheLineAndTheTotalsTogether) {
  const std::string id = open(tableOrder({line("p1", 100, 3), line("p2", 50, 1)}));
  const auto itemOf = [&](const char* product) {
    return s.text("SELECT \"id\" FROM \"transaction_items\" WHERE \"transaction_id\" = ? AND "
                  "\"product_id\" = ?",
                  {id, product});
  };
  const std::string p1 = itemOf("p1");
  const std::string p2 = itemOf("p2");
  // Over no rows at all GROUP_CONCAT gives NULL, so an order without lines reads as the word NULL.
  const auto lines = [&] {
    return s.text("SELECT GROUP_CONCAT(\"product_id\" || 'x' || \"quantity\", ' ') FROM "
                  "\"transaction_items\" WHERE \"transaction_id\" = ?",
                  {id});
  };

  // With false one unit is taken off: p1 goes from 3 to 2, and 200 + 50 gives 250, or 275 with
  // tax.
  BillTotals totals = runUntilDone(chain.removeLine(id, p1, false, tenPercentAdded()));
  EXPECT_EQ(lines(), "p1x2 p2x1");
  EXPECT_EQ(totals.subtotal, 250);
  EXPECT_EQ(column(id, "grand_total"), "275");

  // With true the whole line goes, although two units are left on it.
  totals = runUntilDone(chain.removeLine(id, p1, true, tenPercentAdded()));
  EXPECT_EQ(lines(), "p2x1");
  EXPECT_EQ(column(id, "subtotal"), "50");

  // One unit of a single-unit line takes the line; a line already gone changes only the totals.
  runUntilDone(chain.removeLine(id, p2, false, tenPercentAdded()));
  EXPECT_EQ(lines(), "NULL");
  // The line was deleted by the call before. Removing it again is not an error, and the totals
  // returned are those of an empty order.
  totals = runUntilDone(chain.removeLine(id, p2, false, tenPercentAdded()));
  EXPECT_EQ(totals.grandTotal, 0);
  EXPECT_EQ(column(id, "grand_total"), "0");
}

// One more unit of a stored line raises that line with the totals; a table's order sends the unit
// to the kitchen, an order served at the counter sends nothing, nor do lines added to it.
TEST_F(TransactionChainTest, RaisingAStoredLineOrAddingToACounterOrder) {
  struct Case {
    const char* name;
    bool table;
    const char* tickets;
  } cases[] = {{"table", true, "1,2"}, {"counter", false, "1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = open(tableOrder({line("p1", 100, 2)}));
    // The order was opened at a table, so its first ticket is already written. Clearing the table
    // afterwards makes it a counter order, which is why course 1 is expected in both cases.
    if (!c.table) s.exec("UPDATE \"transactions\" SET \"table_id\" = NULL WHERE \"id\" = ?", {id});
    const std::string item =
        s.text("SELECT \"id\" FROM \"transaction_items\" WHERE \"transaction_id\" = ?", {id});
    // The line goes from 2 to 3 units, so its total is 300 and the bill 330 with tax.
    const BillTotals totals = runUntilDone(chain.addOneToLine(id, item, tenPercentAdded()));
    EXPECT_EQ(s.text("SELECT \"quantity\" || ' ' || \"line_total\" FROM \"transaction_items\" "
                     "WHERE \"id\" = ?",
                     {item}),
              "3 300.0");
    EXPECT_EQ(totals.subtotal, 300);
    EXPECT_EQ(column(id, "grand_total"), "330");
    EXPECT_EQ(s.text("SELECT GROUP_CONCAT(\"course_number\") FROM \"kitchen_orders\" WHERE "
                     "\"transaction_id\" = ?",
                     {id}),
              c.tickets);
    if (c.table) {
      // The ticket asks for the one unit added, not for the 3 now on the line; the kitchen already
      // has the first two.
      EXPECT_EQ(s.text("SELECT \"items\" FROM \"kitchen_orders\" WHERE \"transaction_id\" = ? "
                       "AND \"course_number\" = 2",
                       {id}),
                R"([{"name":"Product p1","qty":1,"notes":null}])");
    } else {
      // Adds 40 to the 300, which shows that the line is stored and counted even though no ticket
      // goes out for it.
      runUntilDone(chain.appendItemsAndFire({line("p2", 40, 1)}, tenPercentAdded(), id));
      EXPECT_EQ(column(id, "subtotal"), "340");
      EXPECT_EQ(s.count("kitchen_orders", "\"transaction_id\" = ?", {id}), 1);
    }
  }
  EXPECT_THROW(runUntilDone(chain.addOneToLine("nope", "any", tenPercentAdded())),
               TransactionNotFoundError);
}

// --- Refusals: nothing is written ----------------------------------------------------------------

TEST_F(TransactionChainTest, RefusedCallsWriteNothing) {
  // One order or sale for each state the cases need. The transferred and voided states are set
  // directly in the table, so the cases do not depend on other operations.
  const std::string openOrder = open(tableOrder({line("p1", 100, 1)}));
  const std::string transferred = open(tableOrder({line("p1", 100, 1)}));
  s.exec(
      "UPDATE \"transactions\" SET \"status\" = 'transferred', \"transferred_at\" = 1 "
      "WHERE \"id\" = ?",
      {transferred});
  const std::string paid = save(cashSale("d-1", {line("p1", 100, 1)}));
  const std::string voided = save(cashSale("d-1", {line("p1", 100, 1)}));
  s.exec("UPDATE \"transactions\" SET \"status\" = 'voided' WHERE \"id\" = ?", {voided});

  // The calls are kept as functions and not as started tasks, so each one is made only when its
  // turn comes, after the content has been recorded. The message is a part of the full text that
  // has to appear in the error.
  struct Case {
    const char* name;
    std::function<Task<void>()> call;
    const char* message;
  } cases[] = {
      {"append to a missing order",
       [&] { return chain.appendItemsAndFire({line("p2", 1, 1)}, tenPercentAdded(), "nope"); },
       "Transaction nope not found"},
      {"recalculate a missing order",
       [&] { return ignoreResult(chain.recalculateOpenTransaction("nope", {})); },
       "Transaction nope not found"},
      {"complete a missing order", [&] { return chain.completeOpenTransaction(payment("nope")); },
       "Transaction nope not found"},
      {"complete a transferred order",
       [&] { return chain.completeOpenTransaction(payment(transferred)); },
       "This order was transferred to another device and can no longer be paid here."},
      {"append to a transferred order",
       [&] { return chain.appendItemsAndFire({line("p2", 1, 1)}, tenPercentAdded(), transferred); },
       "This order was transferred to another device and can no longer be paid here."},
      {"append to a paid sale",
       [&] { return chain.appendItemsAndFire({line("p2", 1, 1)}, tenPercentAdded(), paid); },
       "is completed"},
      {"append to a voided sale",
       [&] { return chain.appendItemsAndFire({line("p2", 1, 1)}, tenPercentAdded(), voided); },
       "is voided"},
      {"pay a voided sale", [&] { return chain.completeOpenTransaction(payment(voided)); },
       "can no longer be paid"},
      {"pay a paid sale again", [&] { return chain.completeOpenTransaction(payment(paid)); },
       "can no longer be paid"},
      {"take a line off a paid sale",
       [&] {
         // No line has the id "any". On an open order a line that is not there is passed over
         // without an error, so the refusal here comes from the state of the sale.
         return ignoreResult(chain.removeLine(paid, "any", true, tenPercentAdded()));
       },
       "its lines can no longer change"},
      {"take a line off a transferred order",
       [&] {
         return ignoreResult(chain.removeLine(transferred, "any", true, tenPercentAdded()));
       },
       "This order was transferred to another device"},
      {"take a line off a missing order",
       [&] { return ignoreResult(chain.removeLine("nope", "any", true, tenPercentAdded())); },
       "Transaction nope not found"},
      {"correct a missing sale",
       [&] { return chain.completeFailedTransaction(payment("nope"), {line("p2", 1, 1)}); },
       "Transaction nope not found"},
      {"correct a sale the server did not refuse",
       [&] { return chain.completeFailedTransaction(payment(paid), {line("p2", 1, 1)}); },
       "is not a refused sale"},
      {"correct an open order",
       [&] { return chain.completeFailedTransaction(payment(openOrder), {line("p2", 1, 1)}); },
       "is not a refused sale"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Recorded anew for each case, after the calls before it, so a difference belongs to this case
    // alone.
    const std::string before = s.dump();
    try {
      runUntilDone(c.call());
      // This only notes a failure and does not throw, so it is not caught below and mistaken for a
      // refusal.
      ADD_FAILURE() << "not refused";
    } catch (const std::exception& error) {
      EXPECT_THAT(error.what(), HasSubstr(c.message));
    }
    // The refusal has to undo or come before each write: a new line, a ticket, a payment or
    // changed totals would show here.
    EXPECT_EQ(s.dump(), before);
  }
}

// The later sale holds the checksum of the refused one as its previous hash. The correction
// therefore has to change lines, payments and totals while number, hashes and times stay as they
// are.
TEST_F(TransactionChainTest, ARefusedSaleIsReplacedByItsCorrectionInItsOwnPlaceInTheChain) {
  CartItem discounted(CartProduct{"p1", "Product p1", 100},
                      {.quantity = 2, .discountType = "percentage", .discountValue = 30});
  const std::string id = save(cashSale("d-1", {discounted, line("p2", 50, 1)}));
  // A sale after the refused one gives the chain a link that a changed checksum would break.
  const std::string next = save(cashSale("d-1", {line("p1", 100, 1)}));
  // Puts the sale into the state the correction asks for: failed, with its attempts used up. A
  // sale still waiting to be sent is refused, as a case in the test above shows.
  s.exec(
      "UPDATE \"transactions\" SET \"sync_status\" = 'failed', \"sync_attempts\" = 10, "
      "\"last_attempt_at\" = 5, \"last_sync_error\" = 'refused' WHERE \"id\" = ?",
      {id});
  // The values are joined into one text so that a single comparison covers all five.
  const std::string link = column(id, "seq_no") + "|" + column(id, "prev_hash") + "|" +
                           column(id, "checksum") + "|" + column(id, "created_at") + "|" +
                           column(id, "completed_at");
  const std::string nextBefore = s.text(
      "SELECT group_concat(\"seq_no\" || \"prev_hash\" || \"checksum\") FROM \"transactions\" "
      "WHERE \"id\" = ?",
      {next});

  // The same two units with 10 % off in place of 30 %. The p2 line is left out, so it has to be
  // gone afterwards.
  CartItem lowered(CartProduct{"p1", "Product p1", 100},
                   {.quantity = 2, .discountType = "percentage", .discountValue = 10});
  // The customer paid 110 (200 less 90 change); the corrected 200 asks for 90 more.
  OrderCompletion correction = payment(id);
  // 100 handed over less 10 change is the 90 still owed: 200 for the corrected sale less the 110
  // already paid.
  correction.payment = {"cash", 100, 10, std::nullopt};
  runUntilDone(chain.completeFailedTransaction(correction, {lowered}));

  EXPECT_EQ(column(id, "seq_no") + "|" + column(id, "prev_hash") + "|" + column(id, "checksum") +
                "|" + column(id, "created_at") + "|" + column(id, "completed_at"),
            link);
  EXPECT_EQ(s.text("SELECT group_concat(\"seq_no\" || \"prev_hash\" || \"checksum\") FROM "
                   "\"transactions\" WHERE \"id\" = ?",
                   {next}),
            nextBefore);
  // Only the corrected lines; the payment first taken stays, the difference after it.
  EXPECT_EQ(s.count("transaction_items", "\"transaction_id\" = ?", {id}), 1);
  EXPECT_EQ(s.text("SELECT \"discount_value\" FROM \"transaction_items\" WHERE "
                   "\"transaction_id\" = ?",
                   {id}),
            "10");
  EXPECT_EQ(s.text("SELECT group_concat(\"amount\" || '/' || \"change_amount\", ' ') FROM "
                   "(SELECT * FROM \"transaction_payments\" WHERE \"transaction_id\" = ? "
                   "ORDER BY rowid)",
                   {id}),
            "200.0/90.0 100.0/10.0");
  // 2 x 100 less 10 %, and 10 % tax on the gross added.
  EXPECT_EQ(column(id, "subtotal"), "180");
  EXPECT_EQ(column(id, "grand_total"), "200");
  // Queued again only now, with its count started over; the server's last word stays.
  EXPECT_EQ(column(id, "status"), "completed");
  EXPECT_EQ(column(id, "sync_status"), "pending");
  EXPECT_EQ(column(id, "sync_attempts"), "0");
  EXPECT_EQ(column(id, "last_attempt_at"), "NULL");
  EXPECT_EQ(column(id, "last_sync_error"), "refused");
}

// The second payment fails because the order is no longer open, and the count shows that it added
// no payment row before failing.
TEST_F(TransactionChainTest, AnOrderIsPaidOnce) {
  const std::string id = open(tableOrder({line("p1", 100, 1)}));
  runUntilDone(chain.completeOpenTransaction(payment(id)));
  EXPECT_THROW(runUntilDone(chain.completeOpenTransaction(payment(id))), OrderStateError);
  EXPECT_EQ(s.count("transaction_payments", "\"transaction_id\" = ?", {id}), 1);
}

TEST_F(TransactionChainTest, AHeldTabTakenUpAgainTakesLinesAndItsPayment) {
  const std::string id = open(tableOrder({line("p1", 100, 1)}));
  // Sets the tab aside directly in the table. With the sync status "local" it is not queued for
  // sending, so paying has to change that status as well as the order's own.
  s.exec(
      "UPDATE \"transactions\" SET \"status\" = 'held', \"sync_status\" = 'local' "
      "WHERE \"id\" = ?",
      {id});
  // A held order takes new lines just as an open one does: 100 and 40 make 140.
  runUntilDone(chain.appendItemsAndFire({line("p2", 40, 1)}, tenPercentAdded(), id));
  EXPECT_EQ(column(id, "subtotal"), "140");
  runUntilDone(chain.completeOpenTransaction(payment(id)));
  // Paying goes straight from held to completed, with no step back to open, and queues the sale
  // for sending.
  EXPECT_EQ(column(id, "status") + " " + column(id, "sync_status"), "completed pending");
}

}  // namespace
}  // namespace morvane
