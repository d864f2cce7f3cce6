#include "app/providers/sales/held_orders.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "app/database/app_database.h"
#include "app/database/daos/product_dao.h"
#include "app/database/daos/sync_dao.h"
#include "app/database/daos/transaction_dao.h"
#include "app/providers/sales/cart_provider.h"
#include "app/services/sales/transaction_chain.h"
#include "app/services/transfer/qr_transfer_service.h"
#include "app/utils/formatters.h"
#include "app/utils/uuid.h"
#include "database/tables/transfer_revisions.h"

namespace morvane {
namespace {

// The order row written by a hold of an unbound cart, without its link.
struct HeldOrder {
  std::string id;
  SaleSigner signer;
  CartState cart;
  DateTime at;
  std::optional<std::int64_t> number;  // the number it was listed under before its recall
};

// The number the order is listed under: the one it had before its recall, else the next one; none
// for an order listed by its name.
std::optional<std::int64_t> heldNumberOf(AppDatabase& db, Connection& c, const HeldOrder& held,
                                         const std::string& deviceId) {
  if (held.cart.tabName || held.cart.tableName) return std::nullopt;
  if (held.number) return held.number;
  return db.transactionDao().takeHeldNumber(c, deviceId, held.at);
}

void insertHeldOrder(AppDatabase& db, Connection& c, const HeldOrder& held) {
  const auto registration = db.syncDao().getDeviceRegistration(c);
  const std::string deviceId = registration ? registration->deviceId : "unregistered";
  const CartState& cart = held.cart;
  const BillTotals totals = cart.totals();
  // Read, not taken: the device's sequence row stays, so the next chained sale gets this number.
  // The order is listed under a number of its own (held_number), which no sale moves.
  const std::int64_t seqNo = db.syncDao().getNextSequence(c, deviceId, held.at);
  db.transactionDao().insertTransaction(
      c, TransactionsCompanion::insert(
             held.id, held.signer.businessId.value_or(""), held.signer.userId.value_or(""),
             deviceId, held.at, seqNo, heldOrderChecksum(held.id),
             {.tableId = cart.tableId,
              .customerId = cart.customerId,
              .txnType = "sale",
              .status = "held",
              .subtotal = totals.subtotal,
              .taxTotal = totals.taxTotal,
              .govtTaxTotal = totals.govtTaxTotal,
              .serviceTaxTotal = totals.serviceTaxTotal,
              .discountTotal = totals.totalDiscount,
              .grandTotal = totals.grandTotal,
              // Everything that sets what the customer pays is kept, so a recall, or a code shown
              // of the order, comes to the total the held list shows.
              .discountType = cart.discountType,
              .discountValue = cart.discountValue,
              .discountReason = cart.discountReason,
              .voucherCode = cart.voucherCode,
              .stampCardId = cart.stampCardId,
              .membershipPriced = cart.membershipPriced,
              .membershipDiscount = totals.membershipDiscount,
              .membershipTierName = cart.membershipTierName,
              .voucherDiscount = totals.voucherDiscount,
              .tabName = cart.tabName ? cart.tabName : cart.tableName,
              .syncStatus = "local",
              .prevHash = db.syncDao().getLastHash(c, deviceId, held.at),
              .stampDiscount = totals.stampDiscount,
              .heldNumber = heldNumberOf(db, c, held, deviceId)}));
  for (const CartItem& item : cart.items) {
    db.transactionDao().insertTransactionItem(
        c,
        TransactionItemsCompanion::insert(
            newUuidV4(), held.id, item.product().id, item.product().name, item.quantity(),
            item.unitPrice(), item.lineTotal(),
            {.discount = item.itemDiscount(),
             .discountType = item.discountType(),
             .discountValue = item.discountValue(),
             .modifiers = selectedModifiersText(item.selectedModifiers()),
             .notes = item.notes()}));
  }
}

bool heldIdTaken(AppDatabase& db, Connection& c, const std::string& id) {
  return db.transactionDao().getTransaction(c, id).has_value();
}

// Throws OrderUnavailableError unless the order exists, is not transferred and has `status` (or,
// when given, `orStatus`).
void requireStatus(AppDatabase& db, Connection& c, const std::string& id, const char* status,
                   const char* orStatus = nullptr) {
  const auto order = db.transactionDao().getTransaction(c, id);
  if (!order || order->transferredAt) throw OrderUnavailableError();
  if (order->status != status && (orStatus == nullptr || order->status != orStatus)) {
    throw OrderUnavailableError();
  }
}

// Bound to the cart and paid in place: an order with a link in this terminal's chain, and an
// order imported from another terminal (deleting it and selling its lines anew would let its
// codes import it a second time, and drop lines of products this terminal does not know).
bool isChained(const Transaction& order) {
  return order.syncStatus != "local" || order.prevHash == kImportedOrderPrevHash;
}

// The lines of an order held outside the chain, at the prices and line discounts they were held
// at: that is what staff and the guest were told it comes to, whatever the catalog says now (a
// price edited since, or refused by the server, or a product gone from the catalog).
std::vector<CartItem> heldLinesOf(const std::vector<TransactionItem>& items) {
  std::vector<CartItem> lines;
  for (const TransactionItem& item : items) lines.push_back(storedLineOf(item, true));
  return lines;
}

// Marks the local order recalled unless it was transferred or taken meanwhile; gives its lines.
// It stays stored until the cart's order replaces it (TransactionDao::markRecalled). The store is
// made here, on the main loop, before the worker uses it.
Task<std::vector<CartItem>> takeLocalOrder(AppDatabase& db, Transaction order,
                                           std::vector<TransactionItem> items) {
  db.transactionDao();
  std::vector<CartItem> lines = heldLinesOf(items);
  auto job = db.transaction([&db, id = order.id](Connection& c) {
    requireStatus(db, c, id, "held");
    if (db.transactionDao().markRecalled(c, id) == 0) throw OrderUnavailableError();
  });
  co_await std::move(job);
  co_return lines;
}

// A tab held outside the chain cannot be bound as it is (its payment completes it in place, and a
// local order has no link): it first takes its place in the chain, its lines at the prices they
// were held at, as a recall gives them. Gives the tab as stored now; a chained tab is given back as it is, once checked.
Task<Transaction> chainedTab(AppDatabase& db, Transaction tab, TaxConfig taxConfig) {
  if (isChained(tab)) {
    const bool transferred = co_await db.transactionDao().isTransactionTransferred(tab.id);
    if (transferred) throw OrderUnavailableError();
    co_return tab;
  }
  auto reading = db.transactionDao().getItemsForTransaction(tab.id);
  const std::vector<TransactionItem> items = co_await std::move(reading);
  std::vector<CartItem> lines = heldLinesOf(items);
  TransactionChain chain(db);
  std::string id;
  try {
    auto job = chain.chainHeldOrder(tab.id, std::move(lines), std::move(taxConfig));
    id = co_await std::move(job);
  } catch (const TransactionNotFoundError&) {
    throw OrderUnavailableError();
  } catch (const TransferredOrderError&) {
    throw OrderUnavailableError();
  } catch (const OrderStateError&) {
    throw OrderUnavailableError();
  }
  const auto stored = co_await db.transactionDao().getTransaction(id);
  if (!stored) throw OrderUnavailableError();
  co_return *stored;
}

}  // namespace

std::string heldOrderChecksum(const std::string& id) {
  std::uint32_t hash = 2166136261u;
  for (const unsigned char byte : id) {
    hash ^= byte;
    hash *= 16777619u;
  }
  return fmt::format("{:x}", hash);
}

Task<std::optional<std::string>> holdCart(AppDatabase& db, CartNotifier& cart, SaleSigner signer) {
  const CartState held = cart.state();
  if (held.items.empty()) co_return std::nullopt;
  db.syncDao();
  db.transactionDao();
  std::string heldId;
  if (!held.heldTxnId) {
    HeldOrder order{held.recalledTxnId.value_or(held.orderId.value_or(newUuidV4())), signer, held,
                    DateTime::fromTimePoint(db.clock().now())};
    auto job = db.transaction([&db, order = std::move(order)](Connection& c) mutable {
      // The cart's order as stored already gives way to it under the same id and number, in
      // this transaction: the recalled order it came from, or the same cart held meanwhile by
      // another screen (which must not become a second order). An id any other order holds here
      // is not taken again.
      if (const auto stored = db.transactionDao().getTransaction(c, order.id);
          stored && (stored->status == "recalled" || isHeldOutsideChain(*stored))) {
        order.number = stored->heldNumber;
        db.transactionDao().deleteTransaction(c, order.id);
      }
      if (heldIdTaken(db, c, order.id)) order.id = newUuidV4();
      insertHeldOrder(db, c, order);
      return order.id;
    });
    heldId = co_await std::move(job);
  } else {
    const std::string id = *held.heldTxnId;
    heldId = id;
    // Checked before the unsent lines are stored, so a refused hold writes nothing; again when
    // the mark is set, in case the order moved meanwhile.
    // A tab taken up with "Add to" is bound while it stays "held".
    auto job2 = db.run([&db, id](Connection& c) { requireStatus(db, c, id, "open", "held"); });
    co_await std::move(job2);
    co_await sendCartToKitchen(db, cart, signer);
    auto job3 = db.transaction([&db, id](Connection& c) {
      requireStatus(db, c, id, "open", "held");
      db.transactionDao().holdTransaction(c, id);
    });
    co_await std::move(job3);
  }
  // Cleared only while it still holds the order stored here: a screen may have put another
  // order in it meanwhile.
  if (cart.state().orderId == held.orderId && cart.state().heldTxnId == held.heldTxnId) {
    cart.clear();
  }
  co_return heldId;
}

std::string heldOrderTitle(const Transaction& order) {
  if (order.tabName) return *order.tabName;
  // A received order has no number in this terminal's chain: it says where it came from.
  const std::string number =
      order.heldNumber ? " #" + std::to_string(*order.heldNumber) : std::string();
  if (order.prevHash == kImportedOrderPrevHash) return "Received order" + number;
  return number.empty() ? "Order #" + std::to_string(order.seqNo) : "Order" + number;
}

Task<CartSetAside> setCartAside(AppDatabase& db, CartNotifier& cart, SaleSigner signer) {
  CartSetAside aside;
  if (cart.unsentItems().empty()) co_return aside;
  if (const std::optional<std::string> bound = cart.state().heldTxnId) {
    auto reading = db.transactionDao().getTransaction(*bound);
    const auto order = co_await std::move(reading);
    if (order && isRefusedSale(*order)) {
      aside.outcome = CartSetAside::Outcome::cannotBeHeld;
      aside.name = "the correction of a refused sale";
      co_return aside;
    }
  }
  auto holding = holdCart(db, cart, signer);
  const std::optional<std::string> id = co_await std::move(holding);
  if (!id) co_return aside;  // emptied meanwhile
  auto reading = db.transactionDao().getTransaction(*id);
  const auto held = co_await std::move(reading);
  aside.outcome = CartSetAside::Outcome::held;
  aside.name = held ? heldOrderTitle(*held) : "The order";
  co_return aside;
}

std::string goneProductsNotice(const std::vector<std::string>& names) {
  if (names.empty()) return {};
  std::string joined;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) joined += i + 1 == names.size() ? " and " : ", ";
    joined += names[i];
  }
  return joined + (names.size() == 1 ? " is" : " are") +
         " no longer in the catalog: kept at the price held.";
}

