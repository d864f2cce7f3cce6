/*
 * Reads a stored order whole and works out from that reading what its bill comes to and what money
 * it already holds. readStoredOrder does the reading on a database connection; the one-time load,
 * the watched query and the list of kept orders all go through it. BoundOrderNotifier follows the
 * order the cart is bound to, publishes each changed reading and, while the cart shows stored
 * lines, rebuilds them from it. Cart changes and readings can cross, so the bound id is compared
 * again before a late result is used.
 */
#include "app/providers/sales/stored_order.h"

#include <utility>

#include "app/core/error_text.h"
#include "app/core/log.h"
#include "app/database/app_database.h"
#include "app/database/daos/local_membership_source.h"
#include "app/database/daos/transaction_dao.h"
#include "app/models/payment_state.h"
#include "app/providers/platform/database_provider.h"
#include "app/providers/sales/cart_provider.h"
#include "app/providers/sales/sale_orders.h"
#include "app/utils/formatters.h"

namespace morvane {

// Counts units, not lines: lines of 2 and 3 give 5.
int StoredOrder::itemCount() const {
  int units = 0;
  for (const TransactionItem& item : items) units += static_cast<int>(item.quantity);
  return units;
}

// An unknown id gives a result without an order and with nothing else read, so callers test
// `order` first.
StoredOrder readStoredOrder(AppDatabase& db, Connection& c, const std::string& id) {
  StoredOrder stored;
  const TransactionDao& sales = db.transactionDao();
  stored.order = sales.getTransaction(c, id);
  if (!stored.order) return stored;
  stored.items = sales.getItemsForTransaction(c, id);
  for (TransactionPayment& row : sales.getPaymentsForTransaction(c, id)) {
    StoredPayment payment{.row = std::move(row)};
    const TransactionPayment& p = payment.row;
    // Only a charge made on this terminal is looked up by its reference. One taken on another
    // terminal keeps the standing StoredPayment starts with and gets no room name.
    if (p.paymentMethod == "charge_to_room" && p.reference &&
        p.gatewayStatus != kTakenOnOtherTerminal) {
      const std::optional<PendingRoomCharge> charge = db.roomChargeDao().getCharge(c, *p.reference);
      payment.standing = standingOf(charge);
      if (charge) payment.roomName = charge->roomName.value_or("---");
    }
    // The move comes last because `p` refers into `payment`.
    stored.payments.push_back(std::move(payment));
  }
  stored.sentToKitchen = !sales.getKitchenOrdersForTransaction(c, id).empty();
  stored.membershipPercent = LocalMembershipSource::lookup(c, db, stored.order->customerId).percent;
  return stored;
}

// Stored and added lines are priced as one bill, so the order's discount and voucher work on them
// together. Without a stored order the added lines are totalled with no discount, membership or
// voucher.
BillTotals boundOrderTotals(const StoredOrder& stored, const std::vector<CartItem>& added,
                            const TaxConfig& taxConfig) {
  std::vector<BillLine> lines;
  for (const TransactionItem& item : stored.items) {
    lines.push_back(BillLine::fromTransactionItem(item));
  }
  for (const CartItem& item : added) lines.push_back(BillLine::fromCartItem(item));
  if (!stored.order) {
    return BillTotals::of(std::nullopt, std::nullopt, lines, std::nullopt, taxConfig, 0);
  }
  const Transaction& order = *stored.order;
  return BillTotals::of(order.discountType, order.discountValue, lines, stored.membershipPercent,
                        taxConfig, order.voucherDiscount, order.stampDiscount);
}

Task<StoredOrder> loadStoredOrder(AppDatabase& db, std::string id) {
  // Called only for their effect: readStoredOrder asks for the same stores inside the job.
  db.transactionDao();
  db.roomChargeDao();
  auto job = db.run([&db, id](Connection& c) { return readStoredOrder(db, c, id); });
  co_return co_await std::move(job);
}

std::shared_ptr<WatchedQuery<StoredOrder>> watchStoredOrder(AppDatabase& db, std::string id) {
  // The stores are made here, on the main loop, before the worker uses them.
  db.transactionDao();
  db.roomChargeDao();
  // The query's reader holds a plain pointer, which does not keep the database alive: it has to
  // outlive the reads.
  AppDatabase* reader = &db;
  return db.watch<StoredOrder>(
      [reader, id = std::move(id)](Connection& c) { return readStoredOrder(*reader, c, id); });
}

std::string KeptMoney::text() const {
  std::string joined;
  for (const std::string& phrase : phrases) joined += (joined.empty() ? "" : " · ") + phrase;
  return joined;
}

// Splits the money into sure and unconfirmed. Cash of 50 with 20 change beside an unconfirmed room
// charge of 30 gives 30 sure and 30 unconfirmed.
KeptMoney keptMoneyOf(const StoredOrder& stored) {
  KeptMoney kept;
  // A refused sale's payments were taken with its sale: it keeps nothing beside a sale.
  if (!stored.order || isRefusedSale(*stored.order)) return kept;
  for (const StoredPayment& payment : stored.payments) {
    const TransactionPayment& p = payment.row;
    const double net = p.amount - p.changeAmount;
    // Tested before the method, so a room charge from another terminal counts as sure whatever its
    // standing here.
    if (p.gatewayStatus == kTakenOnOtherTerminal) {
      kept.sure += net;
      // A room charge is on a guest's folio, not money in the sending terminal's drawer.
      kept.phrases.push_back(p.paymentMethod == "charge_to_room"
                                 ? "Room charge " + Formatters::currency(net) +
                                       " posted by the sending terminal"
                                 : "Paid " + Formatters::currency(net) + " on the sending terminal");
      continue;
    }
    if (p.paymentMethod == "charge_to_room") {
      switch (payment.standing) {
        // A charge that does not stand adds neither money nor a phrase.
        case ChargeStanding::none:
          break;
        case ChargeStanding::unconfirmed:
          kept.unconfirmed += p.amount;
          kept.phrases.push_back("Room charge " + Formatters::currency(p.amount) +
                                 ", not confirmed");
          break;
        case ChargeStanding::posted:
          kept.sure += p.amount;
          kept.phrases.push_back("Room charge " + Formatters::currency(p.amount));
          break;
      }
      continue;
    }
    kept.sure += net;
    const PaymentMethodInfo* info = paymentMethodInfo(p.paymentMethod);
    kept.phrases.push_back("Paid " + Formatters::currency(net) + " by " +
                           (info ? std::string(info->label) : p.paymentMethod));
  }
  return kept;
}

BoundOrderNotifier::BoundOrderNotifier(std::shared_ptr<AppDatabase> db,
                                       std::shared_ptr<CartNotifier> cart)
    : StateNotifier(std::nullopt), db_(std::move(db)), cart_(std::move(cart)) {
  // follow() is also called directly, so a cart bound before this notifier existed is picked up
  // without waiting for a change.
  cartSubscription_ = cart_->listen([this](const CartState&) { follow(); });
  follow();
}

// A refreshCart still waiting shares this flag and reads it before touching the notifier.
BoundOrderNotifier::~BoundOrderNotifier() { *alive_ = false; }

// Runs on every cart change, including those refreshCart makes, and goes on only when the bound id
// differs. The old order's state is emptied before the new query starts, so it is never shown for
// the new one.
void BoundOrderNotifier::follow() {
  const std::optional<std::string> bound = cart_->state().heldTxnId;
  if (bound == id_) return;
  id_ = bound;
  querySubscription_.cancel();
  query_.reset();
  setState(std::nullopt);
  if (!bound) return;
  query_ = watchStoredOrder(*db_, *bound);
  const std::string id = *bound;
  querySubscription_ =
      query_->listen([this, id](const AsyncValue<StoredOrder>&) { delivered(id); }, true);
}

void BoundOrderNotifier::delivered(const std::string& id) {
  if (id_ != id || !query_) return;
  const AsyncValue<StoredOrder>& reading = query_->state();
  // While a reading has no value, the last published order stays.
  if (!reading.value) return;
  // An equal reading stops here, so the cart's lines are not rebuilt for nothing.
  if (state() && *state() == *reading.value) return;
  setState(*reading.value);
  if (cart_->showsStoredLines())
    spawn(refreshCart(this, alive_, id, *reading.value), "bound order");
}

Task<void> BoundOrderNotifier::refreshCart(BoundOrderNotifier* self, std::shared_ptr<bool> alive,
                                           std::string id, StoredOrder stored) {
  std::shared_ptr<AppDatabase> db = self->db_;
  std::vector<std::string> itemIds;
  for (const TransactionItem& item : stored.items) itemIds.push_back(item.id);
  // Unknown products are kept, so no row is dropped and `lines` still matches `itemIds` one to
  // one.
  auto pricing = cartLinesOf(*db, stored.items, true, true);
  std::vector<CartItem> lines = co_await std::move(pricing);
  // Must come before any use of `self`, which may be gone after the wait.
  if (!*alive) co_return;
  // The cart may have moved on while the products were read.
  if (self->cart_->state().heldTxnId != id || !self->cart_->showsStoredLines()) co_return;
  self->cart_->refreshStoredLines(std::move(lines), std::move(itemIds));
}

const Provider<BoundOrderNotifier> boundOrderProvider("boundOrderProvider", [](Ref& ref) {
  return std::make_shared<BoundOrderNotifier>(ref.watch(databaseProvider), ref.watch(cartProvider));
});

std::vector<KeptOrder> readKeptOrders(AppDatabase& db, Connection& c) {
  std::vector<KeptOrder> kept;
  // The query narrows to unfinished orders, not transferred, that have a payment row; rowid
  // settles equal creation times, newest first.
  const std::vector<Transaction> orders = c.selectRows(
      db.transactions(),
      "\"status\" IN ('held', 'open') AND \"transferred_at\" IS NULL AND \"id\" IN (SELECT "
      "\"transaction_id\" FROM \"transaction_payments\")",
      {}, "\"created_at\" DESC, rowid DESC");
  for (const Transaction& order : orders) {
    KeptMoney money = keptMoneyOf(readStoredOrder(db, c, order.id));
    // A payment row alone is not enough: a room charge that does not stand adds nothing to
    // `money`.
    if (money.any()) kept.push_back({order, std::move(money)});
  }
  return kept;
}

const Provider<WatchedQuery<std::vector<KeptOrder>>> keptOrdersProvider(
    "keptOrdersProvider", [](Ref& ref) {
      std::shared_ptr<AppDatabase> db = ref.watch(databaseProvider);
      db->transactionDao();
      db->roomChargeDao();
      AppDatabase* reader = db.get();
      return db->watch<std::vector<KeptOrder>>(
          [reader](Connection& c) { return readKeptOrders(*reader, c); });
    });

}  // namespace morvane
