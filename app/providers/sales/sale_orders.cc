#include "app/providers/sales/sale_orders.h"

#include <cmath>
#include <numeric>
#include <stdexcept>
#include <utility>
#include <vector>

#include "app/database/app_database.h"
#include "app/database/daos/local_membership_source.h"
#include "app/database/daos/product_dao.h"
#include "app/database/daos/sync_dao.h"
#include "app/database/daos/transaction_dao.h"
#include "app/models/payment_state.h"
#include "app/providers/sales/cart_provider.h"
#include "app/providers/sales/sale_completion.h"
#include "app/providers/sales/stored_order.h"
#include "app/services/sales/transaction_chain.h"
#include "app/utils/formatters.h"
#include "database/tables/entities.h"

namespace morvane {

CartProduct cartProductOf(const Product& product) {
  return {product.id, product.name, product.price};
}

namespace {

CartItemOptions storedLineOptions(const TransactionItem& row, bool withDiscounts) {
  CartItemOptions options;
  options.quantity = static_cast<int>(row.quantity);
  options.selectedModifiers = selectedModifiersFromText(row.modifiers);
  options.notes = row.notes;
  if (withDiscounts) {
    options.discountType = row.discountType;
    options.discountValue = row.discountValue;
    // The stored amount is what the order's totals and the payment page take. A kind and value
    // that give another amount (kept from a code before codes were checked for it) would price
    // the cart otherwise: the line is shown by its amount, as a fixed discount a piece.
    const double gross = row.unitPrice * static_cast<double>(row.quantity);
    if (row.quantity > 0 &&
        std::abs(lineDiscountAmount(row.discountType, row.discountValue, gross, options.quantity) -
                 row.discount) > 0.005) {
      options.discountType = row.discount > 0 ? std::optional<std::string>(kFixedDiscount)
                                              : std::nullopt;
      options.discountValue = row.discount > 0
                                  ? std::optional<double>(row.discount /
                                                          static_cast<double>(row.quantity))
                                  : std::nullopt;
    }
  }
  return options;
}

}  // namespace

CartItem storedLineOf(const TransactionItem& row, bool withDiscounts) {
  CartItemOptions options = storedLineOptions(row, withDiscounts);
  // The stored unit price holds the modifiers' adjustments: the product's part is the rest.
  const CartItem stored(CartProduct{row.productId, row.productName, 0}, options);
  return CartItem(
      CartProduct{row.productId, row.productName, row.unitPrice - stored.modifierTotal()},
      std::move(options));
}

Task<std::vector<CartItem>> cartLinesOf(AppDatabase& db, std::vector<TransactionItem> rows,
                                        bool withDiscounts, bool keepUnknown) {
  std::vector<CartItem> lines;
  for (const TransactionItem& row : rows) {
    const auto product = co_await db.productDao().getProduct(row.productId);
    if (product) {
      lines.emplace_back(cartProductOf(*product), storedLineOptions(row, withDiscounts));
    } else if (keepUnknown) {
      lines.push_back(storedLineOf(row, withDiscounts));
    }
    // Otherwise a product deleted since cannot be priced again.
  }
  co_return lines;
}

Task<OrderAuthor> orderAuthorOf(AppDatabase& db, SaleSigner signer) {
  if (!signer.businessId || !signer.userId) {
    throw std::runtime_error("Nobody is signed in on this terminal");
  }
  auto reading = db.syncDao().getDeviceRegistration();
  const auto registration = co_await std::move(reading);
  co_return OrderAuthor{*signer.businessId, *signer.userId,
                        registration ? registration->deviceId : "unregistered"};
}

NewOpenOrder openOrderOf(const CartState& cart, const OrderAuthor& author,
                         std::vector<CartItem> items) {
  NewOpenOrder order;
  order.businessId = author.businessId;
  order.userId = author.userId;
  order.deviceId = author.deviceId;
  order.tableId = cart.tableId;
  order.customerId = cart.customerId;
  order.tabName = cart.tabName;
  order.items = std::move(items);
  order.taxConfig = cart.taxConfig;
  order.discounts = billDiscountsOf(cart);
  order.recalledOrderId = cart.recalledTxnId;
  return order;
}

Task<int> sendCartToKitchen(AppDatabase& db, CartNotifier& cart, SaleSigner signer) {
  const CartState sent = cart.state();
  // Lines shown for the bill of a bound order are already its own: only the others are sent.
  const std::vector<CartItem> unsent = cart.unsentItems();
  if (unsent.empty()) {
    if (!sent.items.empty()) cart.clearItemsOnly();
    co_return 0;
  }
  TransactionChain chain(db);
  if (!sent.heldTxnId) {
    auto finding = orderAuthorOf(db, signer);
    const OrderAuthor author = co_await std::move(finding);
    NewOpenOrder order = openOrderOf(sent, author, unsent);
    const std::string id = co_await chain.createOpenTransaction(std::move(order));
    cart.setOpenTransaction(id);
  } else {
    co_await chain.appendItemsAndFire(unsent, sent.taxConfig, *sent.heldTxnId);
  }
  cart.clearItemsOnly();
  co_return std::accumulate(unsent.begin(), unsent.end(), 0,
                            [](int sum, const CartItem& item) { return sum + item.quantity(); });
}

namespace {

// The first room charge standing on the order, one accepted with a received order included: it
// stands on its folio as firmly as one made here.
const StoredPayment* standingRoomCharge(const StoredOrder& stored) {
  for (const StoredPayment& payment : stored.payments) {
    if (payment.row.paymentMethod == "charge_to_room" &&
        payment.standing != ChargeStanding::none) {
      return &payment;
    }
  }
  return nullptr;
}

std::string roomChargePhrase(const StoredPayment& charge) {
  const std::string where =
      charge.row.gatewayStatus == kTakenOnOtherTerminal
          ? std::string(" made on the sending terminal")
          : " to Room " + (charge.roomName.empty() ? std::string("---") : charge.roomName);
  return "The order holds a room charge of " + Formatters::currency(charge.row.amount) + where;
}

// The folio lists the lines charged to the room: they cannot change while the charge stands.
void refuseWhileRoomChargeStands(const StoredOrder& stored) {
  if (const StoredPayment* charge = standingRoomCharge(stored)) {
    throw std::runtime_error(roomChargePhrase(*charge) +
                             " for these lines: they cannot change while it stands");
  }
}

}  // namespace

Task<void> changeStoredLine(AppDatabase& db, std::string txnId, std::string itemId, bool wholeLine,
                            TaxConfig taxConfig) {
  auto reading = loadStoredOrder(db, txnId);
  const StoredOrder stored = co_await std::move(reading);
  refuseWhileRoomChargeStands(stored);
  TransactionChain chain(db);
  auto removal = chain.removeLine(std::move(txnId), std::move(itemId), wholeLine,
                                  std::move(taxConfig));
  co_await std::move(removal);
}

Task<void> raiseStoredLine(AppDatabase& db, std::string txnId, std::string itemId,
                           TaxConfig taxConfig) {
  auto reading = loadStoredOrder(db, txnId);
  const StoredOrder stored = co_await std::move(reading);
  refuseWhileRoomChargeStands(stored);
  TransactionChain chain(db);
  auto raising = chain.addOneToLine(std::move(txnId), std::move(itemId), std::move(taxConfig));
  co_await std::move(raising);
}

Task<void> setBillDiscount(AppDatabase& db, CartNotifier& cart, std::optional<std::string> type,
                           std::optional<double> value, std::optional<std::string> reason) {
  const CartState before = cart.state();
  std::optional<StoredOrder> stored;
  if (before.heldTxnId) {
    auto reading = loadStoredOrder(db, *before.heldTxnId);
    stored = co_await std::move(reading);
  }
  const bool holdsMoney = stored && stored->order && !isRefusedSale(*stored->order) &&
                          !stored->payments.empty();
  if (holdsMoney) {
    if (const auto refusal = billDiscountRefusal(*stored)) throw std::runtime_error(*refusal);
    TransactionChain chain(db);
    auto storing = chain.setBillDiscount(*before.heldTxnId, type, value, reason,
                                         before.taxConfig);
    co_await std::move(storing);
    // The cart moved on to another order meanwhile: the stored one has its discount.
    if (cart.state().heldTxnId != before.heldTxnId) co_return;
  }
  if (type && value) {
    cart.setTransactionDiscount(*type, *value, std::move(reason));
  } else {
    cart.clearTransactionDiscount();
  }
}

std::optional<std::string> billDiscountRefusal(const StoredOrder& stored) {
  const StoredPayment* charge = standingRoomCharge(stored);
  if (charge == nullptr) return std::nullopt;
  return roomChargePhrase(*charge) + ": its bill cannot be discounted while the charge stands";
}

bool isRefusedSale(const Transaction& sale) {
  return sale.status == "completed" && sale.syncStatus == "failed";
}

Task<void> readyCartForPayment(AppDatabase& db, CartNotifier& cart, SaleSigner signer) {
  if (!cart.state().heldTxnId) co_return;
  const auto stored = co_await db.transactionDao().getTransaction(*cart.state().heldTxnId);
  // The cart of a refused sale already holds the whole corrected sale: its total is the due.
  if (stored && isRefusedSale(*stored)) co_return;
  co_await sendCartToKitchen(db, cart, signer);
  const CartState bound = cart.state();
  const std::string txnId = *bound.heldTxnId;
  const auto order = co_await db.transactionDao().getTransaction(txnId);
  if (!order) throw TransactionNotFoundError(txnId);
  auto items = co_await db.transactionDao().getItemsForTransaction(txnId);
  std::vector<std::string> itemIds;
  for (const TransactionItem& item : items) itemIds.push_back(item.id);
  std::vector<CartItem> lines = co_await cartLinesOf(db, std::move(items), true, true);
  // Who the member is, for the badge of an order (a table's) that the cart did not bind with a
  // name.
  auto readingMember = storedCustomerOf(db, *order);
  const StoredCustomer customer = co_await std::move(readingMember);
  // The cart may have moved on while the rows were read: rebuild only the order it still holds.
  if (cart.state().heldTxnId != txnId) co_return;
  cart.loadStoredLines(std::move(lines),
                       {.customerId = order->customerId,
                        .customerName = bound.customerName ? bound.customerName : customer.name,
                        .heldTxnId = txnId,
                        .tabName = bound.tabName,
                        .tableId = bound.tableId,
                        .tableName = bound.tableName,
                        .membership = customer.pricing},
                       std::move(itemIds));
  applyStoredBill(cart, *order);
}

Task<StoredCustomer> storedCustomerOf(AppDatabase& db, Transaction order) {
  // The member's price the order is charged at, read as the order's own totals read it, so the
  // cart's total is the one the payment page asks.
  auto reading = db.run([&db, customerId = order.customerId](Connection& c) {
    StoredCustomer customer;
    customer.pricing = LocalMembershipSource::lookup(c, db, customerId);
    if (customerId) {
      if (auto entity = c.selectFirstRow(db.entities(), "\"id\" = ?", {*customerId})) {
        customer.name = entity->name;
      }
    }
    return customer;
  });
  StoredCustomer customer = co_await std::move(reading);
  co_return customer;
}

void applyStoredBill(CartNotifier& cart, const Transaction& order) {
  if (order.discountType && order.discountValue) {
    cart.setTransactionDiscount(*order.discountType, *order.discountValue, order.discountReason);
  }
  if (order.voucherCode || order.voucherDiscount > 0) {
    cart.applyVoucher(order.voucherCode.value_or(""), "", order.voucherDiscount);
  }
  if (order.stampCardId) {
    cart.applyStampCard(
        *order.stampCardId, std::nullopt,
        order.stampDiscount > 0 ? std::optional(order.stampDiscount) : std::nullopt);
  }
}

Task<void> openRefusedSaleForEditing(AppDatabase& db, CartNotifier& cart, Transaction sale) {
  auto items = co_await db.transactionDao().getItemsForTransaction(sale.id);
  std::vector<CartItem> lines = co_await cartLinesOf(db, std::move(items), true);
  cart.handOverPrepared(std::move(lines), {.heldTxnId = sale.id, .tableId = sale.tableId});
}

Task<StoredSale> loadStoredSale(AppDatabase& db, std::string id) {
  StoredSale stored;
  stored.sale = co_await db.transactionDao().getTransaction(id);
  if (!stored.sale) co_return stored;
  stored.items = co_await db.transactionDao().getItemsForTransaction(id);
  stored.payments = co_await db.transactionDao().getPaymentsForTransaction(id);
  co_return stored;
}

}  // namespace morvane
