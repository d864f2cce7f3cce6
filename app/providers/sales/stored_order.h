// The stored order as every screen shows it: its row, its lines, its payments and, for a charge to
// a room among them, where the charge stands. It is read in one job and watched as one query, so
// that the cart, the payment page, the held list and the shift close agree with what is stored and
// follow it when the sync confirms a charge, another route changes a line, or the terminal starts
// again. What was paid or charged is never kept beside it.
#ifndef MORVANE_APP_PROVIDERS_SALES_STORED_ORDER_H_
#define MORVANE_APP_PROVIDERS_SALES_STORED_ORDER_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/provider.h"
#include "app/core/state_notifier.h"
#include "app/database/daos/room_charge_dao.h"
#include "app/database/relational/database.h"
#include "app/models/bill_totals.h"
#include "app/models/cart_item.h"
#include "app/models/payment_state.h"
#include "app/models/tax_config.h"
#include "database/tables/transaction_items.h"
#include "database/tables/transaction_payments.h"
#include "database/tables/transactions.h"

namespace morvane {

class AppDatabase;
class CartNotifier;

// One payment of a stored order; a charge to a room carries where it stands on the folio.
struct StoredPayment {
  TransactionPayment row;
  ChargeStanding standing = ChargeStanding::posted;  // posted for every other method
  std::string roomName;                              // "" unless a room charge
  bool operator==(const StoredPayment&) const = default;
};

struct StoredOrder {
  std::optional<Transaction> order;  // none when no order has the id
  std::vector<TransactionItem> items;
  std::vector<StoredPayment> payments;
  bool sentToKitchen = false;
  // The member discount of its customer's tier here, as its totals are worked out; none without.
  std::optional<double> membershipPercent;

  // The units of its lines.
  int itemCount() const;
  bool operator==(const StoredOrder&) const = default;
};

// What the order comes to once `added` (lines not stored yet) are stored with it: its stored and
// new lines priced as its totals are when they are stored, with its bill discount, voucher, stamp
// card reward and its member's tier. Without an order, the new lines alone.
BillTotals boundOrderTotals(const StoredOrder& stored, const std::vector<CartItem>& added,
                            const TaxConfig& taxConfig);

// Read in one job on the worker.
StoredOrder readStoredOrder(AppDatabase& db, Connection& c, const std::string& id);
Task<StoredOrder> loadStoredOrder(AppDatabase& db, std::string id);
std::shared_ptr<WatchedQuery<StoredOrder>> watchStoredOrder(AppDatabase& db, std::string id);

// Money an order holds that was taken outside this till before its sale was stored: a wallet
// payment, a charge to a guest's room (confirmed or not), payments a manager accepted for an order
// received from another terminal. Cash and card taken at the till are never kept on an unpaid
// order, so they are not named.
struct KeptMoney {
  double sure = 0;         // paid and counted toward the order
  double unconfirmed = 0;  // a room charge the server has not confirmed: may be on the folio
  // "Paid 6,825 K by MMQR", "Room charge 10,925 K, not confirmed": one phrase per payment.
  std::vector<std::string> phrases;

  bool any() const { return !phrases.empty(); }
  // The phrases joined by " · ".
  std::string text() const;
};
KeptMoney keptMoneyOf(const StoredOrder& stored);

// The stored order the cart is bound to, followed as it changes; nothing while the cart is not
// bound. A cart showing the order's stored lines (for its bill) has them rebuilt from each new
// reading, so a line changed elsewhere (the Edit panel, the stored order's own lines changed from
// the cart) is what the cart shows.
class BoundOrderNotifier : public StateNotifier<std::optional<StoredOrder>> {
 public:
  BoundOrderNotifier(std::shared_ptr<AppDatabase> db, std::shared_ptr<CartNotifier> cart);
  ~BoundOrderNotifier() override;

 private:
  void follow();
  void delivered(const std::string& id);
  static Task<void> refreshCart(BoundOrderNotifier* self, std::shared_ptr<bool> alive,
                                std::string id, StoredOrder stored);

  std::shared_ptr<AppDatabase> db_;
  std::shared_ptr<CartNotifier> cart_;
  std::optional<std::string> id_;
  std::shared_ptr<WatchedQuery<StoredOrder>> query_;
  Subscription cartSubscription_;
  Subscription querySubscription_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

extern const Provider<BoundOrderNotifier> boundOrderProvider;

// Money kept on orders that are not completed (held or open), by order id, for the held list and
// the shift close.
struct KeptOrder {
  Transaction order;
  KeptMoney money;
  bool operator==(const KeptOrder& other) const {
    return order.id == other.order.id && money.text() == other.money.text();
  }
};
std::vector<KeptOrder> readKeptOrders(AppDatabase& db, Connection& c);
extern const Provider<WatchedQuery<std::vector<KeptOrder>>> keptOrdersProvider;

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_SALES_STORED_ORDER_H_
