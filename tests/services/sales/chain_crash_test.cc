// A write interrupted at any of its statements leaves the database exactly as it was: no sale,
// line, payment, ticket, table mark or stock movement of the call, no advanced counter, and no
// change without its outbox row (products, stock documents, waste) nor an order line without its
// totals. Each interruption point is a trigger that fails the Nth kind of write the call makes. A
// copy of the files taken right after, as a crash would leave them, reads the same once reopened.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "app/database/daos/product_dao.h"
#include "app/database/daos/room_charge_dao.h"
#include "app/database/daos/stock_dao.h"
#include "app/providers/catalog/catalog_mgmt_provider.h"
#include "app/services/catalog/catalog_pending_ops.h"
#include "app/services/hospitality/room_charge_review.h"
#include "app/services/sales/sale_void.h"
#include "app/services/sales/transaction_chain.h"
#include "app/services/stock/stock_module.h"
#include "tests/services/sales/chain_test_support.h"

namespace morvane {
namespace {

using ::testing::HasSubstr;
using testing::line;

TaxConfig tax() { return TaxConfig{tax_class::kTaxExcluded, 10, 0}; }

class ChainCrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s.addFlourRecipe();
    s.exec(
        "INSERT INTO \"assets\" (\"id\", \"business_id\", \"name\", \"asset_type\") "
        "VALUES ('t1', 'b1', 'One', 'table'), ('t2', 'b1', 'Two', 'table')");
    refused = runUntilDone(chain.createAndSaveTransaction(sale()));
    // A sale paid in cash, of a shift that closes before the one a void of it is made in.
    NewSale inCash = sale();
    inCash.payment = {"cash", 275, 0, {}};
    paidInCash = runUntilDone(chain.createAndSaveTransaction(inCash));
    // The server refused it: a correction pays it again, below what was paid.
    s.exec("UPDATE \"transactions\" SET \"sync_status\" = 'failed' WHERE \"id\" = ?", {refused});
    // A room charge for it, cancelled after it went out: the sale was paid at the till instead.
    s.exec(
        "INSERT INTO \"pending_room_charges\" (\"id\", \"reservation_id\", \"items\", "
        "\"total_amount\", \"transaction_id\", \"created_at\", \"sync_status\", \"sent_at\", "
        "\"cancelled_at\", \"paid_for\") VALUES ('late-1', 'r1', '[]', 275, 'late-1', 0, "
        "'cancelled', 0, 0, ?)",
        {"order " + refused});
    // Another charge for it, cancelled here and then booked by the server: the guest paid twice,
    // and this terminal's review of it waits for a manager.
    s.exec(
        "INSERT INTO \"pending_room_charges\" (\"id\", \"reservation_id\", \"items\", "
        "\"total_amount\", \"transaction_id\", \"created_at\", \"sync_status\", \"sent_at\", "
        "\"cancelled_at\", \"paid_for\") VALUES ('late-2', 'r1', '[]', 100, 'late-2', 0, "
        "'synced', 0, 0, ?)",
        {"order " + refused});
    s.exec(
        "INSERT INTO \"room_charge_reviews\" (\"id\", \"charge_id\", \"transaction_id\", "
        "\"kind\", \"amount\", \"raised_at\") VALUES ('rv-1', 'late-2', ?, 'booked_late', 100, "
        "0)",
        {refused});
    order = runUntilDone(chain.createOpenTransaction(openOrder("t1", 2)));
    // A wallet payment kept with an order that then came to less than it.
    NewOpenOrder walkIn = openOrder("t2");
    walkIn.tableId.reset();
    overpaid = runUntilDone(chain.holdPaidOrder(walkIn, {{"mmqr", 400, std::nullopt}}));
    s.exec(
        "INSERT INTO \"products\" (\"id\", \"business_id\", \"name\", \"price\", "
        "\"data_version\") VALUES ('p9', 'b1', 'Tea', 3, 4)");
    runUntilDone(s.db.stockDao().upsertPurchaseOrder(nlohmann::ordered_json{
        {"id", "po-1"},
        {"status", "sent"},
        {"items", nlohmann::ordered_json::array(
                      {{{"id", "L1"}, {"product", {{"id", "p9"}}}, {"quantity_ordered", 10}}})},
        {"data_version", 7}}));
    // A held order outside the chain whose lines a recall took back into the cart.
    s.exec(
        "INSERT INTO \"transactions\" (\"id\", \"business_id\", \"user_id\", \"device_id\", "
        "\"status\", \"sync_status\", \"grand_total\", \"created_at\", \"seq_no\", \"checksum\", "
        "\"held_number\") "
        "VALUES ('recalled', 'b1', 'u1', 'd-1', 'recalled', 'local', 275, 0, 9, 'c0ffee', 3)");
    s.exec(
        "INSERT INTO \"transaction_items\" (\"id\", \"transaction_id\", \"product_id\", "
        "\"product_name\", \"quantity\", \"unit_price\", \"line_total\") VALUES "
        "('r1', 'recalled', 'p1', 'p1', 2, 100, 200), ('r2', 'recalled', 'p2', 'p2', 1, 50, 50)");
  }

