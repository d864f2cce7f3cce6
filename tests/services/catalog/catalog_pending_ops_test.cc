/*
 * Works the outbox of queued catalog changes directly against the local database: tests enqueue
 * changes, then read the stored ops and product rows back. Nothing is pushed here; the tests play
 * the sender's part themselves, moving an op on with setStatus, recordRejection, markConflict,
 * markDone or adoptCreatedProduct. Changes to one product gather in a single op, so a test usually
 * expects one op and checks its kind, payload, base version and ids. Payloads are mostly compared
 * as stored text, which makes key order part of the expectation. Time comes from the fixture's
 * clock, so creation times and back-off are checked exactly.
 */
#include "app/services/catalog/catalog_pending_ops.h"

#include <gtest/gtest.h>

#include "app/database/app_database.h"
#include "app/database/daos/product_dao.h"
#include "database/tables/pending_catalog_ops.h"
#include "database/tables/products.h"
#include "database/tables/transaction_items.h"
#include "tests/services/catalog/catalog_fixture.h"

namespace morvane {
namespace {

using nlohmann::ordered_json;
using testing::CatalogFixture;

class CatalogPendingOpsTest : public CatalogFixture {
 protected:
  // For checks on single fields, where the rest of the payload and its key order do not matter.
  ordered_json payloadOf(const PendingCatalogOp& op) { return ordered_json::parse(op.payload); }
  // Looks ahead by `later` without moving the clock, so an op's due time can be tested while its
  // stored times stay put.
  DateTime now(Clock::Duration later = Clock::Duration(0)) {
    return DateTime::fromTimePoint(clock->now() + later);
  }
};

TEST_F(CatalogPendingOpsTest, ACreateCarriesTheRowsFieldsUnderServerKeysAndItsLocalId) {
  Product row = product("local-1");
  row.sku = "SKU1";
  row.costPrice = 1.25;
  row.position = 3;
  // A path on this device: it must not show up in the payload below.
  row.localImagePath = "/tmp/x.jpg";
  // The two keys part ways in the payload: is_trackable is lifted out to a field of its own, and
  // only colour stays under custom_data.
  row.customData = R"({"is_trackable":true,"colour":"red"})";
  run(outbox->enqueueProductCreate(row));
  const auto all = ops();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].op, "create");
  // The server has given no id yet, so the op is known by the local id in clientUuid alone, and
  // the lookup at the end has to match on that.
  EXPECT_EQ(all[0].entityId, std::nullopt);
  EXPECT_EQ(all[0].clientUuid, "local-1");
  EXPECT_EQ(all[0].status, "pending");
  EXPECT_EQ(all[0].payload,
            R"({"business_id":"biz-1","name":"Tea","sku":"SKU1","price":2.5,"cost_price":1.25,)"
            R"("is_active":true,"is_trackable":true,"position":3,"custom_data":{"colour":"red"}})");
  // Found by the product's local id.
  EXPECT_EQ(run(outbox->unsettledOpFor("product", "local-1"))->id, all[0].id);
}