Task<std::vector<std::string>> recallHeldOrder(AppDatabase& db, CartNotifier& cart,
                                               Transaction order,
                                               std::vector<TransactionItem> items) {
  std::vector<std::string> gone;
  for (const TransactionItem& item : items) {
    auto looking = db.productDao().getProduct(item.productId);
    const auto product = co_await std::move(looking);
    if (!product && std::find(gone.begin(), gone.end(), item.productName) == gone.end()) {
      gone.push_back(item.productName);
    }
  }
  if (isChained(order)) {
    db.transactionDao();
    auto job = db.transaction([&db, id = order.id, table = order.tableId.has_value(),
                               tab = order.tabName.has_value()](Connection& c) {
      requireStatus(db, c, id, "held");
      // An order holding money (a wallet payment, a room charge, payments accepted with a
      // received order) stays listed as held until it is paid, whatever replaces it in the cart
      // meanwhile; so does one that no table or tab lists.
      const bool paid = !db.transactionDao().getPaymentsForTransaction(c, id).empty();
      if (!paid && (table || tab)) db.transactionDao().reopenHeldTransaction(c, id);
      return paid;
    });
    const bool paid = co_await std::move(job);
    cart.loadRecalledItems({}, {.customerId = order.customerId,
                                .heldTxnId = order.id,
                                .tabName = order.tabName,
                                .tableId = order.tableId,
                                .tableName = order.tabName});
    // Shown with its lines and total, to be collected like any order; a table's order sent to
    // the kitchen keeps the kitchen's view, and its Bill shows the lines.
    if (paid || !order.tableId) {
      // Nothing is sent: the cart holds no line of its own yet.
      const SaleSigner nobody;
      auto showing = readyCartForPayment(db, cart, nobody);
      co_await std::move(showing);
    }
    co_return gone;
  }
  auto readingCustomer = storedCustomerOf(db, order);
  const StoredCustomer customer = co_await std::move(readingCustomer);
  std::vector<CartItem> lines = co_await takeLocalOrder(db, order, std::move(items));
  cart.loadRecalledItems(
      std::move(lines),
      {.customerId = order.customerId,
       .customerName = customer.name,
       .tabName = order.tabName,
       .tableId = order.tableId,
       .tableName = order.tabName,
       .recalledTxnId = order.id,
       .membership = order.customerId ? std::optional(customer.pricing) : std::nullopt});
  applyStoredBill(cart, order);
  co_return gone;
}

