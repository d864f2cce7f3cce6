// The one way a cart's sale is paid and stored, whichever screen took the money.
//
// An unbound cart becomes a new chained sale; a cart bound to a stored order completes that order,
// after the order is checked not to have been taken over by another terminal. Once the chain has
// committed, the sale is final: the cart and the payment state are cleared before anything else
// happens, so no later failure (freeing the table, opening the drawer) can leave the order in the
// cart to be stored a second time; such failures come back as warnings for the receipt.
#ifndef MORVANE_APP_PROVIDERS_SALES_SALE_COMPLETION_H_
#define MORVANE_APP_PROVIDERS_SALES_SALE_COMPLETION_H_

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/task.h"
#include "app/models/bill_totals.h"
#include "app/models/cart_state.h"
#include "app/models/payment_state.h"
#include "app/services/hospitality/room_charge_order.h"

namespace morvane {

class AppDatabase;
class ProviderContainer;
struct BillDiscounts;
struct StoredOrder;
struct TakenPayment;
struct WaitingWallet;

// The cart's bill discount, voucher and stamp card as a stored order takes them.
BillDiscounts billDiscountsOf(const CartState& cart);

// The money of the cart's order as its completion will store it. For an unbound cart that is the
// cart's own totals; for a bound one the stored order's lines and customer's membership with the
// cart's bill discount and voucher, so that what is taken, the change and the stored grand total
// agree.
Task<BillTotals> payableTotals(AppDatabase& db, CartState cart);
// The same over the container's database.
Task<BillTotals> payableTotals(ProviderContainer* container, CartState cart);

// What the customer paid already for the cart's order: its stored payments, each amount less its
// change, which its payment asks only the difference for. A refused sale opened for correction
// has them; so has an order received from another terminal whose payments a manager accepted.
// Money taken outside the till (a wallet, a room's folio) counts once it is sure: a room charge the
// server has not confirmed is reported apart and pays nothing yet.
struct EarlierPayments {
  double amount = 0;
  bool forCorrection = false;  // paid for the refused sale now corrected
  // Labels of the methods that took money outside the till ("MMQR", "Room"), in stored order.
  std::vector<std::string> outsideMethods;
  double roomCharged = 0;  // of `amount`: charges on a guest's folio
  std::optional<UnconfirmedRoomCharge> unconfirmedCharge;
};
// Read from the stored order (see stored_order.h).
EarlierPayments earlierPaymentsOf(const StoredOrder& stored);
Task<EarlierPayments> paidEarlier(AppDatabase& db, CartState cart);
Task<EarlierPayments> paidEarlier(ProviderContainer* container, CartState cart);

// How the cart is being paid.
struct CartPayment {
  std::string method;
  double amount = 0;
  double change = 0;
  // Payments recorded earlier while paying in parts, stored before this one, in order.
  std::vector<PaymentEntry> earlier;
  bool withTabName = false;  // a new sale keeps the cart's tab name
  bool freeTable = true;
  bool openDrawer = false;  // when automatic opening is on
  // The due the paying page was opened for: the sale is stored only while the order still owes
  // exactly that, so a page left over one order never pays for another.
  std::optional<double> openedForDue;
  // Asked last, just before the sale is stored: false once the paying page has been left.
  // Not asked for money already taken outside the till, which is stored whatever the page does.
  std::function<bool()> stillWanted;
  // The payment is money already taken outside the till (a confirmed wallet payment, a posted
  // room charge): when the sale cannot be stored, it is kept with the order instead (see
  // keepTakenPayments).
  bool takenOutsideTill = false;
};

struct SaleCompletion {
  enum class Outcome {
    stored,
    transferred,  // another terminal took the order over: nothing stored
    failed,       // nothing stored; `error` says why
    abandoned,    // the paying page was left before the sale was stored: nothing stored
    kept,  // money taken outside the till, not stored as a sale: kept with the order; `error` why
  };
  Outcome outcome = Outcome::failed;
  std::string transactionId;
  std::string error;
  // Amber notes about steps after the sale was stored.
  std::vector<std::string> warnings;

  std::string receiptLocation() const { return "/pos/receipt?txn_id=" + transactionId; }
};

inline constexpr const char* kNoPrinterWarning = "No printer configured. Go to Settings.";
inline constexpr const char* kDrawerFailedWarning =
    "Cash drawer failed to open. Check the printer.";
inline constexpr const char* kOrderChangedError =
    "the order changed after this payment was opened. Nothing was stored; take the payment again";

// Stores the cart's sale paid as `payment`, then clears the cart and the payment state, frees the
// table and opens the drawer as asked, and moves the router to the receipt when `stillShown`
// says the paying screen is still up.
Task<SaleCompletion> completeCartSale(ProviderContainer* container, CartPayment payment,
                                      std::function<bool()> stillShown);

// Keeps money taken outside the till (and the parts paid before it, when paying in parts) with
// the cart's order, so that it outlives the page that took it: an unbound cart's order is stored
// as a held order carrying the payments and the cart is bound to it; a bound order takes them
// among its own. The payment state's record of them is then dropped: paying the order asks only
// the rest (paidEarlier). Throws what the store throws, changing nothing.
Task<void> keepTakenPayments(ProviderContainer* container, std::vector<TakenPayment> payments);

// A charge of `amount` to a guest's room for the cart's order, written ahead: the order keeps it
// as keepTakenPayments keeps a taken payment, in the transaction that queues the charge, before
// the request leaves. An unbound cart's order is stored as a held order and the cart is bound to
// it once that is written. Throws when the cart has no order to keep (no items).
Task<RoomChargeWriteAhead> roomChargeWriteAhead(ProviderContainer* container, double amount);

// A wallet payment the gateway opened for the cart's order, kept with that order before the
// customer is shown its code: an unbound cart's order is stored as a held order first and the cart
// bound to it, as for a room charge, so that a payment made while the terminal is down finds its
// order at the next start (waiting_wallet.h). Throws when the cart has no order to keep.
Task<void> keepWalletWaiting(ProviderContainer* container, WaitingWallet wallet);

inline constexpr const char* kKeptPaymentNote = " is kept with the order: collect only the rest";

// Whether the cart's bound order was taken over by another terminal (false for an unbound cart).
Task<bool> cartOrderTransferred(ProviderContainer* container);

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_SALES_SALE_COMPLETION_H_