  NewSale sale() {
    NewSale sale;
    sale.businessId = "b1";
    sale.userId = "u1";
    sale.deviceId = "d-1";
    sale.items = {line("p1", 100, 2), line("p2", 50, 1)};
    sale.taxConfig = tax();
    nlohmann::ordered_json cash = nlohmann::ordered_json::object();
    cash["method"] = "cash";
    cash["amount"] = 100;
    nlohmann::ordered_json card = nlohmann::ordered_json::object();
    card["method"] = "card";
    card["amount"] = 175;
    sale.payment.splitPayments = std::vector<SplitPayment>{cash, card};
    return sale;
  }
  NewOpenOrder openOrder(std::string table, int firstQuantity = 1) {
    NewOpenOrder order;
    order.businessId = "b1";
    order.userId = "u1";
    order.deviceId = "d-1";
    order.tableId = std::move(table);
    order.items = {line("p1", 100, firstQuantity), line("p2", 50, 1)};
    order.taxConfig = tax();
    return order;
  }

  std::string lineOf(const std::string& product) {
    return s.text(
        "SELECT \"id\" FROM \"transaction_items\" WHERE \"transaction_id\" = ? AND "
        "\"product_id\" = ? ORDER BY rowid LIMIT 1",
        {order, product});
  }

  testing::ChainDatabase s;
  TransactionChain chain{s.db};
  CatalogMgmtNotifier catalog{s.db};
  // Shares the database without owning it.
  StockModule stock{std::shared_ptr<AppDatabase>(std::shared_ptr<void>(), &s.db), ApiClient()};
  std::string order;
  std::string refused;
  std::string overpaid;
  std::string paidInCash;
};

template <typename T>
Task<void> ignoreResult(Task<T> task) {
  co_await std::move(task);
}

CatalogMgmtNotifier::NewProduct newProduct() {
  CatalogMgmtNotifier::NewProduct p;
  p.businessId = "b1";
  p.name = "Oolong";
  p.barcode = "480";
  p.price = 3.5;
  return p;
}

nlohmann::ordered_json teaRename() { return {{"name", "Green tea"}, {"price", 4.0}}; }

