// What the sale screen does with a whole order: send its unsent lines to the kitchen as a stored
// open order (or the next round of one), and ready a bound order for payment; and a stored sale
// read whole, as its receipt and its editor show it.
#ifndef MORVANE_APP_PROVIDERS_SALES_SALE_ORDERS_H_
#define MORVANE_APP_PROVIDERS_SALES_SALE_ORDERS_H_

#include <optional>
#include <string>
#include <vector>

#include "app/core/task.h"
#include "app/models/cart_item.h"
#include "app/models/membership_pricing.h"
#include "app/models/tax_config.h"
#include "database/tables/products.h"
#include "database/tables/transaction_items.h"
#include "database/tables/transaction_payments.h"
#include "database/tables/transactions.h"

namespace morvane {

class AppDatabase;
class CartNotifier;
struct CartState;
struct NewOpenOrder;
struct StoredOrder;

CartProduct cartProductOf(const Product& product);

// A stored line as a cart line at the price it was stored at, under its stored name, with a new
// row id; its line discount is carried only when `withDiscounts`.
CartItem storedLineOf(const TransactionItem& row, bool withDiscounts);

// Cart lines from an order's stored lines, in stored order, each priced afresh from its product
// with a new row id; the stored line discount is carried only when `withDiscounts`. A line whose
// product this terminal does not know is dropped, or, with `keepUnknown`, kept with its stored
// name and price (an order imported from another terminal is paid with all its stored lines).
Task<std::vector<CartItem>> cartLinesOf(AppDatabase& db, std::vector<TransactionItem> rows,
                                        bool withDiscounts, bool keepUnknown = false);

struct SaleSigner {
  std::optional<std::string> businessId;
  std::optional<std::string> userId;
};

// Who an order stored here belongs to: the signed-in business and user, and this terminal's
// registered id ("unregistered" before it is enrolled).
struct OrderAuthor {
  std::string businessId;
  std::string userId;
  std::string deviceId;
};
// Throws when nobody is signed in.
Task<OrderAuthor> orderAuthorOf(AppDatabase& db, SaleSigner signer);

// The cart's order as a new open order by `author`, holding `items` (the cart's lines, or those
// not yet sent).
NewOpenOrder openOrderOf(const CartState& cart, const OrderAuthor& author,
                         std::vector<CartItem> items);

// Stores the cart's lines: a new open order bound to the cart when it is unbound, another kitchen
// round of its order when bound (no ticket for an order without a table: it is served at the
// counter). The lines leave the cart only once stored; gives the number of
// units sent (0 and nothing done for an empty cart). Throws when the store fails or nobody is
// signed in.
Task<int> sendCartToKitchen(AppDatabase& db, CartNotifier& cart, SaleSigner signer);

// A bound cart goes to payment with its stored order's lines: lines not yet sent are first added
// to the stored order as send does (so they are neither lost nor paid twice), then the cart is
// rebuilt from the stored lines with their discounts, and takes the order's customer (with the
// member's price the order is charged at), bill discount, voucher and stamp card. An unbound cart is left as it is.
// A cart bound to a refused sale is left as it is: it holds the corrected sale whole.
Task<void> readyCartForPayment(AppDatabase& db, CartNotifier& cart, SaleSigner signer);

// A stored order's customer as its cart shows it: the member's pricing the order is charged at and
// the customer's name.
struct StoredCustomer {
  MembershipPricing pricing;
  std::optional<std::string> name;
};
Task<StoredCustomer> storedCustomerOf(AppDatabase& db, Transaction order);
// Gives the cart the stored order's bill discount, voucher and stamp card reward.
void applyStoredBill(CartNotifier& cart, const Transaction& order);

// Takes one unit off a stored line of an unpaid order (or the whole line) in the stored order and
// works its totals out again: what staff change on a stored line is what the bill charges. Refused
// with the reason, changing nothing, while the order holds a charge to a guest's room: the folio
// lists the lines charged. Throws as TransactionChain::removeLine does otherwise.
Task<void> changeStoredLine(AppDatabase& db, std::string txnId, std::string itemId, bool wholeLine,
                            TaxConfig taxConfig);

// One unit more on a stored line of an unpaid order, in the stored order (a table's order sends
// that unit to the kitchen); refused as changeStoredLine is while a room charge stands.
Task<void> raiseStoredLine(AppDatabase& db, std::string txnId, std::string itemId,
                           TaxConfig taxConfig);

// Why the stored order's bill cannot be discounted (a room charge stands on it); nothing when it
// can. Asked before anything is offered, so staff are never asked to confirm what is refused.
std::optional<std::string> billDiscountRefusal(const StoredOrder& stored);

// Gives the cart's order the bill discount `type`/`value`/`reason` (no type clears it). An order
// already holding money (kept with it, or accepted with a received order) is charged what its
// stored total says, so the discount is stored on it first, and what was paid above the new
// total is given back when it is completed, as for a line taken off. Refused with the reason,
// changing nothing, while the order holds a charge to a guest's room: the folio keeps the
// charge, so the bill cannot come down under it. Any other cart takes the discount as it is.
Task<void> setBillDiscount(AppDatabase& db, CartNotifier& cart, std::optional<std::string> type,
                           std::optional<double> value, std::optional<std::string> reason);

// A completed sale the server gave up on ("failed").
bool isRefusedSale(const Transaction& sale);

// Adjust & Retry: the refused sale's lines are handed over to the next sale screen in a cart bound
// to the sale (and its table). Nothing is written: the sale stays refused until its corrected
// version is paid (TransactionChain::completeFailedTransaction).
Task<void> openRefusedSaleForEditing(AppDatabase& db, CartNotifier& cart, Transaction sale);

// A stored sale with its lines and payments.
struct StoredSale {
  std::optional<Transaction> sale;  // none when no sale has the id
  std::vector<TransactionItem> items;
  std::vector<TransactionPayment> payments;
};
// The sale by that id; its lines and payments are read only when it exists.
Task<StoredSale> loadStoredSale(AppDatabase& db, std::string id);

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_SALES_SALE_ORDERS_H_