// Merging settles two things apart from each other. Fields are laid over the earlier payload, a
// repeated key keeping its place and taking the new value. The kind depends on the pair: archive
// outranks an edit before it and a toggle after it, restore replaces archive, and an edit leaves
// restore as it is. So archive followed by a toggle to on stays "archive" while its payload says
// is_active true.
TEST_F(CatalogPendingOpsTest, LaterChangesMergeIntoTheEntitysOneOp) {
  struct Step {
    const char* kind;  // "update", "toggle", "archive", "restore"
    // Read for "toggle" steps only.
    bool active = true;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::string op;
    std::string payload;
  };
  const std::vector<Case> cases = {
      {"two toggles are one update of the final state",
       {{"toggle", false}, {"toggle", true}},
       "update",
       R"({"is_active":true})"},
      {"an edit after a toggle",
       {{"toggle", false}, {"update"}},
       "update",
       R"({"is_active":false,"name":"Green tea"})"},
      {"archive absorbs an edit",
       {{"update"}, {"archive"}},
       "archive",
       R"({"name":"Green tea","is_active":false})"},
      {"a toggle after archive stays archive",
       {{"archive"}, {"toggle", true}},
       "archive",
       R"({"is_active":true})"},
      {"restore after archive", {{"archive"}, {"restore"}}, "restore", R"({"is_active":true})"},
      {"an edit after restore",
       {{"restore"}, {"update"}},
       "restore",
       R"({"is_active":true,"name":"Green tea"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case reuses p1, so an op left by the case before would be merged into this one.
    run(db->run([this](Connection& conn) { conn.deleteWhere(db->pendingCatalogOps()); }));
    for (const Step& step : c.steps) {
      const std::string kind = step.kind;
      if (kind == "update") {
        run(outbox->enqueueProductUpdate("p1", {{"name", "Green tea"}}, 4));
      } else if (kind == "toggle") {
        // The row is built in memory only: this test stores no product, and the merge works from
        // the op table and the arguments.
        Product row = product("p1");
        row.isActive = step.active;
        row.dataVersion = 4;
        run(outbox->enqueueProductToggle(row));
      } else if (kind == "archive") {
        run(outbox->enqueueProductArchive("p1"));
      } else {
        run(outbox->enqueueProductRestore("p1"));
      }
      // Runs after the last step too, so the clock ends as many seconds past the first change as
      // there are steps. With two steps at t and t+1 it stands at t+2, and the check below expects
      // t+2-2 = t; a merge that renewed createdAt would give t+1.
      clock->advance(std::chrono::seconds(1));
    }
    const auto all = ops();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].op, c.op);
    EXPECT_EQ(all[0].payload, c.payload);
    EXPECT_EQ(all[0].entityId, "p1");
    EXPECT_EQ(all[0].clientUuid, "p1");
    // The first change's base version and time stay.
    EXPECT_EQ(all[0].createdAt,
              DateTime::fromTimePoint(clock->now() - std::chrono::seconds(c.steps.size())));
  }
}

TEST_F(CatalogPendingOpsTest, EditsOfAProductCreatedOfflineChangeItsCreateOp) {
  insertProduct(product("local-1"));
  run(outbox->enqueueProductCreate(product("local-1")));
  run(outbox->enqueueProductUpdate("local-1", {{"name", "Chai"}, {"price", 3.0}}, 0));
  // The create was still pending, so the op and the local row go together and nothing is left to
  // send.
  run(outbox->enqueueProductArchive("local-1"));  // a create never sent is dropped ...
  EXPECT_TRUE(ops().empty());
  EXPECT_FALSE(productRow("local-1"));

  insertProduct(product("local-2"));
  run(outbox->enqueueProductCreate(product("local-2")));
  run(outbox->enqueueProductUpdate("local-2", {{"name", "Chai"}}, 0));
  Product off = product("local-2");
  off.isActive = false;
  // Sets is_active to false inside the create's payload; the restore after it sets it back to
  // true. The kind must stay "create", as the op has no server id that a restore could name.
  run(outbox->enqueueProductToggle(off));
  run(outbox->enqueueProductRestore("local-2"));  // ... and restored it stays a create
  const auto all = ops();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].op, "create");
  EXPECT_EQ(payloadOf(all[0])["name"], "Chai");
  EXPECT_EQ(payloadOf(all[0])["is_active"], true);
  EXPECT_TRUE(productRow("local-2"));
}

TEST_F(CatalogPendingOpsTest, ArchivingAProductWhoseCreateIsOnItsWayKeepsItAndSwitchesItOff) {
  insertProduct(product("local-1"));
  run(outbox->enqueueProductCreate(product("local-1")));
  // Once the op is "syncing" the request may have reached the server, so archiving can no longer
  // drop it as it does a pending create. The op and the row stay, and the payload carries
  // is_active false.
  run(outbox->setStatus(ops()[0].id, "syncing"));
  run(outbox->enqueueProductArchive("local-1"));
  const auto all = ops();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].op, "create");
  EXPECT_EQ(payloadOf(all[0])["is_active"], false);
  EXPECT_TRUE(productRow("local-1"));
}

TEST_F(CatalogPendingOpsTest, ArchivingAnUnsentProductThatSalesNameKeepsItForTheServer) {
  insertProduct(product("local-1"));
  // Written as plain SQL, the sale before its line, to give the product a sale line that names it
  // by its local id.
  run(db->run([](Connection& c) {
    c.execute(
        "INSERT INTO transactions (id, business_id, user_id, device_id, created_at, "
        "seq_no, checksum) VALUES ('t1', 'biz-1', 'u1', 'dev-1', 0, 1, 'h')");
    c.execute(
        "INSERT INTO transaction_items (id, transaction_id, product_id, product_name, "
        "quantity, unit_price, line_total) VALUES ('i1', 't1', 'local-1', 'Tea', 1, 2.5, "
        "2.5)");
  }));
  run(outbox->enqueueProductCreate(product("local-1")));
  // The create is pending, which alone would let it be dropped with its row, but the sale line
  // still names local-1. So the product is kept and goes to the server switched off.
  run(outbox->enqueueProductArchive("local-1"));
  const auto all = ops();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].op, "create");
  EXPECT_EQ(all[0].status, "pending");
  EXPECT_EQ(payloadOf(all[0])["is_active"], false);
  EXPECT_TRUE(productRow("local-1"));
}

