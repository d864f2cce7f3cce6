/*
 * Runs queued catalog changes against a scripted server and checks three things after a push: the
 * requests that went out, the local rows, and the ops left in the queue. A test stores a row,
 * queues an op through outbox, scripts any special answers and then calls push(), whose result
 * counts the ops the run dealt with, a conflict included. Where nothing is scripted, the fixture's
 * catalog answers and makes products under its own ids, srv-100 being the first. Order matters:
 * scripts must be in place before push(), and a refused op goes out again after waitOutBackOff()
 * has moved the clock on.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "app/database/daos/product_dao.h"
#include "app/database/daos/transaction_dao.h"
#include "app/providers/sales/cart_provider.h"
#include "app/providers/sales/held_orders.h"
#include "app/providers/sync/sync_notifier.h"
#include "app/services/sales/transaction_chain.h"
#include "app/services/sync/database_sync_bookkeeping.h"
#include "database/tables/categories.h"
#include "database/tables/pending_catalog_ops.h"
#include "database/tables/products.h"
#include "tests/services/catalog/catalog_fixture.h"
#include "tests/support/fake_membership_source.h"

namespace morvane {
namespace {

using dev::DevReply;
using nlohmann::json;
using nlohmann::ordered_json;
using testing::CatalogFixture;

using testing::kApi;

// Adds the setup step that several tests share; the queue, server, clock and database they work on
// come from CatalogFixture.
class CatalogPushTest : public CatalogFixture {
 protected:
  // Leaves the state of a product added on the till and not yet sent: a row under its local id and
  // a create op for it. Row and op both come from product(id), so they start out equal.
  void queueCreate(const std::string& id) {
    insertProduct(product(id));
    run(outbox->enqueueProductCreate(product(id)));
  }
};

// Three categories are in play: the row has cat-food, the queued edit wants cat-cold and the
// server answers cat-tea. As they all differ, the final check shows which side was taken.
TEST_F(CatalogPushTest, TakingTheServersCopyOfAConflictTakesItsNestedCategory) {
  Product row = product("p1");
  row.categoryId = "cat-food";
  row.dataVersion = 3;
  insertProduct(row);
  run(outbox->enqueueProductUpdate("p1", {{"category_id", "cat-cold"}, {"price", 2600.0}}, 3));
  // The server's record comes in another shape than the row: the price is a string and the
  // category is an object with no category_id beside it. Taking it has to turn "2700.00" into
  // 2700.0 and category.id into categoryId.
  server.script("PUT", kApi + "/products/p1",
                {DevReply::json(409, {{"server",
                                       {{"id", "p1"},
                                        {"name", "Espresso Doppio"},
                                        {"price", "2700.00"},
                                        {"category", {{"id", "cat-tea"}, {"name", "Tea"}}},
                                        {"data_version", 7}}}})});
  // A conflict counts in the result of push() although the op stays in the queue, where it waits
  // for staff to choose a side.
  EXPECT_EQ(push(), 1);
  ASSERT_EQ(ops().size(), 1u);
  ASSERT_EQ(ops()[0].status, "conflict");

  // Works from the server record kept with the conflict: it is written over the row and the op is
  // dropped. The row also takes version 7, so a later edit is based on what the server holds
  // rather than on version 3.
  run(outbox->resolveConflictTakeServer("product", "p1"));
  const auto taken = productRow("p1");
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->categoryId, "cat-tea");
  EXPECT_EQ(taken->name, "Espresso Doppio");
  EXPECT_EQ(taken->price, 2700.0);
  EXPECT_EQ(taken->dataVersion, 7);
  EXPECT_TRUE(ops().empty());
}

TEST_F(CatalogPushTest, ACreateCarriesItsLocalIdInTheRecordAndIsAdoptedUnderTheServerId) {
  queueCreate("local-1");
  EXPECT_EQ(push(), 1);
  const auto sent = received("POST", "/products");
  ASSERT_EQ(sent.size(), 1u);
  // rfind with position 0 is a prefix test: the key must begin with the local id and a dot. A
  // missing header becomes an empty string, which gives npos and fails the check instead of
  // throwing.
  EXPECT_EQ(sent[0].header("idempotency-key").value_or("").rfind("local-1.", 0), 0u);
  EXPECT_EQ(sent[0].json()["product"]["name"], "Tea");
  EXPECT_EQ(sent[0].json()["product"]["client_uuid"], "local-1");
  EXPECT_TRUE(ops().empty());
  // Adoption moves the product to the server's id, so the row under the local id has to be gone;
  // otherwise the product would show twice on the till.
  EXPECT_FALSE(productRow("local-1"));
  ASSERT_TRUE(productRow("srv-100"));
  EXPECT_EQ(productRow("srv-100")->dataVersion, 1);
}

TEST_F(CatalogPushTest, ACreateWhoseReplyWasLostIsAdoptedNextRunNotMadeTwice) {
  queueCreate("local-1");
  catalog->dropCreateReplies = 3;  // the first try and both retries lose their replies
  EXPECT_EQ(push(), 0);
  ASSERT_EQ(ops().size(), 1u);
  EXPECT_EQ(ops()[0].status, "pending");
  // A lost reply is not a refusal, so no attempt is counted. The op does not back off either,
  // which is why the next push() can send it without waitOutBackOff().
  EXPECT_EQ(ops()[0].attempts, 0);
  EXPECT_TRUE(productRow("local-1"));

  EXPECT_EQ(push(), 1);
  EXPECT_EQ(catalog->products.size(), 1u);
  EXPECT_TRUE(productRow("srv-100"));
  EXPECT_FALSE(productRow("local-1"));
  EXPECT_TRUE(ops().empty());
  // The same body every time, so the same key: the server gives back what it made.
  const auto sent = received("POST", "/products");
  // Three sends without a reply in the first run and one answered in the second make four.
  ASSERT_EQ(sent.size(), 4u);
  for (const auto& request : sent) {
    EXPECT_EQ(request.header("idempotency-key"), sent[0].header("idempotency-key"));
  }
}

TEST_F(CatalogPushTest, ACreateEditedAfterItsReplyWasLostGoesUnderANewKeyAndStaysOneProduct) {
  queueCreate("local-1");
  catalog->dropCreateReplies = 3;
  EXPECT_EQ(push(), 0);
  // Staff change the price while the server holds the first send without having said so.
  run(db->run([this](Connection& c) {
    // The row is changed here by hand, as the queue call below deals with the op. There is no base
    // version to give, because the server has not yet told the till of any version of this
    // product.
    c.update(db->products(), ProductsCompanion{.price = 3.0}, "\"id\" = ?", {"local-1"});
  }));
  run(outbox->enqueueProductUpdate("local-1", {{"price", 3.0}}, std::nullopt));

  EXPECT_EQ(push(), 1);
  const auto creates = received("POST", "/products");
  // The edit was folded into the waiting create instead of becoming an op of its own. Indexes 0 to
  // 2 are the sends that lost their replies and index 3 is the first one with the new price. Its
  // body differs, so its key must differ too, or the server could answer it with the result kept
  // for the old body.
  ASSERT_EQ(creates.size(), 4u);
  EXPECT_NE(creates[3].header("idempotency-key"), creates[0].header("idempotency-key"));
  EXPECT_EQ(creates[3].json()["product"]["price"], 3.0);
  // Known by its client_uuid: adopted as the one product the server made, the price typed last
  // kept on this till, and sent as a change of that product.
  EXPECT_EQ(catalog->products.size(), 1u);
  EXPECT_FALSE(productRow("local-1"));
  ASSERT_TRUE(productRow("srv-100"));
  EXPECT_EQ(productRow("srv-100")->price, 3.0);
  // The create is settled, yet one op remains: the server's product was made from the first send
  // and still has the old price, so the difference is queued as an update under the adopted id.
  ASSERT_EQ(ops().size(), 1u);
  EXPECT_EQ(ops()[0].op, "update");
  EXPECT_EQ(ops()[0].entityId, "srv-100");

  // This run sends that update, and the price of 3.0 reaches the server with it.
  EXPECT_EQ(push(), 1);
  EXPECT_EQ(catalog->products["srv-100"]["price"], 3.0);
  EXPECT_EQ(productRow("srv-100")->price, 3.0);
  EXPECT_TRUE(ops().empty());
  EXPECT_EQ(catalog->products.size(), 1u);
}

TEST_F(CatalogPushTest, ACreateRefusedAndCorrectedGoesUnderANewKeyAndIsMade) {
  queueCreate("local-1");
  server.script("POST", kApi + "/products", {DevReply::error(422, "name is blank")});
  EXPECT_EQ(push(), 0);
  ASSERT_EQ(ops().size(), 1u);
  // Unlike a lost reply, a 422 is an answer about this product, so it counts as an attempt and
  // starts the back-off that is waited out below.
  EXPECT_EQ(ops()[0].attempts, 1);
  // The correction changes the body of the queued create, so two POSTs and no PUT are expected to
  // bring the new name to the server.
  run(outbox->enqueueProductUpdate("local-1", {{"name", "Green tea"}}, std::nullopt));
  waitOutBackOff();
  EXPECT_EQ(push(), 1);
  const auto creates = received("POST", "/products");
  ASSERT_EQ(creates.size(), 2u);
  EXPECT_NE(creates[1].header("idempotency-key"), creates[0].header("idempotency-key"));
  ASSERT_EQ(catalog->products.size(), 1u);
  EXPECT_EQ(catalog->products.begin()->second["name"], "Green tea");
  EXPECT_TRUE(ops().empty());
}

// The server may answer a create with an id that a local row already uses. Adopting is right when
// that row is the same product and would destroy data when it is not. The first two cases differ
// in the holder's name alone, the third from the first in having a queued edit.
TEST_F(CatalogPushTest, ACreateIsAdoptedOverTheServersOwnCopyButNeverOverAnotherProduct) {
  struct Case {
    const char* name;
    std::string holderName;   // the row already stored under the server's id
    bool holderHasOwnChange;  // a queued edit of that row
    bool adopted;
  };
  const std::vector<Case> cases = {
      // The pull brought the server's copy in while the answer to the create was lost.
      {"the server's copy", "Tea", false, true},
      {"another product", "Golden Honey", false, false},
      {"a copy with a queued edit", "Tea", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearAll();
    // The log gathers lines over the whole test, so it is emptied for each case; the count of
    // exactly one line below depends on it.
    logged.clear();
    // The holder costs 9.0 and the server's answer says 2.5, so the price afterwards shows whether
    // the row was overwritten.
    insertProduct(product("srv-7", c.holderName, 9.0));
    if (c.holderHasOwnChange) {
      run(outbox->enqueueProductUpdate("srv-7", {{"price", 9.5}}, 1));
      // Keeps the holder's edit in the queue during the run. Were it accepted, the row would have
      // no change of its own left to protect.
      server.answerAlways("PUT", kApi + "/products/srv-7", DevReply::error(503, "busy"));
    }
    queueCreate("local-1");
    server.script(
        "POST", kApi + "/products",
        {DevReply::json(
            201, {{"id", "srv-7"}, {"name", "Tea"}, {"price", 2.5}, {"client_uuid", "local-1"}})});
    EXPECT_EQ(push(), c.adopted ? 1 : 0);
    if (c.adopted) {
      EXPECT_FALSE(productRow("local-1"));
      EXPECT_EQ(productRow("srv-7")->price, 2.5);
      EXPECT_TRUE(ops().empty());
      continue;
    }
    // Both products stay as they were, and the create waits for staff with the reason.
    EXPECT_EQ(productRow("srv-7")->name, c.holderName);
    EXPECT_EQ(productRow("srv-7")->price, 9.0);
    EXPECT_EQ(productRow("local-1")->name, "Tea");
    const auto create = run(outbox->unsettledOpFor("product", "local-1"));
    ASSERT_TRUE(create);
    // The create fails on this one answer instead of after ten refusals, because sending it again
    // could not resolve the clash of ids.
    EXPECT_EQ(create->status, "failed");
    EXPECT_EQ(create->lastError, "The server gave this new product the id of \"" + c.holderName +
                                     "\" on this tablet. Neither product was changed: check both "
                                     "before you retry or discard this one.");
    EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                            [](const std::string& line) {
                              return line.find(
                                         "[SYNC] The server created product local-1 as "
                                         "srv-7") == 0;
                            }),
              1);
    push();  // given up: not sent again on its own
    // Still one POST after the second push. The count covers this case alone, as clearAll() at the
    // top of the loop forgets earlier requests.
    EXPECT_EQ(received("POST", "/products").size(), 1u);
  }
}

// Until the server's id is known, the row under local-1 is the only copy of the product on the
// till. An answer that does not clearly name this create must therefore leave both the row and the
// op in place.
TEST_F(CatalogPushTest, OddAnswersToACreateNeverDeleteTheOnlyCopyOrDuplicateIt) {
  struct Case {
    const char* name;
    DevReply reply;
    // What push() returns, so a create that turns into an update counts as 1 here though an op is
    // still queued.
    int settled;
    std::optional<std::string> adoptedAs;  // none: the create stays queued
    int attempts;
    std::optional<std::string> lastError;
  };
  // An answer is counted against the create if it is an error status, or if it repeats the
  // client_uuid local-1 but gives no id. A 200 or 201 that does not name this create proves
  // nothing about it, as with a login page, so attempts stays 0 and no error is stored.
  const std::vector<Case> cases = {
      {"not found", DevReply::error(404, "Not found"), 0, std::nullopt, 1,
       "The server refused to save the product (error 404). It will be retried automatically."},
      {"accepted naming it without an id",
       DevReply::json(201, {{"name", "Tea"}, {"client_uuid", "local-1"}}), 0, std::nullopt, 1,
       "Server accepted the new the product but sent nothing back"},
      // Not the server's answer on this product: nothing settled, nothing counted.
      {"an object naming nothing", DevReply::json(201, {{"name", "Tea"}}), 0, std::nullopt, 0,
       std::nullopt},
      {"a maintenance answer", DevReply::json(200, {{"error", "maintenance"}}), 0, std::nullopt, 0,
       std::nullopt},
      {"another product", DevReply::json(201, {{"id", 78}, {"client_uuid", "local-2"}}), 0,
       std::nullopt, 0, std::nullopt},
      {"an empty object", DevReply::json(201, json::object()), 0, std::nullopt, 0, std::nullopt},
      {"a login page", DevReply::text(200, "<html></html>", "text/html"), 0, std::nullopt, 0,
       std::nullopt},
      // Made by an earlier send: nothing of this one was taken, so it goes again as a change.
      {"already there",
       DevReply::json(409, {{"server", {{"id", 77}, {"name", "Tea"}, {"client_uuid", "local-1"}}}}),
       1, "77", 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearAll();
    queueCreate("local-1");
    server.script("POST", kApi + "/products", {c.reply});
    EXPECT_EQ(push(), c.settled);
    if (c.adoptedAs) {
      const auto left = ops();
      if (c.reply.status == 409) {
        // The 409 shows that the server already has the product, under the number 77, which
        // becomes the string id "77". The create is replaced by an update of that id, so what was
        // typed here still reaches the server.
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0].op, "update");
        EXPECT_EQ(left[0].entityId, *c.adoptedAs);
      } else {
        EXPECT_TRUE(left.empty());
      }
      EXPECT_TRUE(productRow(*c.adoptedAs));
      EXPECT_FALSE(productRow("local-1"));
    } else {
      ASSERT_EQ(ops().size(), 1u);
      EXPECT_EQ(ops()[0].op, "create");
      EXPECT_EQ(ops()[0].attempts, c.attempts);
      EXPECT_EQ(ops()[0].lastError, c.lastError);
      EXPECT_TRUE(productRow("local-1"));
    }
  }
}

TEST_F(CatalogPushTest, ACreateRefusedWithAnotherProductsRecordWaitsForStaffAndChangesNothing) {
  // The server refuses a new "Iced Latte" because "Latte", already pulled here, holds its barcode.
  Product latte = product("p-latte", "Latte", 4500.0);
  // Both products carry the same barcode, which is the reason the server gives for refusing the
  // second one.
  latte.barcode = "8850000000011";
  latte.dataVersion = 3;
  insertProduct(latte);
  Product iced = product("local-1", "Iced Latte", 9000.0);
  iced.barcode = "8850000000011";
  insertProduct(iced);
  run(outbox->enqueueProductCreate(iced));
  const json latteOnServer = {{"id", "p-latte"},
                              {"name", "Latte"},
                              {"barcode", "8850000000011"},
                              {"price", 4500.0},
                              {"data_version", 3}};
  json madeElsewhere = latteOnServer;
  madeElsewhere["client_uuid"] = "local-9";
  // A server contradicting itself: this create's client id under Latte's id, with the new name.
  json contradicting = latteOnServer;
  // The client id alone would say that this record belongs to the new product, but p-latte is
  // already a row of its own here. Adopting it would put the name and price of "Iced Latte" over
  // "Latte".
  contradicting["client_uuid"] = "local-1";
  contradicting["name"] = "Iced Latte";
  contradicting["price"] = 9000.0;
  const std::vector<std::pair<const char*, json>> records = {
      {"without a client id", latteOnServer},
      {"made by another create", madeElsewhere},
      {"naming this create under another product's id", contradicting},
  };
  for (const auto& [name, record] : records) {
    SCOPED_TRACE(name);
    // The loop uses the same op again. The round before left it in conflict, a state in which it
    // is not sent, so it is set back to pending; the update has no condition because this is the
    // one op in the queue.
    run(db->run([this](Connection& c) {
      c.update(db->pendingCatalogOps(), PendingCatalogOpsCompanion{.status = "pending"});
    }));
    server.clearReceived();
    server.script("POST", kApi + "/products",
                  {DevReply::json(409, {{"error", "A product with this barcode already exists"},
                                        {"code", "barcode_taken"},
                                        {"server", record}})});
    EXPECT_EQ(push(), 1);
    const auto left = ops();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].op, "create");
    EXPECT_EQ(left[0].clientUuid, "local-1");
    EXPECT_EQ(left[0].status, "conflict");
    const auto kept = productRow("p-latte");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->name, "Latte");
    EXPECT_EQ(kept->price, 4500.0);
    EXPECT_EQ(kept->dataVersion, 3);
    ASSERT_TRUE(productRow("local-1"));
    EXPECT_EQ(productRow("local-1")->name, "Iced Latte");
    // Nothing is sent to change the product the record names.
    push();
    EXPECT_TRUE(received("PUT", "/products/p-latte").empty());
  }
  // Staff take the server's version: the new product, which never reached the server, is dropped
  // and the other stays as it was.
  run(outbox->resolveConflictTakeServer("product", "local-1"));
  EXPECT_TRUE(ops().empty());
  EXPECT_FALSE(productRow("local-1"));
  ASSERT_TRUE(productRow("p-latte"));
  EXPECT_EQ(productRow("p-latte")->name, "Latte");
  EXPECT_EQ(productRow("p-latte")->price, 4500.0);
}

// "Take server's" on a create refused for another product's record. Nothing names the new product:
// it goes with its queued supplier link, and nothing of it is sent. A sale names it: it stays, to
// be made on the server without the barcode the other product holds, and the sale and the link
// wait for it and then go with the server's id, never with one the server never had.
TEST_F(CatalogPushTest, TakingTheServersSideOfAForeignRecordNeverSendsAnIdTheServerNeverHad) {
  // Brings a create into conflict over the barcode of "Latte", with a supplier link queued behind
  // it. The new product has a sku of its own, K0-SKU against COF-002, so the barcode is the one
  // value the two share.
  const auto refuseForLatte = [&](const std::string& id) {
    Product latte = product("p-latte", "Latte", 4500.0);
    latte.barcode = "8850000000011";
    insertProduct(latte);
    Product mine = product(id, "K0 Learn", 3000.0);
    mine.barcode = "8850000000011";
    mine.sku = "K0-SKU";
    insertProduct(mine);
    run(outbox->enqueueProductCreate(mine));
    run(outbox->enqueueSupplierPriceList(id, "sup-1", 1450.0));
    server.script("POST", kApi + "/products",
                  {DevReply::json(409, {{"error", "A product with this barcode already exists"},
                                        {"code", "barcode_taken"},
                                        {"server",
                                         {{"id", "p-latte"},
                                          {"name", "Latte"},
                                          {"barcode", "8850000000011"},
                                          {"sku", "COF-002"}}}})});
    push();
    ASSERT_EQ(run(outbox->unsettledOpFor("product", id))->status, "conflict");
  };

  refuseForLatte("local-1");
  // No message is returned, since the product is dropped as a whole and staff have no lost barcode
  // to be told of.
  EXPECT_EQ(run(outbox->resolveConflictTakeServer("product", "local-1")), std::nullopt);
  // The link went together with the create. Left behind, it would name a product that neither side
  // has.
  EXPECT_TRUE(ops().empty());
  EXPECT_FALSE(productRow("local-1"));
  server.clearReceived();
  push();
  EXPECT_TRUE(received("POST", "/supplier_price_lists").empty());

  clearAll();
  refuseForLatte("local-2");
  NewSale sale;
  sale.businessId = "b1";
  sale.userId = "u1";
  sale.deviceId = "d-1";
  sale.items = {CartItem({"local-2", "K0 Learn", 3000.0}, {.quantity = 2})};
  sale.payment = {"cash", 6000, 0};
  // Two at 3000.0 make the 6000 paid. The saved sale now has a line naming local-2, and this is
  // what makes the resolution below keep the product instead of dropping it.
  const std::string saleId = run(TransactionChain(*db).createAndSaveTransaction(sale));
  // Staff find a product by its barcode: the one it loses is named, with the product that has it.
  EXPECT_EQ(run(outbox->resolveConflictTakeServer("product", "local-2")),
            "\"K0 Learn\" is kept without barcode 8850000000011: the server has it on \"Latte\".");
  const auto create = run(outbox->unsettledOpFor("product", "local-2"));
  ASSERT_TRUE(create);
  // The create starts afresh: pending, with no attempts counted and without the server record of
  // the old conflict, so the next push sends it at once.
  EXPECT_EQ(create->status, "pending");
  EXPECT_EQ(create->attempts, 0);
  EXPECT_FALSE(create->conflictServerPayload);
  const json payload = json::parse(create->payload);
  // The barcode has to go from the queued body as well as from the row below. Left in the body, it
  // would bring the same refusal again.
  EXPECT_FALSE(payload.contains("barcode"));
  EXPECT_EQ(payload.at("sku"), "K0-SKU");  // not the other product's
  ASSERT_TRUE(productRow("local-2"));
  EXPECT_FALSE(productRow("local-2")->barcode);
  EXPECT_EQ(productRow("p-latte")->name, "Latte");
  // The sale waits while its product is not on the server.
  EXPECT_TRUE(run(db->transactionDao().getUnsyncedTransactions()).empty());

  // With the scripts gone, the fixture's catalog answers the create and gives the product an id.
  server.clearScripts();
  server.clearReceived();
  push();
  const auto made = received("POST", "/products");
  ASSERT_EQ(made.size(), 1u);
  EXPECT_FALSE(made[0].json().at("product").contains("barcode"));
  EXPECT_FALSE(productRow("local-2"));
  const auto links = received("POST", "/supplier_price_lists");
  ASSERT_EQ(links.size(), 1u);
  // The id is read from the link that was sent. The checks after it then tie three places to that
  // same value: the link, the product row and the line of the sale.
  const std::string serverId = links[0].json().at("supplier_price_list").at("item_id");
  EXPECT_NE(serverId, "local-2");
  EXPECT_TRUE(productRow(serverId));
  // The sale is due now that its product exists on the server, and its line was moved to the new
  // id before it could be sent.
  const auto due = run(db->transactionDao().getUnsyncedTransactions());
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(due[0].id, saleId);
  EXPECT_EQ(run(db->transactionDao().getItemsForTransaction(saleId)).at(0).productId, serverId);
}

TEST_F(CatalogPushTest, AToggleSendsTheWantedStateSoARepeatCannotFlipItBack) {
  Product row = product("p1");
  row.dataVersion = 3;
  insertProduct(row);
  catalog->products["p1"] = {{"id", "p1"}, {"is_active", true}, {"data_version", 3}};
  row.isActive = false;
  // The wanted state comes from the copy in memory, which says inactive, while the stored row was
  // inserted before that change.
  run(outbox->enqueueProductToggle(row));
  // The first try gets no reply; the repeat sends the same state, never a second flip.
  server.script("PUT", kApi + "/products/p1", {DevReply::drop()});
  EXPECT_EQ(push(), 1);
  const auto sent = received("PUT", "/products/p1");
  // Both requests belong to one run: the try without a reply and its repeat. They are compared
  // with a fixed body, so a repeat that asked for the opposite state would fail.
  ASSERT_EQ(sent.size(), 2u);
  for (const auto& request : sent) {
    EXPECT_EQ(request.json(),
              json({{"product", {{"is_active", false}}}, {"base_data_version", 3}}));
  }
  // An endpoint that flips the state would undo the first request when the repeat arrived, so it
  // must not be called.
  EXPECT_EQ(server.count("POST", kApi + "/products/p1/toggle_availability"), 0u);
  EXPECT_EQ(catalog->products["p1"]["is_active"], false);
  EXPECT_FALSE(productRow("p1")->isActive);

  // Only a flag in the answer is taken over; the row's other columns stay as they are.
  const std::vector<std::pair<json, bool>> answers = {
      {{{"id", "p1"}, {"is_active", false}, {"name", "Renamed"}}, false},
      {{{"id", "p1"}, {"is_active", "no"}}, true}};
  for (const auto& [answer, expected] : answers) {
    SCOPED_TRACE(answer.dump());
    // The row is made active before each round while the toggle asks for inactive. The second
    // round stays true, which shows that queueing and sending leave the row alone, so a false can
    // come only from the answer.
    run(db->run([this](Connection& c) {
      c.update(db->products(), ProductsCompanion{.isActive = true}, "\"id\" = 'p1'");
    }));
    run(outbox->enqueueProductToggle(row));
    server.script("PUT", kApi + "/products/p1", {DevReply::json(answer)});
    EXPECT_EQ(push(), 1);
    EXPECT_EQ(productRow("p1")->isActive, expected);
    EXPECT_EQ(productRow("p1")->name, "Tea");
  }
}

// A toggle raises the version on the server, here from 1 to 2. Were the row left at 1, the next
// edit would look out of date and meet a conflict that nobody caused.
TEST_F(CatalogPushTest, AfterATogglePushTheNextEditIsMadeAgainstTheServersNewVersion) {
  Product row = product("p1");
  row.dataVersion = 1;
  insertProduct(row);
  catalog->products["p1"] = {{"id", "p1"}, {"is_active", true}, {"data_version", 1}};
  row.isActive = false;
  run(outbox->enqueueProductToggle(row));
  server.script("PUT", kApi + "/products/p1",
                {DevReply::json({{"id", "p1"}, {"is_active", false}, {"data_version", 2}})});
  EXPECT_EQ(push(), 1);
  EXPECT_EQ(productRow("p1")->dataVersion, 2);
  EXPECT_FALSE(productRow("p1")->isActive);

  // The next edit, queued from the row as the editor does, names the version the server is at:
  // a server that checks versions has no reason to refuse it.
  run(outbox->enqueueProductUpdate("p1", {{"price", 3.0}}, productRow("p1")->dataVersion));
  EXPECT_EQ(push(), 1);
  const auto sent = received("PUT", "/products/p1");
  ASSERT_EQ(sent.size(), 2u);
  // Index 0 is the toggle and index 1 the price edit, which has to name the 2 from the toggle's
  // answer.
  EXPECT_EQ(sent[1].json()["base_data_version"], 2);
}

TEST_F(CatalogPushTest, ACreateAndItsSupplierLinkGoOutInOneRunWithTheServersId) {
  queueCreate("local-1");
  run(outbox->enqueueSupplierPriceList("local-1", "sup-1", 1.5));
  // Index 1 is the link, queued after the create. Its id is kept now because the op is gone once
  // the push has settled it.
  const std::string linkId = ops()[1].id;
  // Both ops settle in one run: the create goes first and gives the product its server id, and the
  // link, queued with local-1, is sent with srv-100. The client_uuid of the link is the id of its
  // op.
  EXPECT_EQ(push(), 2);
  ASSERT_EQ(catalog->supplierLinks.size(), 1u);
  EXPECT_EQ(catalog->supplierLinks[0], json({{"item_type", "product"},
                                             {"supplier_entity_id", "sup-1"},
                                             {"unit_cost", 1.5},
                                             {"item_id", "srv-100"},
                                             {"client_uuid", linkId}}));
  EXPECT_EQ(received("POST", "/supplier_price_lists")[0]
                .header("idempotency-key")
                .value_or("")
                .rfind(linkId + ".", 0),
            0u);
  EXPECT_TRUE(ops().empty());
}

TEST_F(CatalogPushTest, ASupplierLinkKeepsItsKeyAfterALostAnswerAndTakesANewOneForANewCost) {
  insertProduct(product("p1"));
  // The product is on both sides from the start, so the link has nothing to wait for and goes out
  // at once.
  catalog->products["p1"] = {{"id", "p1"}, {"name", "Tea"}, {"data_version", 1}};
  run(outbox->enqueueSupplierPriceList("p1", "sup-1", 1.5));
  server.loseAnswers("POST", kApi + "/supplier_price_lists", 3);
  EXPECT_EQ(push(), 0);
  EXPECT_EQ(ops().at(0).attempts, 0);
  EXPECT_EQ(push(), 1);  // the same body again: the same key, the answer the server kept
  auto sent = received("POST", "/supplier_price_lists");
  ASSERT_EQ(sent.size(), 4u);
  for (const auto& request : sent) {
    EXPECT_EQ(request.header("idempotency-key"), sent[0].header("idempotency-key"));
  }
  ASSERT_EQ(catalog->supplierLinks.size(), 1u);

  // Lost again, then the cost changed before the next run: the merged link is another request.
  run(outbox->enqueueSupplierPriceList("p1", "sup-1", 2.0));
  server.loseAnswers("POST", kApi + "/supplier_price_lists", 3);
  EXPECT_EQ(push(), 0);
  run(outbox->enqueueSupplierPriceList("p1", "sup-1", 2.25));
  EXPECT_EQ(push(), 1);
  sent = received("POST", "/supplier_price_lists");
  // Four sends from the first part, three lost at 2.0 and one at 2.25 make eight. Indexes 0 to 3
  // have the first cost, 4 to 6 the second and 7 the last, so the comparisons below set the new
  // key against both earlier ones.
  ASSERT_EQ(sent.size(), 8u);
  EXPECT_NE(sent[7].header("idempotency-key"), sent[4].header("idempotency-key"));
  EXPECT_NE(sent[7].header("idempotency-key"), sent[0].header("idempotency-key"));
  ASSERT_EQ(catalog->supplierLinks.size(), 2u);  // the second link is its own record
  EXPECT_EQ(catalog->supplierLinks[1]["unit_cost"], 2.25);
  EXPECT_TRUE(ops().empty());
}

// A link held back by its product has not been refused itself. If the wait counted, the link could
// be given up while staff were still correcting the product.
TEST_F(CatalogPushTest, ASupplierLinkWaitsUncountedWhileItsProductIsNotOnTheServer) {
  queueCreate("local-1");
  run(outbox->enqueueSupplierPriceList("local-1", "sup-1", 1.5));
  server.script("POST", kApi + "/products", {DevReply::error(422, "name is blank")});
  EXPECT_EQ(push(), 0);
  const auto left = ops();
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].attempts, 1);
  // Staff see a sentence made for them, not the server's own "name is blank".
  EXPECT_EQ(left[0].lastError, "A name is required.");
  EXPECT_EQ(left[1].status, "pending");
  EXPECT_EQ(left[1].attempts, 0);
  EXPECT_EQ(server.count("POST", kApi + "/supplier_price_lists"), 0u);

  // A link whose product is gone and has nothing queued is dropped.
  clearAll();
  run(outbox->enqueueSupplierPriceList("gone", "sup-1", 1.5));
  // Dropping the link counts as dealing with it, hence the 1, although nothing was created.
  EXPECT_EQ(push(), 1);
  EXPECT_TRUE(ops().empty());
}

TEST_F(CatalogPushTest, TenRefusalsGiveTheOpUpAndStaffSeeItInTheSyncHealth) {
  syncedProductWithEdit();
  server.answerAlways("PUT", kApi + "/products/p1", DevReply::error(500, "boom"));
  // Each round has two pushes: the first is refused and raises attempts by one, the second falls
  // within the back-off and leaves it. Attempts 1 to 9 keep the op pending and the tenth makes it
  // failed.
  for (int attempt = 1; attempt <= 10; ++attempt) {
    EXPECT_EQ(push(), 0);
    EXPECT_EQ(ops()[0].attempts, attempt);
    EXPECT_EQ(ops()[0].status, attempt < 10 ? "pending" : "failed");
    EXPECT_EQ(push(), 0);  // backing off: nothing goes out
    waitOutBackOff();
  }
  server.clearReceived();
  // The back-off was waited out at the end of the last round, so the failed status is what holds
  // the op back now.
  EXPECT_EQ(push(), 0);
  EXPECT_EQ(server.received().size(), 0u);

  SyncNotifier notifier(clock);
  // The notifier reads the same database through the bookkeeping object, so the op given up above
  // shows as one failure, with the message stored at its last refusal.
  run(notifier.refreshSyncHealth(std::make_shared<DatabaseSyncBookkeeping>(db)));
  EXPECT_EQ(notifier.state().failedCount, 1);
  EXPECT_EQ(notifier.state().lastErrorMessage,
            "The server refused to save the product (error 500). It will be retried "
            "automatically.");
}

TEST_F(CatalogPushTest, AFaultWithOneOpCountsAgainstItAndTheRunGoesOn) {
  // The op is written straight into the table to get a payload that parses as JSON but is an
  // array. It also names a product, p9, for which no row is stored here.
  run(db->run([this](Connection& c) {
    c.insert(db->pendingCatalogOps(),
             PendingCatalogOpsCompanion::insert("bad", "product", "p9", "update", "[1]",
                                                DateTime::fromTimePoint(clock->now()),
                                                {.entityId = std::string("p9")}));
  }));
  clock->advance(std::chrono::seconds(1));
  syncedProductWithEdit();
  // The 1 is the good edit of p1. The bad op stays queued with its own attempt and error, and does
  // not end the run for the others.
  EXPECT_EQ(push(), 1);
  const auto left = ops();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].id, "bad");
  EXPECT_EQ(left[0].attempts, 1);
  EXPECT_EQ(left[0].lastError, "catalog op payload is not a JSON object");
}

TEST_F(CatalogPushTest, CategoryOpsReorderAndAdoptWithTheirOwnRequests) {
  run(db->run([this](Connection& c) {
    const DateTime at = DateTime::fromTimePoint(clock->now());
    c.insert(db->categories(), CategoriesCompanion{.id = std::string("local-c"),
                                                   .businessId = std::string("biz-1"),
                                                   .name = std::string("Food")});
    // This category hangs under local-c. When its parent is adopted under another id, the parentId
    // here has to follow, or it would point at a row that is gone.
    c.insert(db->categories(), CategoriesCompanion{.id = std::string("child"),
                                                   .businessId = std::string("biz-1"),
                                                   .name = std::string("Soups"),
                                                   .parentId = std::string("local-c")});
    c.insert(db->pendingCatalogOps(),
             PendingCatalogOpsCompanion::insert("op-1", "category", "local-c", "create",
                                                R"({"name":"Food"})", at));
    // The payload has no position, so the request is expected to send 0. There is no base version
    // either, and the field is left out of the body rather than sent empty.
    c.insert(db->pendingCatalogOps(),
             PendingCatalogOpsCompanion::insert("op-2", "category", "c1", "reorder", "{}", at,
                                                {.entityId = std::string("c1")}));
    // A position of 2.9 is cut to 2, not rounded to 3, and the base version 5 goes along in the
    // body.
    c.insert(db->pendingCatalogOps(),
             PendingCatalogOpsCompanion::insert(
                 "op-3", "category", "c2", "reorder", R"({"position":2.9})", at,
                 {.entityId = std::string("c2"), .baseDataVersion = std::int64_t{5}}));
  }));
  server.api("POST", "/categories", [](dev::DevRequest&) {
    // The id arrives as a number and is stored as text, which is why the child is compared with
    // "55" below.
    return DevReply::json(201, {{"id", 55}, {"name", "Food"}, {"data_version", 2}});
  });
  server.api("PUT", "/categories/{id}/reorder", [](dev::DevRequest& r) {
    return DevReply::json({{"id", r.params["id"]}, {"position", 0}});
  });
  EXPECT_EQ(push(), 3);
  EXPECT_EQ(received("POST", "/categories")[0].json(),
            json({{"category", {{"name", "Food"}, {"client_uuid", "local-c"}}}}));
  EXPECT_EQ(received("PUT", "/categories/c1/reorder")[0].json(), json({{"position", 0}}));
  EXPECT_EQ(received("PUT", "/categories/c2/reorder")[0].json(),
            json({{"position", 2}, {"base_data_version", 5}}));
  const auto child = run(db->run([this](Connection& c) {
    return c.selectFirstRow(db->categories(), "\"id\" = 'child'")->parentId;
  }));
  EXPECT_EQ(child, "55");
  EXPECT_TRUE(ops().empty());
}

}  // namespace
}  // namespace morvane