Task<void> closeTab(AppDatabase& db, CartNotifier& cart, Transaction tab, SaleSigner signer) {
  const Transaction bound = co_await chainedTab(db, std::move(tab), cart.state().taxConfig);
  cart.loadRecalledItems({}, {.customerId = bound.customerId,
                              .heldTxnId = bound.id,
                              .tabName = bound.tabName,
                              .tableId = bound.tableId,
                              .tableName = bound.tabName});
  co_await readyCartForPayment(db, cart, signer);
}

Task<void> addToTab(AppDatabase& db, CartNotifier& cart, Transaction tab) {
  const Transaction bound = co_await chainedTab(db, std::move(tab), cart.state().taxConfig);
  cart.handOverPrepared(
      {}, {.customerId = bound.customerId, .heldTxnId = bound.id, .tabName = bound.tabName});
}

Task<void> clearCart(AppDatabase& db, CartNotifier& cart) {
  const std::optional<std::string> recalled = cart.state().recalledTxnId;
  db.transactionDao();
  cart.clear();
  if (!recalled) co_return;
  auto dropping = db.transactionDao().dropRecalled(*recalled);
  co_await std::move(dropping);
}

void startNewTab(CartNotifier& cart, std::string name) {
  cart.clear();
  cart.handOverPrepared({}, {.tabName = std::move(name)});
}