TEST_F(CatalogPendingOpsTest, ASecondSupplierLinkBeforeSendingReplacesTheFirst) {
  run(outbox->enqueueSupplierPriceList("p1", "sup-1", 1.5));
  // Both links belong to p1, so they share one op, and the later supplier and cost overwrite the
  // earlier ones: sup-2 at 1.75 goes out, and sup-1 is not sent at all.
  run(outbox->enqueueSupplierPriceList("p1", "sup-2", 1.75));
  const auto all = ops();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].entityType, "supplier_price_list");
  EXPECT_EQ(all[0].op, "create");
  EXPECT_EQ(all[0].payload,
            R"({"item_type":"product","supplier_entity_id":"sup-2","unit_cost":1.75})");
}

TEST_F(CatalogPendingOpsTest, TheTenthRejectionGivesTheOpUpAndOnlyDueOpsArePushable) {
  run(outbox->enqueueProductUpdate("p1", {{"name", "A"}}, 1));
  const std::string id = ops()[0].id;
  // The clock stands still through the loop, so the ninth rejection's time equals now(). The op is
  // then held back at that moment and due by 1,800 seconds later.
  for (int i = 1; i <= 9; ++i) run(outbox->recordRejection(id, "refused " + std::to_string(i)));
  auto op = *run(outbox->getOp(id));
  EXPECT_EQ(op.attempts, 9);
  EXPECT_EQ(op.status, "pending");
  EXPECT_EQ(op.lastError, "refused 9");
  EXPECT_EQ(op.lastAttemptAt, now());
  EXPECT_TRUE(run(outbox->pushableOps(now())).empty());  // backing off
  EXPECT_EQ(run(outbox->pushableOps(now(std::chrono::seconds(1800)))).size(), 1u);

  run(outbox->recordRejection(id, "refused 10"));
  op = *run(outbox->getOp(id));
  EXPECT_EQ(op.attempts, 10);
  EXPECT_EQ(op.status, "failed");
  // A failed op is not waiting for its turn: even a day later, well past the back-off, it is not
  // offered for sending.
  EXPECT_TRUE(run(outbox->pushableOps(now(std::chrono::hours(24)))).empty());
  EXPECT_EQ(run(outbox->failedOpErrors()), (std::vector<std::optional<std::string>>{"refused 10"}));
  run(outbox->recordRejection("no-such-op", "x"));  // nothing happens
}

TEST_F(CatalogPendingOpsTest, PushableOpsLeaveOutConflictsAndFailuresButTakeInterruptedOnes) {
  for (const char* id : {"a", "b", "c", "d"}) {
    run(outbox->enqueueProductUpdate(id, {{"name", id}}, 1));
    // Gives each op its own creation time, as the checks below pick ops by position.
    clock->advance(std::chrono::seconds(1));
  }
  const auto all = ops();
  // An op left "syncing" by a run that was cut short must be offered again, or it would never go
  // out. Hence "a" is pushable along with the untouched "d", while the conflict "b" and the
  // failure "c" are not.
  run(outbox->setStatus(all[0].id, "syncing"));
  // An array is no product copy, so it is stored as the empty object, which the last check reads
  // back.
  run(outbox->markConflict(all[1].id, ordered_json::array()));
  run(outbox->setStatus(all[2].id, "failed"));
  const auto pushable = run(outbox->pushableOps(now()));
  ASSERT_EQ(pushable.size(), 2u);
  EXPECT_EQ(pushable[0].entityId, "a");
  EXPECT_EQ(pushable[1].entityId, "d");
  EXPECT_EQ(run(outbox->getOp(all[1].id))->conflictServerPayload, "{}");
}

