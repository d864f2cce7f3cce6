// The watched lists of the catalog, floor, sales, materials, stock and chat stores: each runs again
// after a committed write to a table it reads, and a write that rolls back delivers nothing. (The
// hotel, KTV and service-desk watches are held to the same rule in their own tests.)
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "app/database/daos/asset_dao.h"
#include "app/database/daos/chat_dao.h"
#include "app/database/daos/material_dao.h"
#include "app/database/daos/product_dao.h"
#include "app/database/daos/stock_dao.h"
#include "app/database/daos/sync_dao.h"
#include "app/database/daos/transaction_dao.h"
#include "database/tables/chat_channels_table.h"
#include "database/tables/kitchen_orders.h"
#include "database/tables/stock_transfer_drafts.h"
#include "tests/database/hospitality_dao_fixture.h"
#include "tests/database/sales_test_support.h"

namespace morvane {
namespace {

using Json = nlohmann::ordered_json;
using testing::saleRow;

// Both check overloads hand a watch and a write to expectDeliveryOnCommitOnly, while pulled and
// waste supply the rows and requests those writes need. A write has to go through the Connection
// it is given, because only then does it belong to the transaction that is committed or rolled
// back.
class StoreWatchesTest : public testing::HospitalityDaoTest {
 protected:
  using Write = std::function<void(Connection&)>;

  // The stores return their live lists as either a WatchedQuery or an AsyncNotifier, hence two
  // overloads. T is deduced from the watch alone; Write does not depend on T, so a plain lambda
  // converts to it.
  template <typename T>
  void check(std::shared_ptr<WatchedQuery<T>> watch, const Write& write) {
    expectDeliveryOnCommitOnly<T>(std::move(watch), write);
  }
  template <typename T>
  void check(std::shared_ptr<AsyncNotifier<T>> watch, const Write& write) {
    expectDeliveryOnCommitOnly<T>(std::move(watch), write);
  }

  // A row as the master-data pull writes it.
  void pulled(Connection& c, const std::string& table, const Json& row) {
    // The timestamp is taken afresh on each call, unlike the rows below that share one fixed time.
    db.syncDao().upsertMasterRecord(c, table, row, now());
  }