Task<bool> holdsUnsentLines(AppDatabase& db, CartNotifier& cart) {
  if (cart.unsentItems().empty() || !cart.state().heldTxnId) co_return false;
  const std::string bound = *cart.state().heldTxnId;
  auto reading = db.transactionDao().getTransaction(bound);
  const auto stored = co_await std::move(reading);
  if (stored && isRefusedSale(*stored)) co_return false;
  co_return !cart.unsentItems().empty() && cart.state().heldTxnId == bound;
}

std::vector<ShownByCode> readShownByCode(AppDatabase& db, Connection& c) {
  std::vector<ShownByCode> shown;
  for (const TransferRevision& record : c.selectRows(
           db.transferRevisions(), "\"origin\" = 'shown' AND \"shown_at\" IS NOT NULL", {})) {
    const std::optional<Transaction> order = c.selectFirstRow(
        db.transactions(),
        "\"id\" = ? AND \"status\" IN ('held', 'recalled', 'open') AND \"transferred_at\" IS "
        "NULL",
        {record.transactionId});
    if (order) shown.push_back({record.transactionId, *record.shownAt});
  }
  return shown;
}

Task<std::optional<DateTime>> shownByCodeAt(AppDatabase& db, std::string id) {
  // The stores are made on first use: here, on the main loop, not on the worker.
  db.transferRevisions();
  db.transactions();
  auto reading = db.run([&db, id](Connection& c) -> std::optional<DateTime> {
    for (const ShownByCode& shown : readShownByCode(db, c)) {
      if (shown.orderId == id) return shown.shownAt;
    }
    return std::nullopt;
  });
  std::optional<DateTime> at = co_await std::move(reading);
  co_return at;
}

