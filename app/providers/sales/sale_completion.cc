#include "app/providers/sales/sale_completion.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

#include "app/core/error_text.h"
#include "app/core/log.h"
#include "app/core/provider.h"
#include "app/database/app_database.h"
#include "app/database/daos/asset_dao.h"
#include "app/database/daos/room_charge_dao.h"
#include "app/database/daos/transaction_dao.h"
#include "app/printing/cash_drawer_service.h"
#include "app/providers/auth/auth_provider.h"
#include "app/providers/printing/drawer_preference_provider.h"
#include "app/providers/printing/printing_providers.h"
#include "app/providers/router/router_provider.h"
#include "app/providers/sales/cart_provider.h"
#include "app/providers/sales/discount_ceiling_provider.h"
#include "app/providers/sales/payment_provider.h"
#include "app/providers/sales/sale_orders.h"
#include "app/providers/sales/stored_order.h"
#include "app/services/sales/transaction_chain.h"
#include "app/services/sales/waiting_wallet.h"
#include "app/services/transfer/qr_transfer_service.h"
#include "app/utils/uuid.h"

namespace morvane {
namespace {

PaymentInput paymentInputOf(const CartPayment& payment) {
  PaymentInput input{payment.method, payment.amount, payment.change, std::nullopt};
  if (!payment.earlier.empty()) {
    std::vector<SplitPayment> split;
    for (const PaymentEntry& entry : payment.earlier) split.push_back(entry.toMap());
    split.push_back(PaymentEntry{payment.method, payment.amount, payment.change}.toMap());
    input.splitPayments = std::move(split);
  }
  return input;
}

// Stores the sale; gives its id. Throws whatever the chain or the database throws.
Task<std::string> storeSale(AppDatabase& db, AuthState auth, CartState cart, CartPayment payment) {
  TransactionChain chain(db);
  if (cart.heldTxnId) {
    OrderCompletion completion{*cart.heldTxnId, cart.taxConfig, billDiscountsOf(cart),
                               paymentInputOf(payment)};
    // A refused sale opened for correction: the cart holds the whole corrected sale, which
    // replaces the stored one in its place in the chain.
    const auto stored = co_await db.transactionDao().getTransaction(*cart.heldTxnId);
    if (stored && isRefusedSale(*stored)) {
      co_await chain.completeFailedTransaction(std::move(completion), cart.items);
    } else {
      co_await chain.completeOpenTransaction(std::move(completion));
    }
    co_return *cart.heldTxnId;
  }
  // An emptied cart is a sale already stored (or nothing at all): it is never stored again.
  if (cart.items.empty()) throw std::runtime_error("The order has no items");
  auto finding = orderAuthorOf(db, {auth.businessId, auth.userId});
  const OrderAuthor author = co_await std::move(finding);
  const BillTotals totals = cart.totals();
  NewSale sale;
  sale.businessId = author.businessId;
  sale.userId = author.userId;
  sale.deviceId = author.deviceId;
  sale.tableId = cart.tableId;
  sale.customerId = cart.customerId;
  sale.items = cart.items;
  sale.subtotal = totals.subtotal;
  sale.taxTotal = totals.taxTotal;
  sale.govtTaxTotal = totals.govtTaxTotal;
  sale.serviceTaxTotal = totals.serviceTaxTotal;
  sale.discountTotal = totals.totalDiscount;
  sale.grandTotal = totals.grandTotal;
  sale.discounts = billDiscountsOf(cart);
  sale.membershipPriced = cart.membershipPriced;
  sale.membershipDiscount = totals.membershipDiscount;
  sale.membershipTierName = cart.membershipTierName;
  sale.taxConfig = cart.taxConfig;
  sale.payment = paymentInputOf(payment);
  if (payment.withTabName) sale.tabName = cart.tabName;
  sale.recalledOrderId = cart.recalledTxnId;
  sale.orderId = cart.orderId;
  co_return co_await chain.createAndSaveTransaction(std::move(sale));
}

// Why the cart's order no longer owes `openedForDue`, or nothing when it still does (to the cent:
// the amounts are the same computation's).
Task<std::optional<std::string>> dueChangedRefusal(AppDatabase& db, CartState cart,
                                                   std::vector<PaymentEntry> earlier,
                                                   double openedForDue) {
  const BillTotals totals = co_await payableTotals(db, cart);
  const EarlierPayments paid = co_await paidEarlier(db, cart);
  double due = totals.grandTotal - paid.amount;
  for (const PaymentEntry& entry : earlier) due -= entry.amount - entry.change;
  if (std::fabs(due - std::max(openedForDue, 0.0)) < 0.005 || (due <= 0 && openedForDue <= 0)) {
    co_return std::nullopt;
  }
  co_return std::string(kOrderChangedError);
}

Task<SaleCompletion> keepAfterFailure(ProviderContainer* container, CartPayment payment,
                                      SaleCompletion result) {
  // The parts paid before it go with it: the order's payments replace the payment state.
  std::vector<TakenPayment> taken;
  for (const PaymentEntry& part : payment.earlier) {
    taken.push_back({.method = part.method, .amount = part.amount, .change = part.change});
  }
  taken.push_back({.method = payment.method, .amount = payment.amount});
  try {
    auto keeping = keepTakenPayments(container, std::move(taken));
    co_await std::move(keeping);
  } catch (...) {
    // Not kept either (the database refuses every write): the payment state still remembers it,
    // and the next try keeps it.
    logf("SALE", "payment by {} not kept with its order: {}", payment.method,
         errorText(std::current_exception()));
    co_return result;
  }
  logf("SALE", "payment by {} of {} kept with its order", payment.method, payment.amount);
  result.outcome = SaleCompletion::Outcome::kept;
  co_return result;
}

}  // namespace

BillDiscounts billDiscountsOf(const CartState& cart) {
  const BillTotals totals = cart.totals();
  return {cart.discountType, cart.discountValue,    cart.discountReason,       cart.voucherCode,
          cart.stampCardId,  totals.voucherDiscount, totals.stampDiscount};
}

Task<BillTotals> payableTotals(AppDatabase& db, CartState cart) {
  if (!cart.heldTxnId) co_return cart.totals();
  // The cart of a refused sale holds the whole corrected sale: its own total is the due.
  const auto stored = co_await db.transactionDao().getTransaction(*cart.heldTxnId);
  if (stored && isRefusedSale(*stored)) co_return cart.totals();
  TransactionChain chain(db);
  co_return co_await chain.openTransactionTotals(*cart.heldTxnId, cart.taxConfig,
                                                 billDiscountsOf(cart));
}

Task<BillTotals> payableTotals(ProviderContainer* container, CartState cart) {
  const std::shared_ptr<AppDatabase> db = container->read(databaseProvider);
  auto totals = payableTotals(*db, std::move(cart));
  co_return co_await std::move(totals);
}

EarlierPayments earlierPaymentsOf(const StoredOrder& stored) {
  EarlierPayments paid;
  if (!stored.order) return paid;
  paid.forCorrection = isRefusedSale(*stored.order);
  const bool imported = stored.order->prevHash == kImportedOrderPrevHash;
  for (const StoredPayment& payment : stored.payments) {
    const TransactionPayment& p = payment.row;
    const bool room = p.paymentMethod == "charge_to_room";
    if (room && payment.standing == ChargeStanding::none) continue;
    if (room && payment.standing == ChargeStanding::unconfirmed) {
      paid.unconfirmedCharge = UnconfirmedRoomCharge{
          .chargeId = *p.reference, .amount = p.amount, .roomName = payment.roomName};
      continue;
    }
    paid.amount += p.amount - p.changeAmount;
    if (room) paid.roomCharged += p.amount;
    if (!imported && !paid.forCorrection && p.paymentMethod != "cash" &&
        p.paymentMethod != "card") {
      const PaymentMethodInfo* info = paymentMethodInfo(p.paymentMethod);
      paid.outsideMethods.push_back(info ? std::string(info->label) : p.paymentMethod);
    }
  }
  return paid;
}

Task<EarlierPayments> paidEarlier(AppDatabase& db, CartState cart) {
  if (!cart.heldTxnId) co_return EarlierPayments{};
  auto reading = loadStoredOrder(db, *cart.heldTxnId);
  const StoredOrder stored = co_await std::move(reading);
  co_return earlierPaymentsOf(stored);
}

namespace {

// The cart's order as it is held with money taken outside the till, by `author`.
NewOpenOrder heldOrderOf(const CartState& order, const OrderAuthor& author) {
  NewOpenOrder held = openOrderOf(order, author, order.items);
  held.tabName = order.tabName ? order.tabName : order.tableName;
  return held;
}

// The cart takes the order `order` was stored as, under `id`; its lines come from the store.
void bindCartTo(CartNotifier& cart, const CartState& order, const std::string& id) {
  cart.loadRecalledItems({}, {.customerId = order.customerId,
                              .customerName = order.customerName,
                              .heldTxnId = id,
                              .tabName = order.tabName,
                              .tableId = order.tableId,
                              .tableName = order.tableName});
}

}  // namespace

Task<void> keepTakenPayments(ProviderContainer* container, std::vector<TakenPayment> payments) {
  const std::shared_ptr<AppDatabase> db = container->read(databaseProvider);
  const std::shared_ptr<CartNotifier> cart = container->read(cartProvider);
  const CartState order = cart->state();
  TransactionChain chain(*db);
  if (order.heldTxnId) {
    auto adding = chain.addTakenPayments(*order.heldTxnId, std::move(payments));
    co_await std::move(adding);
    container->read(paymentProvider)->reset();
    co_return;
  }
  if (order.items.empty()) throw std::runtime_error("The order has no items");
  const AuthState auth = container->read(authProvider)->state();
  auto finding = orderAuthorOf(*db, {auth.businessId, auth.userId});
  const OrderAuthor author = co_await std::move(finding);
  NewOpenOrder held = heldOrderOf(order, author);
  auto holding = chain.holdPaidOrder(std::move(held), std::move(payments));
  const std::string id = co_await std::move(holding);
  // The cart takes the stored order; the payment state, reset with it, no longer needs to
  // remember the money: the order's payments do.
  bindCartTo(*cart, order, id);
  container->read(paymentProvider)->reset();
  // The cart shows the stored order's lines and total, so that it is collected like any order
  // from wherever staff meet it next.
  const SaleSigner signer{auth.businessId, auth.userId};
  auto showing = readyCartForPayment(*db, *cart, signer);
  co_await std::move(showing);
}

namespace {

// The cart takes the order stored under `id` from `order`, with its stored lines.
Task<void> bindKeptOrder(std::shared_ptr<AppDatabase> db, std::shared_ptr<CartNotifier> cart,
                         CartState order, std::string id, SaleSigner signer) {
  if (cart->state().heldTxnId) co_return;  // bound already (a second post of the same order)
  bindCartTo(*cart, order, id);
  // The charge is stored with the order whatever happens here: it is sent all the same, and the
  // cart shows the order's lines at its next reading.
  try {
    auto showing = readyCartForPayment(*db, *cart, signer);
    co_await std::move(showing);
  } catch (...) {
    logf("PAYMENT", "the kept order's lines not shown: {}", errorText(std::current_exception()));
  }
}

}  // namespace

Task<RoomChargeWriteAhead> roomChargeWriteAhead(ProviderContainer* container, double amount) {
  const std::shared_ptr<AppDatabase> db = container->read(databaseProvider);
  const std::shared_ptr<CartNotifier> cart = container->read(cartProvider);
  const CartState order = cart->state();
  if (order.heldTxnId) co_return saleRoomChargeWrite(*db, *order.heldTxnId, std::nullopt, amount);
  if (order.items.empty()) throw std::runtime_error("The order has no items");
  const AuthState auth = container->read(authProvider)->state();
  auto finding = orderAuthorOf(*db, {auth.businessId, auth.userId});
  const OrderAuthor author = co_await std::move(finding);
  NewOpenOrder held = heldOrderOf(order, author);
  const std::string id = newUuidV4();
  RoomChargeWriteAhead ahead = saleRoomChargeWrite(*db, id, std::move(held), amount);
  // The cart takes the stored order, with its lines, as soon as it is written, as
  // keepTakenPayments does.
  const SaleSigner signer{auth.businessId, auth.userId};
  ahead.written = [db, cart, order, id, signer] {
    return bindKeptOrder(db, cart, order, id, signer);
  };
  co_return ahead;
}

Task<void> keepWalletWaiting(ProviderContainer* container, WaitingWallet wallet) {
  const std::shared_ptr<AppDatabase> db = container->read(databaseProvider);
  const std::shared_ptr<CartNotifier> cart = container->read(cartProvider);
  const CartState order = cart->state();
  const DateTime at = DateTime::fromTimePoint(db->clock().now());
  if (order.heldTxnId) {
    wallet.orderId = order.heldTxnId;
    auto keeping = db->transaction(
        [db, wallet, at](Connection& c) { keepWaitingWallet(c, *db, wallet, at); });
    co_await std::move(keeping);
    co_return;
  }
  if (order.items.empty()) throw std::runtime_error("The order has no items");
  const AuthState auth = container->read(authProvider)->state();
  const SaleSigner signer{auth.businessId, auth.userId};
  auto finding = orderAuthorOf(*db, signer);
  const OrderAuthor author = co_await std::move(finding);
  const NewOpenOrder held = heldOrderOf(order, author);
  const std::string id = newUuidV4();
  wallet.orderId = id;
  // Made here, on the main loop: the chain makes the stores it writes through.
  auto chain = std::make_shared<TransactionChain>(*db);
  auto keeping = db->transaction([db, chain, held, id, wallet, at](Connection& c) {
    chain->holdPaidOrder(c, held, {}, id, {}, at);
    keepWaitingWallet(c, *db, wallet, at);
  });
  co_await std::move(keeping);
  auto binding = bindKeptOrder(db, cart, order, id, signer);
  co_await std::move(binding);
}

Task<EarlierPayments> paidEarlier(ProviderContainer* container, CartState cart) {
  const std::shared_ptr<AppDatabase> db = container->read(databaseProvider);
  auto paid = paidEarlier(*db, std::move(cart));
  co_return co_await std::move(paid);
}

Task<bool> cartOrderTransferred(ProviderContainer* container) {
  const CartState cart = container->read(cartProvider)->state();
  if (!cart.heldTxnId) co_return false;
  auto db = container->read(databaseProvider);
  co_return co_await db->transactionDao().isTransactionTransferred(*cart.heldTxnId);
}

Task<SaleCompletion> completeCartSale(ProviderContainer* container, CartPayment payment,
                                      std::function<bool()> stillShown) {
  SaleCompletion result;
  const AuthState auth = container->read(authProvider)->state();
  const CartState cart = container->read(cartProvider)->state();
  auto db = container->read(databaseProvider);
  // Checked again here: the cart may have taken its discounts past the editors' checks (a stored
  // order's lines, a cashier signed in since). Against the ceiling as last read: one not read yet
  // leaves it to the editors, which give no discount until it is.
  if (container->exists(maxDiscountPercentProvider) &&
      !container->read(maxDiscountPercentProvider)->state().isLoading) {
    auto readingAccepted = acceptedDiscountsOf(*db, cart.heldTxnId);
    const std::optional<AcceptedDiscounts> accepted = co_await std::move(readingAccepted);
    if (const auto refused = cartDiscountRefusal(*container, cart, accepted)) {
      result.error = *refused;
      logf("SALE", "payment by {} not stored: {}", payment.method, result.error);
      if (payment.takenOutsideTill) {
        auto keeping = keepAfterFailure(container, payment, std::move(result));
        co_return co_await std::move(keeping);
      }
      co_return result;
    }
  }
  try {
    const bool transferred = co_await cartOrderTransferred(container);
    if (transferred) {
      result.outcome = SaleCompletion::Outcome::transferred;
      co_return result;
    }
    if (payment.openedForDue) {
      const std::optional<std::string> changed =
          co_await dueChangedRefusal(*db, cart, payment.earlier, *payment.openedForDue);
      if (changed) {
        result.error = *changed;
        logf("SALE", "payment by {} not stored: {}", payment.method, result.error);
        if (payment.takenOutsideTill) {
          auto keeping = keepAfterFailure(container, payment, std::move(result));
          co_return co_await std::move(keeping);
        }
        co_return result;
      }
    }
    // The last word before anything is written: a page left meanwhile stores nothing, unless the
    // money is taken already.
    if (!payment.takenOutsideTill && payment.stillWanted && !payment.stillWanted()) {
      result.outcome = SaleCompletion::Outcome::abandoned;
      logf("SALE", "payment by {} not stored: its page was left", payment.method);
      co_return result;
    }
    result.transactionId = co_await storeSale(*db, auth, cart, payment);
  } catch (const TransferredOrderError&) {
    // Taken over between the check and the store: the chain refused it and wrote nothing.
    result.outcome = SaleCompletion::Outcome::transferred;
    co_return result;
  } catch (...) {
    result.error = errorText(std::current_exception());
    logf("SALE", "payment by {} not stored: {}", payment.method, result.error);
  }
  if (result.transactionId.empty()) {
    if (payment.takenOutsideTill) {
      auto keeping = keepAfterFailure(container, payment, std::move(result));
      co_return co_await std::move(keeping);
    }
    co_return result;
  }
  result.outcome = SaleCompletion::Outcome::stored;
  // The sale is final from here on: the order leaves the cart before anything else can fail.
  container->read(cartProvider)->clear();
  container->read(paymentProvider)->reset();

  if (payment.freeTable && cart.tableId) {
    try {
      // Never a table that seats another order: the cart's table id may be one taken since (an
      // order imported from another terminal keeps the sender's table id).
      co_await db->assetDao().freeTableAfterSale(*cart.tableId, result.transactionId);
    } catch (...) {
      const std::string text = errorText(std::current_exception());
      logf("SALE", "table {} not freed after sale {}: {}", *cart.tableId, result.transactionId,
           text);
      result.warnings.push_back("The sale is stored, but the table could not be freed: " + text);
    }
  }
  if (payment.openDrawer && container->read(shouldAutoOpenDrawerProvider)->state()) {
    auto drawer = container->read(cashDrawerServiceProvider);
    if (!drawer->hasPrinter()) {
      result.warnings.push_back(kNoPrinterWarning);
    } else {
      bool opened = false;
      try {
        opened = co_await drawer->openDrawer();
      } catch (...) {
        logf("SALE", "drawer: {}", errorText(std::current_exception()));
      }
      if (!opened) result.warnings.push_back(kDrawerFailedWarning);
    }
  }
  if (stillShown && stillShown()) container->read(routerProvider)->go(result.receiptLocation());
  co_return result;
}

}  // namespace morvane