TEST_F(ChainCrashTest, InterruptedWriteLeavesEverythingAsItWas) {
  const std::function<Task<void>()> save = [&] {
    return ignoreResult(chain.createAndSaveTransaction(sale()));
  };
  const std::function<Task<void>()> open = [&] {
    return ignoreResult(chain.createOpenTransaction(openOrder("t2")));
  };
  const std::function<Task<void>()> append = [&] {
    return chain.appendItemsAndFire({line("p1", 100, 1), line("p2", 50, 1)}, tax(), order);
  };
  const std::function<Task<void>()> complete = [&] {
    return chain.completeOpenTransaction(OrderCompletion{
        order, tax(), {"percentage", 5, "regular", {}, {}, 0}, {"cash", 300, 0, {}}});
  };
  // Money taken outside the till for an order whose sale was not stored: kept with the order.
  const std::function<Task<void>()> keepWithNewOrder = [&] {
    return ignoreResult(chain.holdPaidOrder(
        openOrder("t2"), {{"cash", 100, std::nullopt}, {"mmqr", 175, std::nullopt}}));
  };
  // The cart of a recalled order paid, or kept with money taken: the recalled order goes with it.
  const std::function<Task<void>()> saveRecalled = [&] {
    NewSale paid = sale();
    paid.recalledOrderId = "recalled";
    return ignoreResult(chain.createAndSaveTransaction(paid));
  };
  const std::function<Task<void>()> keepRecalled = [&] {
    NewOpenOrder kept = openOrder("t2");
    kept.recalledOrderId = "recalled";
    return ignoreResult(chain.holdPaidOrder(kept, {{"mmqr", 275, std::nullopt}}));
  };
  const std::function<Task<void>()> keepWithStoredOrder = [&] {
    return chain.addTakenPayments(order, {{"charge_to_room", 100, std::string("charge-1")}});
  };
  const std::function<Task<void>()> completeOverpaid = [&] {
    return chain.completeOpenTransaction(OrderCompletion{overpaid, tax(), {}, {"cash", 0, 0, {}}});
  };
  const std::function<Task<void>()> correctBelowPaid = [&] {
    return chain.completeFailedTransaction(OrderCompletion{refused, tax(), {}, {"cash", 0, 0, {}}},
                                           {line("p1", 100, 1)});
  };
  // The server books the cancelled charge late: it is confirmed, and the sale it paid for comes
  // before a manager as paid twice.
  const std::function<Task<void>()> bookedLate = [&] {
    const PendingRoomCharge cancelled = *runUntilDone(s.db.roomChargeDao().getCharge("late-1"));
    return ignoreResult(s.db.roomChargeDao().markSynced(cancelled, "charge-9"));
  };
  // A manager records the charge handed back from the drawer: the sale is voided with its reason
  // and its lines are sold again as paid by the charge, the answer stored with the review.
  const std::function<Task<void>()> handBack = [&] {
    return ignoreResult(settleRoomChargeReview(s.db, refused, ReviewAnswer::giveBack, "mgr-1",
                                               DateTime::fromMicrosecondsSinceEpoch(0)));
  };
  // The same for a sale of a shift closed before this one opened: the sale stays as that shift
  // counted it, and the money handed back is a refund of this shift, paid by the charge.
  // The open shift opened the second after the sale (a sale's time is kept to the second).
  const std::function<Task<void>()> handBackLater = [&] {
    const DateTime opened = DateTime::fromTimePoint(s.db.clock().now()).plusMicroseconds(1000000);
    return ignoreResult(
        settleRoomChargeReview(s.db, refused, ReviewAnswer::giveBack, "mgr-1", opened));
  };
  // A void of a sale of a closed shift: a refund of the open one, the sale left as it was.
  const std::function<Task<void>()> voidLater = [&] {
    const DateTime opened = DateTime::fromTimePoint(s.db.clock().now()).plusMicroseconds(1000000);
    return ignoreResult(voidSale(s.db, paidInCash, "Wrong item", opened));
  };
  const std::function<Task<void>()> removeUnit = [&] {
    return ignoreResult(chain.removeLine(order, lineOf("p1"), false, tax()));
  };
  const std::function<Task<void>()> raiseUnit = [&] {
    return ignoreResult(chain.addOneToLine(order, lineOf("p1"), tax()));
  };
  const std::function<Task<void>()> removeWhole = [&] {
    return ignoreResult(chain.removeLine(order, lineOf("p2"), true, tax()));
  };
  const std::function<Task<void>()> createProduct = [&] {
    return ignoreResult(catalog.createProduct(newProduct()));
  };
  const std::function<Task<void>()> updateProduct = [&] {
    const Product tea = *runUntilDone(s.db.productDao().getProduct("p9"));
    return ignoreResult(catalog.saveProduct(teaRename(), tea));
  };
  const std::function<Task<void>()> receive = [&] {
    return ignoreResult(stock.receiveIntoPurchaseOrder("p9", "po-1", 2, "u1"));
  };
  const std::function<Task<void>()> waste = [&] {
    return stock.recordProductWaste(std::nullopt, "dropped", "p9", "damaged", "u1", 1);
  };
  struct Point {
    const char* call;
    const std::function<Task<void>()>* run;
    const char* when;  // trigger timing and event
  } points[] = {
      {"sale", &save, "BEFORE INSERT ON \"transactions\""},
      {"sale", &save, "BEFORE INSERT ON \"transaction_items\""},
      {"sale", &save, "BEFORE INSERT ON \"transaction_items\" WHEN NEW.product_id = 'p2'"},
      {"sale", &save, "BEFORE INSERT ON \"transaction_payments\""},
      {"sale", &save, "BEFORE INSERT ON \"transaction_payments\" WHEN NEW.payment_method = 'card'"},
      {"sale", &save, "BEFORE UPDATE ON \"device_sequence\""},
      {"sale", &save, "BEFORE INSERT ON \"stock_deltas\""},
      {"open", &open, "BEFORE INSERT ON \"transactions\""},
      {"open", &open, "BEFORE INSERT ON \"transaction_items\" WHEN NEW.product_id = 'p2'"},
      {"open", &open, "BEFORE UPDATE OF \"grand_total\" ON \"transactions\""},
      {"open", &open, "BEFORE UPDATE OF \"membership_priced\" ON \"transactions\""},
      {"open", &open, "BEFORE INSERT ON \"kitchen_orders\""},
      {"open", &open, "BEFORE UPDATE ON \"assets\""},
      {"open", &open, "BEFORE UPDATE ON \"device_sequence\""},
      {"append", &append, "BEFORE INSERT ON \"transaction_items\" WHEN NEW.product_id = 'p2'"},
      {"append", &append, "BEFORE UPDATE OF \"grand_total\" ON \"transactions\""},
      {"append", &append, "BEFORE INSERT ON \"kitchen_orders\""},
      {"complete", &complete, "BEFORE UPDATE OF \"discount_type\" ON \"transactions\""},
      {"complete", &complete, "BEFORE UPDATE OF \"grand_total\" ON \"transactions\""},
      {"complete", &complete, "BEFORE INSERT ON \"transaction_payments\""},
      {"complete", &complete, "BEFORE UPDATE OF \"status\" ON \"transactions\""},
      {"complete", &complete, "BEFORE INSERT ON \"stock_deltas\""},
      {"kept order", &keepWithNewOrder, "BEFORE INSERT ON \"transactions\""},
      {"kept order", &keepWithNewOrder,
       "BEFORE INSERT ON \"transaction_items\" WHEN NEW.product_id = 'p2'"},
      {"kept order", &keepWithNewOrder, "BEFORE UPDATE OF \"grand_total\" ON \"transactions\""},
      {"kept order", &keepWithNewOrder, "BEFORE INSERT ON \"transaction_payments\""},
      {"kept order", &keepWithNewOrder,
       "BEFORE INSERT ON \"transaction_payments\" WHEN NEW.payment_method = 'mmqr'"},
      {"kept order", &keepWithNewOrder, "BEFORE UPDATE ON \"assets\""},
      {"kept order", &keepWithNewOrder, "BEFORE UPDATE ON \"device_sequence\""},
      {"kept order", &keepWithNewOrder, "BEFORE UPDATE OF \"held_number\" ON \"transactions\""},
      {"kept payment", &keepWithStoredOrder, "BEFORE INSERT ON \"transaction_payments\""},
      {"recalled order paid", &saveRecalled, "BEFORE DELETE ON \"transaction_items\""},
      {"recalled order paid", &saveRecalled,
       "BEFORE DELETE ON \"transactions\" WHEN OLD.id = 'recalled'"},
      {"recalled order paid", &saveRecalled, "BEFORE INSERT ON \"stock_deltas\""},
      {"recalled order paid", &saveRecalled, "BEFORE UPDATE ON \"device_sequence\""},
      {"recalled order kept", &keepRecalled, "BEFORE DELETE ON \"transactions\""},
      {"recalled order kept", &keepRecalled, "BEFORE INSERT ON \"transaction_payments\""},
      {"correction", &correctBelowPaid, "BEFORE INSERT ON \"transaction_items\""},
      {"correction", &correctBelowPaid, "BEFORE UPDATE OF \"grand_total\" ON \"transactions\""},
      {"correction", &correctBelowPaid, "BEFORE INSERT ON \"transaction_payments\""},
      {"given back", &completeOverpaid, "BEFORE INSERT ON \"transaction_payments\""},
      {"given back", &completeOverpaid, "BEFORE UPDATE OF \"status\" ON \"transactions\""},
      {"correction", &correctBelowPaid, "BEFORE UPDATE OF \"sync_status\" ON \"transactions\""},
      {"late charge", &bookedLate, "BEFORE UPDATE OF \"sync_status\" ON \"pending_room_charges\""},
      {"late charge", &bookedLate, "BEFORE INSERT ON \"room_charge_reviews\""},
      {"hand-back", &handBack, "BEFORE INSERT ON \"transactions\""},
      {"hand-back", &handBack,
       "BEFORE INSERT ON \"transaction_payments\" WHEN NEW.payment_method = 'charge_to_room'"},
      {"hand-back", &handBack, "BEFORE UPDATE OF \"status\" ON \"transactions\""},
      {"hand-back", &handBack, "BEFORE UPDATE OF \"paid_for\" ON \"pending_room_charges\""},
      {"hand-back", &handBack, "BEFORE INSERT ON \"room_charge_settlements\""},
      {"hand-back", &handBack, "BEFORE UPDATE OF \"settled_at\" ON \"room_charge_reviews\""},
      {"earlier shift's hand-back", &handBackLater, "BEFORE INSERT ON \"transactions\""},
      {"earlier shift's hand-back", &handBackLater,
       "BEFORE INSERT ON \"transaction_payments\" WHEN NEW.payment_method = 'charge_to_room'"},
      {"earlier shift's hand-back", &handBackLater,
       "BEFORE INSERT ON \"transaction_payments\" WHEN NEW.payment_method = 'cash'"},
      {"earlier shift's hand-back", &handBackLater, "BEFORE UPDATE ON \"device_sequence\""},
      {"earlier shift's hand-back", &handBackLater,
       "BEFORE UPDATE OF \"paid_for\" ON \"pending_room_charges\""},
      {"earlier shift's hand-back", &handBackLater, "BEFORE INSERT ON \"room_charge_settlements\""},
      {"earlier shift's hand-back", &handBackLater,
       "BEFORE UPDATE OF \"settled_at\" ON \"room_charge_reviews\""},
      {"closed shift's void", &voidLater, "BEFORE INSERT ON \"transactions\""},
      {"closed shift's void", &voidLater, "BEFORE INSERT ON \"transaction_payments\""},
      {"closed shift's void", &voidLater, "BEFORE UPDATE ON \"device_sequence\""},
      {"line edit", &removeUnit, "BEFORE UPDATE ON \"transaction_items\""},
      {"line edit", &removeUnit, "BEFORE UPDATE OF \"grand_total\" ON \"transactions\""},
      {"line raise", &raiseUnit, "BEFORE UPDATE ON \"transaction_items\""},
      {"line raise", &raiseUnit, "BEFORE UPDATE OF \"grand_total\" ON \"transactions\""},
      {"line raise", &raiseUnit, "BEFORE INSERT ON \"kitchen_orders\""},
      {"line removal", &removeWhole, "BEFORE DELETE ON \"transaction_items\""},
      {"line removal", &removeWhole, "BEFORE UPDATE OF \"grand_total\" ON \"transactions\""},
      {"product create", &createProduct, "BEFORE INSERT ON \"products\""},
      {"product create", &createProduct, "BEFORE INSERT ON \"pending_catalog_ops\""},
      {"product update", &updateProduct, "AFTER UPDATE ON \"products\""},
      {"product update", &updateProduct, "BEFORE INSERT ON \"pending_catalog_ops\""},
      {"stock receipt", &receive, "BEFORE UPDATE ON \"purchase_orders\""},
      {"stock receipt", &receive, "BEFORE INSERT ON \"pending_stock_ops\""},
      {"waste", &waste, "BEFORE INSERT ON \"pending_stock_ops\""},
  };
  for (const Point& point : points) {
    SCOPED_TRACE(std::string(point.call) + " at " + point.when);
    s.exec(std::string("CREATE TRIGGER \"crash\" ") + point.when +
           " BEGIN SELECT RAISE(ABORT, 'interrupted'); END");
    const std::string before = s.dump();
    try {
      runUntilDone((*point.run)());
      ADD_FAILURE() << "the interruption point was not reached";
    } catch (const std::exception& error) {
      EXPECT_THAT(error.what(), HasSubstr("interrupted"));
    }
    EXPECT_EQ(s.dump(), before);
    // What a crash right now leaves: the file with its log of committed (and perhaps unfinished)
    // writes beside it, which the next start replays.
    testing::TempDir crashed;
    testing::copyDatabase(s.dir.file(AppDatabase::kFileName), crashed.file(AppDatabase::kFileName));
    ASSERT_GT(std::filesystem::file_size(crashed.file(AppDatabase::kFileName) + "-wal"), 0u);
    AppDatabase reopened(std::make_shared<FixedDocumentsDir>(crashed.path()));
    // The start after a crash lists the recalled order as held again (no cart holds it now).
    const auto relisted = [](std::string dump) {
      const std::string recalled = "|sale|recalled|";
      for (auto at = dump.find(recalled); at != std::string::npos; at = dump.find(recalled)) {
        dump.replace(at, recalled.size(), "|sale|held|");
      }
      return dump;
    };
    EXPECT_EQ(relisted(testing::dumpTables(reopened)), relisted(before));
    s.exec("DROP TRIGGER \"crash\"");
  }

  // Uninterrupted, every call goes through and the numbers continue where they were.
  for (const auto* run : {&save, &open, &append, &complete}) runUntilDone((*run)());
  // Paid, the recalled order gives way to the sale in the same transaction.
  runUntilDone(saveRecalled());
  EXPECT_EQ(s.count("transactions", "\"id\" = 'recalled'"), 0);
  EXPECT_EQ(s.count("transaction_items", "\"transaction_id\" = 'recalled'"), 0);
  EXPECT_EQ(s.text("SELECT group_concat(\"seq_no\") FROM (SELECT \"seq_no\" FROM "
                   "\"transactions\" ORDER BY \"seq_no\")"),
            "1,2,3,4,5,6,7");             // the order keeping a wallet payment holds the fourth
  EXPECT_EQ(s.count("stock_deltas"), 5);  // flour for four paid sales and the completed order
  // The void of the closed shift's sale: a refund takes the next number; the sale stands.
  runUntilDone(voidLater());
  EXPECT_EQ(s.count("transactions", "\"id\" = '" + paidInCash + "' AND \"status\" = 'completed'"),
            1);
  EXPECT_EQ(s.count("transactions", "\"txn_type\" = 'refund' AND \"seq_no\" = 8"), 1);
  EXPECT_EQ(s.count("stock_deltas"), 5) << "the goods left with the sale, which stands";
}