Task<std::optional<DateTime>> shownByCodeUnanswered(AppDatabase& db, std::string id) {
  db.transferRevisions();
  db.transactions();
  auto reading = db.run([&db, id](Connection& c) -> std::optional<DateTime> {
    for (const ShownByCode& shown : readShownByCode(db, c)) {
      if (shown.orderId != id) continue;
      const std::optional<TransferRevision> record =
          c.selectFirstRow(db.transferRevisions(), "\"transaction_id\" = ?", {id});
      if (record && record->payAnsweredFor && *record->payAnsweredFor == shown.shownAt) {
        return std::nullopt;
      }
      return shown.shownAt;
    }
    return std::nullopt;
  });
  std::optional<DateTime> at = co_await std::move(reading);
  co_return at;
}

Task<void> keepTakePaymentHere(AppDatabase& db, std::string id, DateTime shownAt) {
  db.transferRevisions();
  auto job = db.run([&db, id, shownAt](Connection& c) {
    c.update(db.transferRevisions(), TransferRevisionsCompanion{.payAnsweredFor = shownAt},
             "\"transaction_id\" = ? AND \"shown_at\" = ?", {id, shownAt});
  });
  co_await std::move(job);
}

std::string shownByCodeNotice(DateTime shownAt) {
  return "Shown by code to another terminal at " + Formatters::time(shownAt.toLocal().toTm());
}

const Provider<WatchedQuery<std::vector<ShownByCode>>> shownByCodeProvider(
    "shownByCodeProvider", [](Ref& ref) {
      std::shared_ptr<AppDatabase> db = ref.watch(databaseProvider);
      db->transferRevisions();
      db->transactions();
      AppDatabase* reader = db.get();
      return db->watch<std::vector<ShownByCode>>(
          [reader](Connection& c) { return readShownByCode(*reader, c); });
    });


const Provider<WatchedQuery<std::vector<Transaction>>> heldOrdersProvider(
    "heldOrdersProvider",
    [](Ref& ref) { return ref.watch(databaseProvider)->transactionDao().watchHeldTransactions(); });

const Provider<WatchedQuery<std::vector<Transaction>>> openTabsProvider(
    "openTabsProvider",
    [](Ref& ref) { return ref.watch(databaseProvider)->transactionDao().watchOpenTabs(); });

Task<std::optional<std::vector<TransactionItem>>> heldOrderLines(AppDatabase& db, std::string id) {
  const bool transferred = co_await db.transactionDao().isTransactionTransferred(id);
  if (transferred) co_return std::nullopt;
  std::vector<TransactionItem> items = co_await db.transactionDao().getItemsForTransaction(id);
  co_return items;
}

}  // namespace morvane