TEST_F(CatalogPendingOpsTest, AdoptionMovesTheProductItsSaleLinesAndItsSupplierLinkToTheServerId) {
  Product local = product("local-1");
  local.localImagePath = "/staged/product_x.jpg";
  insertProduct(local);
  run(db->run([](Connection& c) {
    c.execute(
        "INSERT INTO transactions (id, business_id, user_id, device_id, created_at, "
        "seq_no, checksum) VALUES ('t1', 'biz-1', 'u1', 'dev-1', 0, 1, 'h')");
    c.execute(
        "INSERT INTO transaction_items (id, transaction_id, product_id, product_name, "
        "quantity, unit_price, line_total) VALUES ('i1', 't1', 'local-1', 'Tea', 1, 2.5, "
        "2.5)");
  }));
  run(outbox->enqueueProductCreate(local));
  run(outbox->enqueueSupplierPriceList("local-1", "sup-1", 1.0));

  // The server's fields are laid over the local row as it moves to the new id: the name changes,
  // the price it did not mention stays 2.5, the version sent as text "7" is read as 7, and the
  // staged image path is kept.
  run(outbox->adoptCreatedProduct("local-1", "srv-9",
                                  {{"name", "Tea (server)"}, {"data_version", "7"}}));
  EXPECT_FALSE(productRow("local-1"));
  const auto adopted = productRow("srv-9");
  ASSERT_TRUE(adopted);
  EXPECT_EQ(adopted->name, "Tea (server)");
  EXPECT_EQ(adopted->price, 2.5);
  EXPECT_EQ(adopted->dataVersion, 7);
  EXPECT_EQ(adopted->localImagePath, "/staged/product_x.jpg");
  // The sale line has to follow the product, or it would name an id that no row has any more.
  const auto line = run(db->run([this](Connection& c) {
    return c.selectFirstRow(db->transactionItems(), "\"id\" = 'i1'")->productId;
  }));
  EXPECT_EQ(line, "srv-9");
  const auto remaining = ops();
  // The create is settled, so only the supplier link remains. Both of its ids must now be the
  // server's, as local-1 no longer names a product.
  ASSERT_EQ(remaining.size(), 1u);
  EXPECT_EQ(remaining[0].entityType, "supplier_price_list");
  EXPECT_EQ(remaining[0].entityId, "srv-9");
  EXPECT_EQ(remaining[0].clientUuid, "srv-9");
}

TEST_F(CatalogPendingOpsTest, KeepMineResendsAgainstTheServersVersionAndTakeServerDropsMine) {
  struct Case {
    ordered_json server;
    // The base version the resend must carry, empty when the server's copy gives no usable one.
    std::optional<std::int64_t> base;
  };
  // The text "12" is read as version 12, whereas 1.5 is not a whole number and leaves the op
  // without a base.
  for (const Case& c :
       std::vector<Case>{{{{"data_version", "12"}}, 12}, {{{"data_version", 1.5}}, std::nullopt}}) {
    run(db->run([this](Connection& conn) { conn.deleteWhere(db->pendingCatalogOps()); }));
    run(outbox->enqueueProductUpdate("p1", {{"name", "Mine"}}, 3));
    const std::string id = ops()[0].id;
    // Puts a count and an error on the op first, so that the checks below show keeping mine clears
    // both.
    run(outbox->recordRejection(id, "x"));
    run(outbox->markConflict(id, c.server));
    run(outbox->resolveConflictKeepMine(id));
    const auto op = *run(outbox->getOp(id));
    EXPECT_EQ(op.status, "pending");
    EXPECT_EQ(op.baseDataVersion, c.base);
    EXPECT_EQ(op.attempts, 0);
    EXPECT_EQ(op.conflictServerPayload, std::nullopt);
    EXPECT_EQ(op.lastError, std::nullopt);
    EXPECT_EQ(op.payload, R"({"name":"Mine"})");
  }

  Product mine = product("p2", "Mine");
  mine.dataVersion = 3;
  insertProduct(mine);
  run(outbox->enqueueProductUpdate("p2", {{"name", "Mine"}}, 3));
  // The p1 op from the loop's last round is still queued, so p2's is taken from the end of the
  // list.
  run(outbox->markConflict(ops().back().id, {{"name", "Theirs"}}));
  run(outbox->resolveConflictTakeServer("product", "p2"));
  EXPECT_EQ(productRow("p2")->name, "Theirs");
  EXPECT_EQ(productRow("p2")->dataVersion, 3);  // no version from the server: the row's stays
  EXPECT_FALSE(run(outbox->unsettledOpFor("product", "p2")));
}