// Uninterrupted, each change lands with its outbox row, and that row is what the next sync sends:
// the stored values, not the ones the caller held.
TEST_F(ChainCrashTest, EachChangeQueuesWhatWasStored) {
  const std::string id = runUntilDone(catalog.createProduct(newProduct()));
  const Product tea = *runUntilDone(s.db.productDao().getProduct("p9"));
  runUntilDone(catalog.saveProduct(teaRename(), tea));
  const auto catalogOps = runUntilDone(CatalogPendingOps(s.db).unsettledOps());
  ASSERT_EQ(catalogOps.size(), 2u);
  for (const PendingCatalogOp& op : catalogOps) {
    // A create is keyed by the product's local id until the server gives it one.
    const std::string key = op.entityId.value_or(op.clientUuid);
    const Product stored = *runUntilDone(s.db.productDao().getProduct(key));
    SCOPED_TRACE(op.op + " of " + stored.id);
    const auto sent = nlohmann::ordered_json::parse(op.payload);
    EXPECT_EQ(sent.at("name"), stored.name);
    EXPECT_EQ(sent.at("price"), stored.price);
  }
  EXPECT_EQ(catalogOps[0].clientUuid, id);
  EXPECT_EQ(catalogOps[0].op, "create");
  EXPECT_EQ(catalogOps[1].op, "update");
  EXPECT_EQ(catalogOps[1].baseDataVersion, 4);

  EXPECT_TRUE(runUntilDone(stock.receiveIntoPurchaseOrder("p9", "po-1", 2, "u1")));
  runUntilDone(stock.recordProductWaste(std::nullopt, "dropped", "p9", "damaged", "u1", 1));
  const auto stockOps = runUntilDone(StockPendingOps(s.db).unsettledOps());
  ASSERT_EQ(stockOps.size(), 2u);
  const auto receipt = StockPendingOps::stockOpWire(stockOps[0]);
  EXPECT_EQ(receipt.at("document_id"), "po-1");
  EXPECT_EQ(receipt.at("base_data_version"), 7);
  EXPECT_EQ(receipt.at("payload").at("quantity_received"), 2);
  EXPECT_THAT(s.text("SELECT \"items_json\" FROM \"purchase_orders\" WHERE \"id\" = 'po-1'"),
              HasSubstr("\"quantity_received\":\"2.0\""));
  const auto wasted = StockPendingOps::stockOpWire(stockOps[1]);
  EXPECT_EQ(wasted.at("payload").at("product_id"), "p9");
  EXPECT_EQ(wasted.at("payload").at("quantity"), 1);

  // A line edit stores the totals it returns, and they are the sum of the lines left.
  const BillTotals totals = runUntilDone(chain.removeLine(order, lineOf("p2"), true, tax()));
  EXPECT_DOUBLE_EQ(
      s.number("SELECT \"grand_total\" FROM \"transactions\" WHERE \"id\" = ?", {order}),
      totals.grandTotal);
  EXPECT_DOUBLE_EQ(s.number("SELECT SUM(\"line_total\") FROM \"transaction_items\" WHERE "
                            "\"transaction_id\" = ?",
                            {order}),
                   totals.subtotal);
}

}  // namespace
}  // namespace morvane