  // The id is a parameter because requests from different cases land in the same database: w1 and
  // w2 stay separate operations although their payloads are equal.
  static StockOpRequest waste(std::string id) {
    StockOpRequest request{std::move(id), StockOpType::kWasteEntry};
    request.payload["product_id"] = "p1";
    request.payload["quantity"] = 1.0;
    return request;
  }
};

// All cases share one database and run in the listed order, so rows committed by one are still
// there for the next. A new case therefore needs ids not yet used in its table, as with p1 and p2
// or k1 and k2.
TEST_F(StoreWatchesTest, EveryListRunsAgainAfterACommitAndNeverAfterARollback) {
  const DateTime at = now();
  TransactionDao& sales = db.transactionDao();
  MaterialDao& materials = db.materialDao();
  StockDao& stock = db.stockDao();
  struct Case {
    const char* name;
    std::function<void()> run;
  };
  // Filling this vector only stores the lambdas; a watch is opened when its run is called in the
  // loop at the end. They capture by reference, which holds because the locals above outlive that
  // loop.
  const std::vector<Case> cases = {
      {"floor tables",
       [&] {
         check(db.assetDao().watchAssetsByType(), [&](Connection& c) {
           // Each inner pair starts with a string, so the JSON library builds an object rather
           // than an array of arrays: {"name", "T1"} becomes key name with value T1.
           pulled(c, "assets",
                  {{"id", "a1"}, {"business_id", "b1"}, {"asset_type", "table"}, {"name", "T1"}});
         });
       }},
      {"categories",
       [&] {
         check(db.productDao().watchCategories(), [&](Connection& c) {
           pulled(c, "categories", {{"id", "c1"}, {"business_id", "b1"}, {"name", "Drinks"}});
         });
       }},
      {"all products",
       [&] {
         check(db.productDao().watchAllProducts(), [&](Connection& c) {
           // The product is inactive, so this list has to deliver for a write of an inactive row
           // as well.
           pulled(c, "products",
                  {{"id", "p1"}, {"business_id", "b1"}, {"name", "Tea"}, {"price", 5},
                   {"is_active", false}});
         });
       }},
      {"products of a category",
       [&] {
         check(db.productDao().watchProductsByCategory("c1"), [&](Connection& c) {
           // The category_id equals the watched "c1"; with another category the row would fall
           // outside the list being tested.
           pulled(c, "products",
                  {{"id", "p2"}, {"business_id", "b1"}, {"name", "Juice"}, {"price", 5},
                   {"category_id", "c1"}});
         });
       }},
      {"chat channels",
       [&] {
         check(db.chatDao().watchChannels("biz"), [&](Connection& c) {
           // The row carries the same "biz" that the watch was opened with, not the b1 used by the
           // pulled rows.
           c.upsert(db.chatChannelsTable(),
                    ChatChannelsTableCompanion::insert("c1", "biz", "general", "general", at));
         });
       }},
      {"ingredients",
       [&] {
         check(materials.watchIngredients(), [&](Connection& c) {
           pulled(c, "ingredients", {{"id", "i1"}, {"business_id", "b1"}, {"name", "Flour"}});
         });
       }},
      {"recipes",
       [&] {
         check(materials.watchRecipes(), [&](Connection& c) {
           pulled(c, "recipes", {{"id", "r1"}, {"business_id", "b1"}, {"product_id", "p1"}});
         });
       }},
      {"recipe items",
       [&] {
         check(materials.watchRecipeItems(), [&](Connection& c) {
           pulled(c, "recipe_items",
                  {{"id", "ri1"}, {"business_id", "b1"}, {"ingredient_id", "i1"}});
         });
       }},
      {"open tabs",
       [&] {
         check(sales.watchOpenTabs(), [&](Connection& c) {
           sales.insertTransaction(c, saleRow("tab", at, {.status = "open", .tabName = "Ann"}));
         });
       }},
      {"failed sales",
       [&] {
         check(sales.watchFailedTransactions(), [&](Connection& c) {
           // The failure is carried by syncStatus alone; the sale's own status is completed.
           sales.insertTransaction(
               c, saleRow("refused", at, {.status = "completed", .syncStatus = "failed"}));
         });
       }},
      {"kitchen tickets",
       [&] {
         check(sales.watchKitchenOrders(), [&](Connection& c) {
           sales.insertKitchenOrder(
               c, KitchenOrdersCompanion::insert("k1", "tab", "[]", at, {.station = "Kitchen"}));
         });
       }},
      {"kitchen tickets of one station",
       [&] {
         check(sales.watchKitchenOrdersByStation("Kitchen"), [&](Connection& c) {
           // The station matches the watch's argument, and k2 keeps this ticket apart from k1 of
           // the case before.
           sales.insertKitchenOrder(
               c, KitchenOrdersCompanion::insert("k2", "tab", "[]", at, {.station = "Kitchen"}));
         });
       }},
      {"purchase orders",
       [&] {
         check(stock.watchPurchaseOrders(), [&](Connection& c) {
           stock.upsertPurchaseOrder(c, Json{{"id", "po1"}, {"status", "sent"}});
         });
       }},
      {"stock takes",
       [&] {
         check(stock.watchStockTakes(), [&](Connection& c) {
           stock.upsertStockTake(c, Json{{"id", "take1"}, {"status", "in_progress"}});
         });
       }},
      {"stock transfers",
       [&] {
         check(stock.watchStockTransfers(), [&](Connection& c) {
           stock.upsertStockTransfer(c, Json{{"id", "st1"}, {"status", "in_transit"}});
         });
       }},
      {"transfer drafts",
       [&] {
         check(stock.watchTransferDrafts(), [&](Connection& c) {
           c.upsert(db.stockTransferDrafts(), StockTransferDraftsCompanion::insert("d1", "b1", at));
         });
       }},
      {"unsettled stock operations",
       [&] {
         check(stock.watchUnsettledStockOps(),
               [&](Connection& c) { stock.queueStockOp(c, waste("w1"), at); });
       }},
      {"stock review queue",
       [&] {
         // This list is driven by the same kind of write as the unsettled one, a newly queued
         // operation.
         check(stock.watchStockReviewQueue(),
               [&](Connection& c) { stock.queueStockOp(c, waste("w2"), at); });
       }},
  };
  for (const Case& k : cases) {
    // Every case fails inside the same shared helper, so the trace is what puts the case's name in
    // the message. It lasts for one iteration only.
    SCOPED_TRACE(k.name);
    k.run();
  }
}

}  // namespace
}  // namespace morvane