TEST_F(CatalogPendingOpsTest, TakeServerStoresTheServersCategoryInEitherShape) {
  struct Case {
    const char* name;
    ordered_json server;
    // The category the row must hold after the server's copy is taken; it starts as cat-cold.
    std::optional<std::string> category;
  };
  const std::vector<Case> cases = {
      {"nested object, as the server sends it",
       {{"name", "Theirs"}, {"category", {{"id", "cat-tea"}, {"name", "Tea"}}}},
       "cat-tea"},
      {"nested object with a numeric id", {{"category", {{"id", 42}}}}, "42"},
      {"flat id", {{"category_id", "cat-tea"}}, "cat-tea"},
      {"both: the nested object is what the card showed",
       {{"category_id", "cat-old"}, {"category", {{"id", "cat-tea"}}}},
       "cat-tea"},
      {"no category on the server", {{"category", nullptr}}, std::nullopt},
      {"nothing said about the category: mine stays", {{"name", "Theirs"}}, "cat-cold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Products are cleared as well as ops, because each case inserts p1 afresh.
    run(db->run([this](Connection& conn) {
      conn.deleteWhere(db->pendingCatalogOps());
      conn.deleteWhere(db->products());
    }));
    Product mine = product("p1", "Mine");
    mine.categoryId = "cat-cold";
    insertProduct(mine);
    run(outbox->enqueueProductUpdate("p1", {{"category_id", "cat-cold"}}, 3));
    run(outbox->markConflict(ops()[0].id, c.server));
    run(outbox->resolveConflictTakeServer("product", "p1"));
    // A null category and an absent one differ: null empties the row's category, while a copy that
    // says nothing leaves cat-cold in place. Where both shapes are present the nested id wins, and
    // a numeric id is stored as text, 42 becoming "42".
    EXPECT_EQ(productRow("p1")->categoryId, c.category);
    EXPECT_TRUE(ops().empty());
  }
}

TEST_F(CatalogPendingOpsTest, AChangeQueuedWhileTheOpIsOnItsWayIsSentNextRatherThanLost) {
  run(outbox->enqueueProductUpdate("p1", {{"name", "A"}}, 1));
  // A copy taken before the second edit: its payload is what the server was sent, which markDone
  // needs to tell whether the op has changed since.
  PendingCatalogOp sent = ops()[0];
  run(outbox->setStatus(sent.id, "syncing"));
  // Merged into the same op although it is on its way, so the stored payload now differs from the
  // sent one.
  run(outbox->enqueueProductUpdate("p1", {{"price", 4.0}}, 2));
  // The server took "A" and is now at version 2: what is left goes against that version.
  run(outbox->markDone(sent.id, sent.payload, 2));
  auto left = ops();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].status, "pending");
  EXPECT_EQ(left[0].payload, R"({"name":"A","price":4.0})");
  EXPECT_EQ(left[0].baseDataVersion, 2);
  // This time the payload handed in equals the stored one, so nothing is left over and the op is
  // removed.
  run(outbox->markDone(sent.id, left[0].payload));
  EXPECT_TRUE(ops().empty());

  // The same for a create: the edit goes out as an update of the server's id.
  insertProduct(product("local-1"));
  run(outbox->enqueueProductCreate(product("local-1")));
  sent = ops()[0];
  run(outbox->enqueueProductUpdate("local-1", {{"name", "Chai"}}, 0));
  // The sent payload lacks the new name, so the op outlives the adoption. It turns from a create
  // into an update of srv-1 based on version 4, since sending the create again would ask for a
  // second product.
  run(outbox->adoptCreatedProduct("local-1", "srv-1", {{"data_version", 4}}, sent.payload));
  left = ops();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].op, "update");
  EXPECT_EQ(left[0].entityId, "srv-1");
  EXPECT_EQ(left[0].clientUuid, "srv-1");
  EXPECT_EQ(left[0].baseDataVersion, 4);
  EXPECT_EQ(payloadOf(left[0])["name"], "Chai");
  EXPECT_EQ(run(outbox->unsettledOpFor("product", "srv-1"))->id, left[0].id);
}

// With no row to move, adoption must still remove the op, or the create would go out again for a
// product the server already has. Nor is a row made up for srv-1 from the answer.
TEST_F(CatalogPendingOpsTest, ACreateAdoptedAfterItsRowWasDroppedIsSettledNotSentAgain) {
  run(outbox->enqueueProductCreate(product("local-1")));  // no row behind it
  run(outbox->adoptCreatedProduct("local-1", "srv-1", {{"name", "Tea"}}));
  EXPECT_TRUE(ops().empty());
  EXPECT_FALSE(productRow("srv-1"));
}

}  // namespace
}  // namespace morvane
