#include "app/database/daos/transaction_dao.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/database/app_database.h"
#include "app/database/daos/sync_dao.h"

// The orders half of the sales store: held and open orders, their lines' rewrites, and the
// kitchen's tickets.

namespace morvane {

// --- Held and open orders -----------------------------------------------------------------------

Task<std::int64_t> TransactionDao::holdTransaction(std::string id) {
  return db_.run([this, id = std::move(id)](Connection& c) { return holdTransaction(c, id); });
}

std::int64_t TransactionDao::holdTransaction(Connection& c, const std::string& id) const {
  return c.update(db_.transactions(), TransactionsCompanion{.status = "held"}, kById, {id});
}

namespace {

// The held orders kept outside the chain (never pushed while held) of a device's local day that
// the held list names by their number (a tab or a table is named by its name).
std::vector<Transaction> localHeldOrdersOf(const AppDatabase& db, Connection& c,
                                           const std::string& deviceId, DateTime at) {
  const DateTime day = SyncDao::dayKey(at);
  std::vector<Transaction> held;
  for (Transaction& order :
       c.selectRows(db.transactions(),
                    "\"device_id\" = ? AND \"status\" = 'held' AND \"sync_status\" = 'local' AND "
                    "\"tab_name\" IS NULL",
                    {deviceId})) {
    if (SyncDao::dayKey(order.createdAt) == day) held.push_back(std::move(order));
  }
  return held;
}

}  // namespace

std::int64_t TransactionDao::heldOrderNumber(Connection& c, const std::string& deviceId,
                                             DateTime at) const {
  std::int64_t number = db_.syncDao().getNextSequence(c, deviceId, at);
  for (const Transaction& order : localHeldOrdersOf(db_, c, deviceId, at)) {
    number = std::max(number, order.seqNo + 1);
  }
  return number;
}

void TransactionDao::moveHeldOrderOff(Connection& c, const std::string& deviceId, DateTime at,
                                      std::int64_t seqNo) const {
  const std::vector<Transaction> held = localHeldOrdersOf(db_, c, deviceId, at);
  std::int64_t next = seqNo + 1;
  for (const Transaction& order : held) next = std::max(next, order.seqNo + 1);
  for (const Transaction& order : held) {
    if (order.seqNo != seqNo) continue;
    c.update(db_.transactions(), TransactionsCompanion{.seqNo = next++}, kById, {order.id});
  }
}

std::int64_t TransactionDao::reopenHeldTransaction(Connection& c, const std::string& id) const {
  return c.update(db_.transactions(), TransactionsCompanion{.status = "open"},
                  "\"id\" = ? AND \"status\" = 'held'", {id});
}

std::shared_ptr<WatchedQuery<TransactionDao::TransactionList>>
TransactionDao::watchHeldTransactions() {
  const AppDatabase* db = &db_;
  return db_.watch<TransactionList>([db](Connection& c) {
    return c.selectRows(db->transactions(), "\"status\" = 'held'", {},
                        "\"created_at\" DESC, rowid DESC");
  });
}

std::shared_ptr<WatchedQuery<TransactionDao::TransactionList>> TransactionDao::watchOpenTabs() {
  const AppDatabase* db = &db_;
  return db_.watch<TransactionList>([db](Connection& c) {
    return c.selectRows(db->transactions(),
                        "\"tab_name\" IS NOT NULL AND \"status\" IN ('open', 'held')", {},
                        "\"created_at\" DESC, rowid DESC");
  });
}

Task<void> TransactionDao::deleteTransaction(std::string id) {
  return db_.run([this, id = std::move(id)](Connection& c) { deleteTransaction(c, id); });
}

void TransactionDao::deleteLinesAndPayments(Connection& c, const std::string& id) const {
  c.transaction([&](Connection& t) {
    t.deleteWhere(db_.transactionPayments(), "\"transaction_id\" = ?", {id});
    t.deleteWhere(db_.transactionItems(), "\"transaction_id\" = ?", {id});
  });
}

void TransactionDao::deleteLines(Connection& c, const std::string& id) const {
  c.deleteWhere(db_.transactionItems(), "\"transaction_id\" = ?", {id});
}

void TransactionDao::deleteTransaction(Connection& c, const std::string& id) const {
  // All three or none: a failure part-way must not leave lines or payments without their order.
  c.transaction([&](Connection& t) {
    deleteLinesAndPayments(t, id);
    t.deleteWhere(db_.transactions(), kById, {id});
  });
}

Task<std::int64_t> TransactionDao::deleteTransactionItem(std::string itemId) {
  return db_.run(
      [this, id = std::move(itemId)](Connection& c) { return deleteTransactionItem(c, id); });
}

std::int64_t TransactionDao::deleteTransactionItem(Connection& c, const std::string& itemId) const {
  return c.deleteWhere(db_.transactionItems(), kById, {itemId});
}

Task<std::int64_t> TransactionDao::updateTransactionItemQuantity(std::string itemId,
                                                                 ItemQuantityChange change) {
  return db_.run([this, id = std::move(itemId), change](Connection& c) {
    return updateTransactionItemQuantity(c, id, change);
  });
}

std::int64_t TransactionDao::updateTransactionItemQuantity(Connection& c, const std::string& itemId,
                                                           const ItemQuantityChange& change) const {
  return c.update(db_.transactionItems(),
                  TransactionItemsCompanion{.quantity = change.quantity,
                                            .lineTotal = change.lineTotal,
                                            .tax = change.tax,
                                            .govtTax = change.govtTax,
                                            .serviceTax = change.serviceTax,
                                            .discount = change.discount},
                  kById, {itemId});
}

// --- Kitchen orders -----------------------------------------------------------------------------

Task<void> TransactionDao::insertKitchenOrder(KitchenOrdersCompanion row) {
  return db_.run([this, row = std::move(row)](Connection& c) { insertKitchenOrder(c, row); });
}

void TransactionDao::insertKitchenOrder(Connection& c, const KitchenOrdersCompanion& row) const {
  c.insert(db_.kitchenOrders(), row);
}

Task<TransactionDao::KitchenOrderList> TransactionDao::getKitchenOrdersForTransaction(
    std::string transactionId) {
  return db_.run([this, id = std::move(transactionId)](Connection& c) {
    return getKitchenOrdersForTransaction(c, id);
  });
}

TransactionDao::KitchenOrderList TransactionDao::getKitchenOrdersForTransaction(
    Connection& c, const std::string& transactionId) const {
  return c.selectRows(db_.kitchenOrders(), "\"transaction_id\" = ?", {transactionId});
}

std::shared_ptr<WatchedQuery<TransactionDao::KitchenOrderList>>
TransactionDao::watchKitchenOrders() {
  const AppDatabase* db = &db_;
  return db_.watch<KitchenOrderList>([db](Connection& c) {
    return c.selectRows(db->kitchenOrders(), "\"status\" IN ('pending', 'accepted', 'fired')", {},
                        "\"created_at\", rowid");
  });
}

std::shared_ptr<WatchedQuery<TransactionDao::KitchenOrderList>>
TransactionDao::watchKitchenOrdersByStation(std::string station) {
  const AppDatabase* db = &db_;
  return db_.watch<KitchenOrderList>([db, station = std::move(station)](Connection& c) {
    return c.selectRows(db->kitchenOrders(),
                        "\"status\" IN ('pending', 'accepted', 'fired') AND \"station\" = ?",
                        {station}, "\"created_at\", rowid");
  });
}

Task<std::int64_t> TransactionDao::acceptKitchenOrder(std::string id) {
  return db_.run([this, id = std::move(id), now = now()](Connection& c) {
    return acceptKitchenOrder(c, id, now);
  });
}

std::int64_t TransactionDao::acceptKitchenOrder(Connection& c, const std::string& id,
                                                DateTime now) const {
  return c.update(db_.kitchenOrders(),
                  KitchenOrdersCompanion{.status = "accepted", .acceptedAt = now},
                  "\"id\" = ? AND \"status\" = 'pending'", {id});
}

Task<std::int64_t> TransactionDao::fireCourse(std::string id) {
  return db_.run([this, id = std::move(id)](Connection& c) { return fireCourse(c, id); });
}

std::int64_t TransactionDao::fireCourse(Connection& c, const std::string& id) const {
  return c.update(db_.kitchenOrders(), KitchenOrdersCompanion{.status = "fired"},
                  "\"id\" = ? AND \"status\" = 'accepted'", {id});
}

Task<std::int64_t> TransactionDao::completeKitchenOrder(std::string id) {
  return db_.run([this, id = std::move(id), now = now()](Connection& c) {
    return completeKitchenOrder(c, id, now);
  });
}

std::int64_t TransactionDao::completeKitchenOrder(Connection& c, const std::string& id,
                                                  DateTime now) const {
  return c.update(db_.kitchenOrders(),
                  KitchenOrdersCompanion{.status = "completed", .completedAt = now},
                  "\"id\" = ? AND \"status\" IN ('accepted', 'fired')", {id});
}

}  // namespace morvane
