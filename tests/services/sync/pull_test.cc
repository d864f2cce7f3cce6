/*
 * Drives the sync service's pulls against a scripted server and checks what is left in the local
 * database, the stored table versions and the log. A test seeds rows and cursors, scripts the
 * replies, runs the pull to its end, then reads back the rows, the cursors and the requests made.
 * Reply bodies are built from the inside out: records go into a table part, parts into a page. A
 * cursor is the version stored for a table and sent with the next request. State and replies must
 * be in place before the pull starts, and loops over cases reset both between rounds.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/database/daos/sync_dao.h"
#include "tests/services/sync/sync_fixture.h"

namespace morvane::testing {
namespace {

using nlohmann::json;

// The version here is the row's own data_version. The table part around it carries a second
// version, and several tests set the two apart on purpose.
json product(const std::string& id, std::int64_t version, const std::string& name = "Tea") {
  return {{"id", id},
          {"business_id", "b1"},
          {"name", name},
          {"price", 1000},
          {"data_version", version}};
}

json modifier(const std::string& id, std::int64_t version = 1) {
  return {{"id", id},   {"business_id", "b1"},       {"modifier_group_id", "g1"},
          {"name", id}, {"price_adjustment", 100.0}, {"data_version", version}};
}

// Members of extra are merged last and win over version and records. A flag that is not passed
// stays absent from the part, which the pull treats differently from a flag sent as false.
json part(std::int64_t version, json records, json extra = json::object()) {
  json p = {{"version", version}, {"records", std::move(records)}};
  p.update(extra);
  return p;
}

dev::DevReply page(json updates, json stockUpdates = json::object()) {
  return dev::DevReply::json(
      {{"updates", std::move(updates)}, {"stock_updates", std::move(stockUpdates)}});
}

class PullTest : public SyncFixture {
 protected:
  // The count is of record objects received, not of rows stored: a row refused for a missing field
  // or held by a pending stock operation still counts, while deleted ids do not.
  int pull() { return runUntilDone(sync->pullMasterData()); }
  void script(std::vector<dev::DevReply> replies) {
    server.script("GET", "/api/v1/sync/pull", std::move(replies));
  }
  // Reading a table without a cursor through [] gives 0, so tests that need to prove no cursor was
  // stored use count() instead.
  std::map<std::string, std::int64_t> versions() {
    return runUntilDone(db->syncDao().getAllSyncVersions());
  }
  void setVersion(const std::string& table, std::int64_t version) {
    runUntilDone(db->syncDao().updateSyncVersion(table, version));
  }
  // The versions each pull request asked with.
  std::vector<json> asked() {
    // Each request carries its cursors as JSON text in one query parameter. Parsing it lets tests
    // compare objects without depending on the order of the keys.
    std::vector<json> out;
    for (auto& r : server.received("GET", "/api/v1/sync/pull")) {
      out.push_back(json::parse(r.query["current_versions"]));
    }
    return out;
  }
  std::vector<std::string> ids(const std::string& table) {
    std::vector<std::string> out;
    // An identifier cannot be bound as an SQL parameter, so the table name is joined into the
    // statement. The rows come back in text order, where "m-old2" sorts before "m9" because '-' is
    // below '9'.
    const auto all = runUntilDone(db->run([table](Connection& c) {
      std::vector<std::string> v;
      for (const auto& row : c.select("SELECT id FROM \"" + table + "\" ORDER BY id", {})) {
        v.push_back(row.at(0).text());
      }
      return v;
    }));
    return all;
  }
  void seedModifiers() {
    for (const char* id : {"m-old1", "m-old2"}) {
      // The DAO is given an ordered_json while the builders return a plain json, so the record
      // goes through its text form.
      runUntilDone(db->syncDao().upsertMasterRecord(
          "modifiers", nlohmann::ordered_json::parse(modifier(id).dump())));
    }
    // A cursor of 4 differs both from 0, where a full resync starts, and from 20, which the
    // scripted pages reach, so a kept cursor can be told from a moved one.
    setVersion("modifiers", 4);
  }
  // A delta page whose cut deletions make the server ask for a full resync of the modifiers.
  static dev::DevReply resyncRequest() {
    // Sending records_truncated matters even though it is false: its presence shows that this
    // server reports truncation, without which the pull does not start a full resync.
    return page({{"modifiers", part(20, json::array({modifier("m9", 20)}),
                                    {{"deleted_ids", {"m-old1"}},
                                     {"deletions_truncated", true},
                                     {"records_truncated", false}})}});
  }
};

// No cursor is stored yet, so the single request asks with an empty object.
TEST_F(PullTest, AnAnswerWithNothingToApplyEndsThePullAfterOneRequest) {
  EXPECT_EQ(pull(), 0);
  EXPECT_EQ(asked(), std::vector<json>{json::object()});
}

// Known tables come out in a fixed order whatever the input order. The others follow in the order
// they arrived, here zeta, stock_takes, alpha; stock_takes counts as unknown because this order
// covers the catalog side.
TEST_F(PullTest, TablesAreAppliedInTheFixedOrderAndUnknownOnesLast) {
  EXPECT_EQ(masterDataApplyOrder({"zeta", "appointments", "stock_takes", "products", "alpha",
                                  "modifiers", "categories"}),
            (std::vector<std::string>{"products", "categories", "modifiers", "appointments", "zeta",
                                      "stock_takes", "alpha"}));
  EXPECT_EQ(masterDataApplyOrder({}), std::vector<std::string>{});
}

TEST_F(PullTest, ATruncatedPageAsksForTheNextWithTheVersionsItReached) {
  setVersion("categories", 7);
  // The first page moves products from no cursor to 10, and the second request must ask from there
  // while categories stays at 7. The second page both brings p2 and deletes p1, so the pull counts
  // two records but leaves one row.
  script({page({{"products",
                 part(10, json::array({product("p1", 10)}), {{"records_truncated", true}})}}),
          page({{"products", part(12, json::array({product("p2", 12)}),
                                  {{"records_truncated", false}, {"deleted_ids", {"p1"}}})}})});
  EXPECT_EQ(pull(), 2);
  EXPECT_EQ(asked(),
            (std::vector<json>{{{"categories", 7}}, {{"categories", 7}, {"products", 10}}}));
  EXPECT_EQ(versions()["products"], 12);
  EXPECT_EQ(ids("products"), std::vector<std::string>{"p2"});  // deletions go first
}

// The cursor is already 10 and the part says 10 again, so another request would ask the same
// question. The server here would answer it with the same page each time, and the pull has to stop
// by itself; the row it did receive still counts.
TEST_F(PullTest, APageThatClaimsMoreWithoutRaisingTheVersionEndsThePaging) {
  setVersion("products", 10);
  server.answerAlways("GET", "/api/v1/sync/pull",
                      page({{"products", part(10, json::array({product("p1", 10)}),
                                              {{"records_truncated", true}})}}));
  EXPECT_EQ(pull(), 1);
  EXPECT_EQ(asked().size(), 1u);
  EXPECT_TRUE(
      logged_has("[SYNC] products reports more records but its version stayed at 10; "
                 "stopping to avoid an endless pull"));
}

// A truncated page must end at the version of its last row. With a highest row of 90 and a claimed
// 100, storing 100 would pass over whatever lies between the two, so neither the row nor the
// cursor is taken.
TEST_F(PullTest, ATruncatedPageWhoseVersionIsAboveItsRowsIsSkipped) {
  script({page(
      {{"products", part(100, json::array({product("p1", 90)}), {{"records_truncated", true}})}})});
  pull();
  EXPECT_TRUE(ids("products").empty());
  EXPECT_EQ(versions().count("products"), 0u);
  EXPECT_TRUE(
      logged_has("[SYNC] products reports version 100 on a truncated page whose highest "
                 "row is below that"));
}

// When the list of deletions was cut short, a delta cannot tell which other rows are gone. The
// second request therefore asks for modifiers from 0 and its answer replaces the table: both old
// rows go, and m9 from the delta is neither kept nor counted, which gives 3 and not 4.
TEST_F(PullTest, CutDeletionsResyncTheTableFromZeroWhenTheServerReportsTruncation) {
  seedModifiers();
  script({resyncRequest(),
          page({{"modifiers",
                 part(20, json::array({modifier("mA", 18), modifier("mB", 19), modifier("mC", 20)}),
                      {{"records_truncated", false}})}})});
  EXPECT_EQ(pull(), 3);
  EXPECT_EQ(ids("modifiers"), (std::vector<std::string>{"mA", "mB", "mC"}));
  EXPECT_EQ(versions()["modifiers"], 20);
  EXPECT_EQ(asked().at(1), json({{"modifiers", 0}}));
}

// Without records_truncated there is no telling whether an answer from version 0 is complete, and
// replacing the table from a partial one would lose rows. The delta is applied instead: m-old1 is
// deleted and m9 added, while m-old2 stays even if it was among the deletions that were cut.
TEST_F(PullTest, CutDeletionsFromAServerThatDoesNotReportTruncationApplyTheDeltaAndLeaveItStale) {
  seedModifiers();
  script(
      {page({{"modifiers", part(20, json::array({modifier("m9", 20)}),
                                {{"deleted_ids", {"m-old1"}}, {"deletions_truncated", true}})}})});
  EXPECT_EQ(pull(), 1);
  EXPECT_EQ(ids("modifiers"), (std::vector<std::string>{"m-old2", "m9"}));
  EXPECT_EQ(asked().size(), 1u);
  EXPECT_TRUE(
      logged_has("modifiers needs a full resync but this server does not report "
                 "records_truncated"));
}

TEST_F(PullTest, AFullResyncReplacesTheTableOnlyFromACompleteAnswer) {
  // Together the two lists hold 10000 + 10001 = 20001 rows, one above the limit. Their versions
  // rise from 1 to 2, so the check for progress passes and the row limit is what stops the resync.
  json big1 = json::array(), big2 = json::array();
  for (int i = 0; i < 10000; ++i) big1.push_back(modifier("x" + std::to_string(i), 1));
  for (int i = 0; i < 10001; ++i) big2.push_back(modifier("y" + std::to_string(i), 2));
  // The resync replies are those that follow the delta page asking for the resync. A null log
  // means the case succeeds and no message is looked for.
  struct Case {
    const char* name;
    std::vector<dev::DevReply> resync;
    std::vector<std::string> expected;
    std::int64_t version;
    const char* log;
  };
  // An empty list and a missing member are different answers. The first is a complete statement
  // that the table has no rows, so it is emptied and moves to 20; the second says nothing about
  // the table. Each failed resync leaves both old rows and cursor 4, so the next pull asks from
  // the same place again.
  const std::vector<Case> cases = {
      {"no member for the table",
       {page(json::object())},
       {"m-old1", "m-old2"},
       4,
       "the server returned nothing for it at version 0"},
      {"an empty list",
       {page({{"modifiers", part(20, json::array(), {{"records_truncated", false}})}})},
       {},
       20,
       nullptr},
      {"no answer",
       {dev::DevReply::error(500, "down")},
       {"m-old1", "m-old2"},
       4,
       "failed on page 1"},
      {"more than 20000 rows",
       {page({{"modifiers", part(1, big1, {{"records_truncated", true}})}}),
        page({{"modifiers", part(2, big2, {{"records_truncated", false}})}})},
       {"m-old1", "m-old2"},
       4,
       "exceeded 20000 rows"},
      {"no progress",
       {page({{"modifiers",
               part(0, json::array({modifier("z", 0)}), {{"records_truncated", true}})}})},
       {"m-old1", "m-old2"},
       4,
       "made no progress at version 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rows and cursors are cleared before seeding, since the empty-list case leaves no rows and a
    // cursor of 20 behind.
    exec("DELETE FROM modifiers");
    exec("DELETE FROM sync_meta");
    seedModifiers();
    logged.clear();
    std::vector<dev::DevReply> replies{resyncRequest()};
    for (const auto& reply : c.resync) replies.push_back(reply);
    script(std::move(replies));
    pull();
    // Drops any reply the case left unserved, so it cannot answer a request of the next case.
    server.clearScripts();
    EXPECT_EQ(ids("modifiers"), c.expected);
    EXPECT_EQ(versions()["modifiers"], c.version);
    if (c.log) {
      EXPECT_TRUE(logged_has(c.log));
    }
  }
}

// A stock row with a pending local operation is not overwritten, and its table's cursor stays put
// so that the server sends the row again later. Other rows of the page, and other stock tables,
// are applied as usual.
TEST_F(PullTest, StockRowsHeldByAPendingOperationKeepTheirCursorAndEndThePaging) {
  // The operation is tied to the row through document_id, which matches the id of po-1 below.
  exec(
      "INSERT INTO pending_stock_ops (id, client_uuid, op_type, document_id, payload, status, "
      "created_at) VALUES ('op1', 'op1', 'receipt_line', 'po-1', '{}', 'pending', 0)");
  const json po1 = {{"id", "po-1"}, {"status", "open"}, {"data_version", 5}};
  const json po2 = {{"id", "po-2"}, {"status", "open"}, {"data_version", 5}};
  const json level = {{"id", "lvl-1"},      {"location_id", "loc-1"}, {"item_type", "ingredient"},
                      {"item_id", "ing-1"}, {"quantity_on_hand", 4},  {"data_version", 3}};
  server.answerAlways(
      "GET", "/api/v1/sync/pull",
      page(json::object(),
           {{"inventory_levels", part(3, json::array({level}))},
            {"purchase_orders", part(5, json::array({po1, po2}), {{"records_truncated", true}})}}));
  // All three rows count, including po-1, which was held and not stored.
  EXPECT_EQ(pull(), 3);
  EXPECT_EQ(asked().size(), 1u);  // the same page would only come back
  EXPECT_EQ(ids("purchase_orders"), std::vector<std::string>{"po-2"});
  EXPECT_EQ(ids("inventory_levels"), std::vector<std::string>{"lvl-1"});
  // The part claims version 5, but storing it would mean po-1 is not sent again at that version.
  // The inventory_levels part holds no blocked row and moves to 3.
  EXPECT_EQ(versions().count("purchase_orders"), 0u);
  EXPECT_EQ(versions()["inventory_levels"], 3);
  EXPECT_TRUE(
      logged_has("[SYNC] stock purchase_orders row po-1 held open by a pending stock op; "
                 "cursor held back"));
}

// Failures are contained at two levels. A bad record costs that record, while a part that is not
// an object, or whose version is text or out of range, costs the whole part. Here p-bad fails
// because it lacks the other product fields.
TEST_F(PullTest, AnUnreadableRecordOrTablePartIsLoggedAndSkippedAndTheRestIsApplied) {
  script({page(
      {{"products",
        part(5, json::array(
                    {"not a row", product("p-good", 5), {{"id", "p-bad"}, {"data_version", 5}}}))},
       {"categories", "not a table part"},
       {"modifiers", {{"version", "7"}, {"records", json::array({modifier("m1")})}}},
       // Past a signed 64-bit number: refused, not stored wrapped to -1.
       {"modifier_groups", {{"version", 18446744073709551615u}, {"records", json::array()}}}})});
  EXPECT_EQ(pull(), 2);  // rows that are objects
  EXPECT_EQ(ids("products"), std::vector<std::string>{"p-good"});
  // Unlike a row held by a pending operation, a malformed record does not hold the cursor back;
  // the next pull asks from 5.
  EXPECT_EQ(versions()["products"], 5);
  EXPECT_TRUE(ids("modifiers").empty());
  EXPECT_EQ(versions().count("modifier_groups"), 0u);
  EXPECT_TRUE(logged_has("[SYNC] modifier_groups: unreadable update skipped"));
  EXPECT_TRUE(logged_has("[SYNC] products: 1 record(s) that are not objects skipped"));
  EXPECT_TRUE(logged_has("[SYNC] products row p-bad skipped: MasterRecordFormatException"));
  EXPECT_TRUE(logged_has("[SYNC] categories: unreadable update skipped"));
  EXPECT_TRUE(logged_has("[SYNC] modifiers: unreadable update skipped"));
}

// A made-up table name would be kept and sent back in every later pull's address until the
// server refused it (414) for ever.
TEST_F(PullTest, OnlyTablesThisTerminalKeepsAreTrackedAndSentBack) {
  const std::string huge(70000, 't');
  setVersion("legacy_unknown", 3);  // stored by an earlier version
  script({page({{huge, part(9, json::array({{{"id", "x"}}}))},
                {"modifiers", part(2, json::array({modifier("m1", 2)}))}}),
          page(json::object())});
  pull();
  pull();
  EXPECT_EQ(versions().count(huge), 0u);
  EXPECT_EQ(versions()["modifiers"], 2);
  ASSERT_EQ(asked().size(), 2u);
  EXPECT_EQ(asked()[1], json({{"modifiers", 2}}));
  // The first request is empty although legacy_unknown has a stored version of 3.
  EXPECT_EQ(asked()[0], json::object());
}

TEST_F(PullTest, AnswersNestedTooDeepLeaveTheDataAndTheNextPullWorks) {
  // The brackets balance, so the text is well-formed JSON and its depth is the one thing to
  // refuse.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  seedModifiers();
  // The deep value sits once inside a table's records and once in a member the pull has no use
  // for. Both answers yield 0 and leave the seeded rows, and the third, ordinary page is then
  // applied.
  script({dev::DevReply::text(
              200, "{\"updates\":{\"modifiers\":{\"version\":9,\"records\":[" + deep + "]}}}",
              "application/json"),
          dev::DevReply::text(200, "{\"other\":" + deep + "}", "application/json"),
          page({{"modifiers", part(5, json::array({modifier("m1", 5)}))}})});
  EXPECT_EQ(pull(), 0);
  EXPECT_EQ(pull(), 0);
  EXPECT_EQ(ids("modifiers"), (std::vector<std::string>{"m-old1", "m-old2"}));
  EXPECT_EQ(pull(), 1);
  EXPECT_EQ(versions()["modifiers"], 5);
}

// One value the parser refuses (past a double's range, a lone surrogate, a byte that is not
// UTF-8) once hid the whole page for as long as the server sent it.
TEST_F(PullTest, ARecordHoldingAnUnreadableValueIsSkippedAndTheRestOfThePageApplied) {
  // The body is put together as text because a json value could not produce it: serializing
  // invalid UTF-8 throws, and 1e400 does not fit a double.
  const std::string bad[] = {R"("price":1e400)", R"("name":"Tea \ud800")", "\"name\":\"Tea \xFF\""};
  const auto good = [](const char* id) { return product(id, 6).dump(); };
  std::string text = R"({"updates":{"products":{"version":6,"records":[)" + good("p-a");
  int n = 0;
  // Each bad record is complete before its last member, which repeats price or name with the
  // refused value. That value alone is therefore the reason for the skip, and the id stays
  // readable for the log.
  for (const std::string& value : bad) {
    text += R"(,{"id":"p-bad)" + std::to_string(++n) +
            R"(","business_id":"b1","price":1000,"name":"x","data_version":6,)" + value + "}";
  }
  text += "," + good("p-b") + R"(]},"modifiers":{"version":3,"records":[)" +
          modifier("m1", 3).dump() + "]}}}";
  script({dev::DevReply::text(200, text, "application/json"),
          page({{"products", part(7, json::array({product("p-c", 7)}))}})});
  // The three are p-a, p-b and m1. Records with an unreadable value are not counted, and the
  // cursor still moves to 6.
  EXPECT_EQ(pull(), 3);
  EXPECT_EQ(ids("products"), (std::vector<std::string>{"p-a", "p-b"}));
  EXPECT_EQ(ids("modifiers"), std::vector<std::string>{"m1"});
  EXPECT_EQ(versions()["products"], 6);
  for (const char* id : {"p-bad1", "p-bad2", "p-bad3"}) {
    EXPECT_TRUE(logged_has(std::string("[SYNC] products record \"") + id +
                           "\" skipped: it holds a value this terminal cannot read"))
        << id;
  }
  // The next good page applies as ever.
  EXPECT_EQ(pull(), 1);
  EXPECT_EQ(ids("products"), (std::vector<std::string>{"p-a", "p-b", "p-c"}));
}

// A product with a pending local edit keeps its local values when a delta brings a newer version,
// and again when a full resync replaces the table around it.
TEST_F(PullTest, RowsHeldByCatalogEditsSurviveBothTheDeltaAndTheFullReplacement) {
  runUntilDone(db->syncDao().upsertMasterRecord(
      "products", nlohmann::ordered_json::parse(product("p1", 1, "Tea").dump())));
  exec(
      "INSERT INTO pending_catalog_ops (id, entity_type, entity_id, client_uuid, op, payload, "
      "status, created_at) VALUES ('c1', 'product', 'p1', 'p1', 'update', "
      "'{\"name\":\"Local tea\"}', 'pending', 0)");
  // Inserting the operation directly does not touch the product, so the edited name is written to
  // the row as well.
  exec("UPDATE products SET name = 'Local tea' WHERE id = 'p1'");

  script({page({{"products", part(2, json::array({product("p1", 2, "Server tea"),
                                                  product("p2", 2, "Coffee")}))}})});
  pull();
  EXPECT_EQ(text("SELECT name FROM products WHERE id = 'p1'"), "Local tea");
  EXPECT_EQ(text("SELECT name FROM products WHERE id = 'p2'"), "Coffee");

  // The first reply forces a resync and the second is the complete answer. It lists p1 alone, so
  // p2 is removed, while p1 keeps its local name. The cursor moves to 3 despite the held row,
  // unlike with stock tables.
  script({page({{"products", part(3, json::array(),
                                  {{"deletions_truncated", true}, {"records_truncated", false}})}}),
          page({{"products", part(3, json::array({product("p1", 3, "Server tea")}),
                                  {{"records_truncated", false}})}})});
  pull();
  EXPECT_EQ(ids("products"), std::vector<std::string>{"p1"});
  EXPECT_EQ(text("SELECT name FROM products WHERE id = 'p1'"), "Local tea");
  EXPECT_EQ(versions()["products"], 3);
}

// A version no server issues (beyond 2^53, or above the version the same page gives its table)
// would hold the product at its old price and on sale against every later record of the server's:
// it is refused, and the server's later records are taken. A row an older build froze so, or one
// left above the server's versions after the server went back to an earlier copy, is the server's
// again at the next full resync, and staff are told.
TEST_F(PullTest, AVersionNoServerIssuedIsRefusedAndAServerThatWentBackIsTakenWhole) {
  // The version is taken as json so that a case can send it as a number or as text.
  auto record = [](json version, double price, bool active) {
    return json{{"id", "p1"},     {"business_id", "b1"}, {"name", "Green Tea"},
                {"price", price}, {"is_active", active}, {"data_version", std::move(version)}};
  };
  std::vector<std::string> told;
  // The callback keeps a reference to told, so told has to outlive the pulls made through this
  // service.
  sync->setCatalogWentBack([&told](std::string text) { told.push_back(std::move(text)); });
  struct Case {
    const char* name;
    json version;
  };
  // 10^12 is below 2^53, about 9 * 10^15, so the general bound lets it through; it is refused
  // because its page gives the table version 5.
  for (const Case& c :
       {Case{"2^63-1", json(INT64_MAX)}, Case{"2^63-1 as text", json("9223372036854775807")},
        Case{"10^12, above its page's version", json(1000000000000LL)}}) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM products");
    runUntilDone(db->syncDao().upsertMasterRecord(
        "products", nlohmann::ordered_json::parse(record(1, 2000, true).dump())));
    setVersion("products", 1);
    script({page({{"products", part(5, json::array({record(c.version, 1, true)}))}})});
    pull();
    // The refused record leaves price and version as they were. Had its version been stored, the
    // records at 7 and 8 that follow would look older and be ignored.
    EXPECT_EQ(text("SELECT price || ' v' || data_version FROM products"), "2000.0 v1");
    script({page({{"products", part(7, json::array({record(7, 2600, true)}))}})});
    pull();
    script({page({{"products", part(8, json::array({record(8, 2600, false)}))}})});
    pull();
    EXPECT_EQ(text("SELECT price || ' v' || data_version || ' ' || is_active FROM products"),
              "2600.0 v8 0");
  }
  // Refusing single records does not raise the notice; that is kept for a catalog that went back.
  EXPECT_TRUE(told.empty());

  // Frozen by an older build, then the server lists it switched off at 8.
  exec("UPDATE products SET price = 2000, is_active = 1, data_version = 1000000000000");
  // The stored row is at 10^12 and the complete answer lists it at 8. A full resync takes the
  // server's row even though its version is lower, and reports the one product this changed.
  script({page({{"products", part(9, json::array(),
                                  {{"deletions_truncated", true}, {"records_truncated", false}})}}),
          page({{"products", part(8, json::array({record(8, 2600, false)}),
                                  {{"records_truncated", false}})}})});
  pull();
  EXPECT_EQ(text("SELECT price || ' v' || data_version || ' ' || is_active FROM products"),
            "2600.0 v8 0");
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0],
            "The server's catalog went back to an earlier copy: 1 product changed here since now "
            "shows the server's details. Check its price.");
}

// A table's version beyond any a server issues moves no cursor: the part of the page is
// refused as such a record would be, the run tells staff, and the next pull, asking from the
// kept cursor, brings the server's record.
TEST_F(PullTest, APageVersionNoServerIssuedKeepsTheCursorAndTheNextPullBringsTheRecords) {
  // Hides the file's product builder within this test, adding is_active and a price of 2600 that
  // the final check looks for.
  auto product = [](std::int64_t version) {
    return json{{"id", "p1"},    {"business_id", "b1"}, {"name", "Green Tea"},
                {"price", 2600}, {"is_active", true},   {"data_version", version}};
  };
  struct Case {
    const char* name;
    dev::DevReply page;
    std::string table;
  };
  const std::int64_t beyond = INT64_MAX;
  // The bound itself is 2^53, so 2^53 + 1 is the first refused value. In the second case the
  // record's own version, 6, is ordinary, yet it is dropped along with its part.
  const std::vector<Case> cases = {
      {"catalog, no records", page({{"products", part(beyond, json::array())}}), "products"},
      {"catalog, with a record", page({{"products", part(beyond, json::array({product(6)}))}}),
       "products"},
      {"just past the bound",
       page({{"products", part((std::int64_t{1} << 53) + 1, json::array())}}), "products"},
      {"stock",
       dev::DevReply::json(json{{"stock_updates", {{"stock_takes", part(beyond, json::array())}}}}),
       "stock_takes"},
  };
  enrol();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM products");
    exec("DELETE FROM sync_meta");
    setVersion(c.table, 5);
    logged.clear();
    // Requests are recorded across rounds, so they are cleared to make asked() speak for this
    // case.
    server.clearReceived();
    script({c.page});
    // A full sync is run here because its result carries the notice for staff, which the count
    // from pull() does not.
    const SyncResult refused = runUntilDone(sync->fullSync());
    EXPECT_TRUE(refused.serverAnswered);
    EXPECT_EQ(versions().at(c.table), 5);
    ASSERT_TRUE(refused.pullNotice.has_value());
    EXPECT_NE(refused.pullNotice->find("The server sent " + c.table + " at version "),
              std::string::npos)
        << *refused.pullNotice;
    EXPECT_NE(refused.pullNotice->find("keep pulling from version 5"), std::string::npos);
    EXPECT_TRUE(logged_has(c.table + " reports version "));
    EXPECT_EQ(count("SELECT COUNT(*) FROM products"), 0);

    // The next pull asks from 5 and takes what the server holds.
    script({page({{"products", part(8, json::array({product(8)}))}})});
    const SyncResult next = runUntilDone(sync->fullSync());
    // The default of 0 makes a missing cursor fail the check, so 5 proves that the kept cursor was
    // sent.
    EXPECT_EQ(asked().back().value(c.table, std::int64_t{0}), 5);
    EXPECT_FALSE(next.pullNotice.has_value());
    EXPECT_EQ(text("SELECT price || ' v' || data_version FROM products"), "2600.0 v8");
    EXPECT_EQ(versions().at("products"), 8);
  }
}

// Quantities of one ingredient are summed over its rows, and a number sent as text is accepted:
// 2.5 + "1.5" gives 4.0. The product row and the row with a numeric id add nothing to ing-1.
TEST_F(PullTest, IngredientStockAddsUpLocationsAndReadsAtMostTwentyPages) {
  exec(
      "INSERT INTO ingredients (id, business_id, name, unit, base_unit, dimension) VALUES "
      "('ing-1', 'b1', 'Milk', 'l', 'ml', 'volume')");
  const json first = json::parse(R"({"data": [
      {"item_type": "ingredient", "item_id": "ing-1", "quantity_on_hand": 2.5},
      {"item_type": "ingredient", "item_id": "ing-1", "quantity_on_hand": "1.5"},
      {"item_type": "product", "item_id": "p1", "quantity_on_hand": 9},
      {"item_type": "ingredient", "item_id": 7, "quantity_on_hand": 9},
      {"item_type": "ingredient", "item_id": "ing-2", "quantity_on_hand": null}],
    "meta": {"total_pages": 30}})");
  const json later = json::parse(R"({"data": [], "meta": {"total_pages": 30}})");
  std::vector<dev::DevReply> replies{dev::DevReply::json(first)};
  // With the first page this makes 26 replies, and each claims 30 pages. The reading stops at 20
  // requests because of its own limit, not because replies ran out or a page came back empty.
  for (int i = 0; i < 25; ++i) replies.push_back(dev::DevReply::json(later));
  server.script("GET", "/api/v1/inventory", replies);

  EXPECT_EQ(runUntilDone(sync->refreshIngredientStock()), 2);
  const auto requests = server.received("GET", "/api/v1/inventory");
  ASSERT_EQ(requests.size(), 20u);
  EXPECT_EQ(requests[19].query.at("page"), "20");
  EXPECT_EQ(requests[0].query.at("item_type"), "ingredient");
  EXPECT_EQ(requests[0].query.at("per_page"), "100");
  EXPECT_EQ(text("SELECT current_stock FROM ingredients WHERE id = 'ing-1'"), "4.0");
}

// Stock is written after every page has arrived. Page 1 gives 8 but page 2 fails, and a sum from
// page 1 alone could miss other locations, so the old 1.0 stays and the result is 0.
TEST_F(PullTest, AMissingInventoryPageDiscardsTheWholeRefresh) {
  exec(
      "INSERT INTO ingredients (id, business_id, name, unit, base_unit, dimension, current_stock) "
      "VALUES ('ing-1', 'b1', 'Milk', 'l', 'ml', 'volume', 1.0)");
  server.script("GET", "/api/v1/inventory",
                {dev::DevReply::json(json::parse(R"({"data": [{"item_type": "ingredient",
                    "item_id": "ing-1", "quantity_on_hand": 8}], "meta": {"total_pages": 2}})")),
                 dev::DevReply::error(500, "down")});
  EXPECT_EQ(runUntilDone(sync->refreshIngredientStock()), 0);
  EXPECT_EQ(text("SELECT current_stock FROM ingredients WHERE id = 'ing-1'"), "1.0");
}

}  // namespace
}  // namespace morvane::testing
