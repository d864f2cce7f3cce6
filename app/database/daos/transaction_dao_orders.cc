#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/database/app_database.h"
#include "app/database/daos/sync_dao.h"
#include "database/tables/device_sequence.h"

// The orders half of the sales store: held and open orders, their lines' rewrites, and the
// kitchen's tickets.

namespace morvane {

// --- Held and open orders -----------------------------------------------------------------------

Task<std::int64_t> TransactionDao::holdTransaction(std::string id) {
  return db_.run([this, id = std::move(id)](Connection& c) { return holdTransaction(c, id); });
}

std::int64_t TransactionDao::holdTransaction(Connection& c, const std::string& id) const {
  const std::int64_t changed =
      c.update(db_.transactions(), TransactionsCompanion{.status = "held"}, kById, {id});
  numberHeldOrder(c, id, DateTime::fromTimePoint(db_.clock().now()));
  return changed;
}

namespace {

// The highest number that the orders still listed and the day's orders show, and that is kept as
// the day's last (0 for none), as read for one day: what the next number follows.
struct DayNumbers {
  std::int64_t highest = 0;
};

std::string dayNumbersKey(DateTime day) {
  return "held_numbers " + std::to_string(day.microsecondsSinceEpoch());
}

constexpr std::initializer_list<const char*> kNumberTables = {"transactions", "device_sequence"};

}  // namespace

std::int64_t TransactionDao::nextHeldNumber(Connection& c, DateTime at) const {
  // Method: a number is never given twice while its order is listed, nor twice in a day. Three
  // maxima, each read through an index so that the cost stays flat however many sales are stored:
  // the orders still listed (by status; they keep their numbers across days), the orders made on
  // the day (by creation time; they keep theirs in their rows, paid, voided or moved), and the
  // day's last number kept beside the chain, which outlives an order deleted (a recall discarded).
  // The day's orders are read in full, so they are kept on the connection until another write to
  // the orders or the chain's row commits (a paid sale's own one says what it gave:
  // keepNumberGiven).
  const DateTime day = SyncDao::dayKey(at);
  const auto kept = c.memo<DayNumbers>(dayNumbersKey(day), kNumberTables, [day](Connection& c) {
    // A day lasts 23 to 25 hours: a day and a half on is always inside the next one.
    const DateTime nextDay =
        SyncDao::dayKey(day.plusMicroseconds(std::int64_t{36} * 3600 * 1000000));
    DayNumbers numbers;
    const auto atLeast = [&numbers](const std::optional<SqlRow>& row) {
      if (row) {
        numbers.highest =
            std::max(numbers.highest,
                     SyncDao::storedChainCount(row->at(0), "last order number").value_or(0));
      }
    };
    atLeast(c.selectFirst(
        "SELECT MAX(\"held_number\") FROM \"transactions\" WHERE \"status\" IN ('held', "
        "'recalled', 'open')"));
    atLeast(c.selectFirst(
        "SELECT MAX(\"held_number\") FROM \"transactions\" WHERE \"created_at\" >= ? AND "
        "\"created_at\" < ?",
        {day, nextDay}));
    atLeast(c.selectFirst(
        "SELECT MAX(\"last_held_number\") FROM \"device_sequence\" WHERE \"date\" = ?", {day}));
    return numbers;
  });
  return SyncDao::followingChainCount(kept->highest, "order number");
}

void TransactionDao::keepNumberGiven(Connection& c, DateTime at, std::int64_t number) const {
  c.keepAfterCommit(dayNumbersKey(SyncDao::dayKey(at)), kNumberTables, DayNumbers{number});
}

std::optional<std::int64_t> TransactionDao::heldNumberOf(Connection& c,
                                                         const std::string& id) const {
  const auto row =
      c.selectFirst("SELECT \"held_number\" FROM \"transactions\" WHERE \"id\" = ?", {id});
  if (!row || row->at(0).isNull()) return std::nullopt;
  return row->at(0).integer();
}

std::int64_t TransactionDao::takeHeldNumber(Connection& c, const std::string& deviceId,
                                            DateTime at) const {
  const std::int64_t number = nextHeldNumber(c, at);
  // Kept under this terminal's own device: a received order names the terminal that sent it.
  const auto registration = db_.syncDao().getDeviceRegistration(c);
  c.upsert(db_.deviceSequence(),
           DeviceSequenceCompanion{.deviceId = registration ? registration->deviceId : deviceId,
                                   .date = SyncDao::dayKey(at),
                                   .lastHeldNumber = number});
  return number;
}

void TransactionDao::numberHeldOrder(Connection& c, const std::string& id, DateTime at) const {
  const auto order = getTransaction(c, id);
  // An order with a tab name is listed under it and needs no number.
  if (!order || order->heldNumber || order->tabName) return;
  c.update(db_.transactions(),
           TransactionsCompanion{.heldNumber = takeHeldNumber(c, order->deviceId, at)}, kById,
           {id});
}

void TransactionDao::numberSale(Connection& c, const std::string& id, DateTime at) const {
  const auto order = getTransaction(c, id);
  if (!order || order->heldNumber) return;
  c.update(db_.transactions(),
           TransactionsCompanion{.heldNumber = takeHeldNumber(c, order->deviceId, at)}, kById,
           {id});
}

void TransactionDao::keepHeldNumber(Connection& c, const std::string& from,
                                    const std::string& to) const {
  const auto order = getTransaction(c, from);
  if (!order || !order->heldNumber) return;
  c.update(db_.transactions(), TransactionsCompanion{.heldNumber = *order->heldNumber}, kById,
           {to});
}

std::int64_t TransactionDao::reopenHeldTransaction(Connection& c, const std::string& id) const {
  return c.update(db_.transactions(), TransactionsCompanion{.status = "open"},
                  "\"id\" = ? AND \"status\" = 'held'", {id});
}

std::int64_t TransactionDao::markRecalled(Connection& c, const std::string& id) const {
  return c.update(db_.transactions(), TransactionsCompanion{.status = "recalled"},
                  "\"id\" = ? AND \"status\" = 'held' AND \"sync_status\" = 'local'", {id});
}

bool TransactionDao::dropRecalled(Connection& c, const std::string& id) const {
  const bool recalled =
      c.selectFirst("SELECT 1 FROM \"transactions\" WHERE \"id\" = ? AND \"status\" = 'recalled'",
                    {id})
          .has_value();
  if (recalled) deleteTransaction(c, id);
  return recalled;
}

Task<bool> TransactionDao::dropRecalled(std::string id) {
  return db_.transaction([this, id = std::move(id)](Connection& c) { return dropRecalled(c, id); });
}

std::int64_t TransactionDao::returnRecalledOrders(Connection& c) {
  return c.execute(
      "UPDATE \"transactions\" SET \"status\" = 'held' WHERE \"status\" = 'recalled'");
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
