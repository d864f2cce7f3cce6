// Orders put aside on this terminal: hold, recall, and the tabs' add-to and close.
//
// An order that has a link in the device's chain (it was sent to the kitchen, so it holds a
// sequence number and checksum) is never deleted here: deleting it would leave a gap in the
// day's sequence and orphan its kitchen tickets. Recall and Close bind the cart to such an order
// instead, and its payment completes it in place. A link that is never pushed is not a fault in
// itself: an order handed to another terminal by QR codes keeps its link here, marked
// "transferred", and is never pushed, while this terminal's later sales still are. An order
// imported from another terminal (prev_hash "qr-transfer", outside this chain) is bound and paid
// in place too. An order held from an unbound cart ("local", outside the chain) moves back into
// the cart on Recall and stays stored, "recalled", until the cart's order is stored in its place
// (held again, paid, sent to the kitchen, kept with money taken) or the cart is cleared, so that
// a crash meanwhile loses nothing; a tab of that kind taken up from the tabs screen is moved into
// the chain instead, so leaving the sale screen never loses it.
#ifndef MORVANE_APP_PROVIDERS_SALES_HELD_ORDERS_H_
#define MORVANE_APP_PROVIDERS_SALES_HELD_ORDERS_H_

#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/core/date_time.h"
#include "app/core/provider.h"
#include "app/core/task.h"
#include "app/database/relational/database.h"
#include "app/providers/sales/sale_orders.h"
#include "database/tables/transaction_items.h"
#include "database/tables/transactions.h"

namespace morvane {

class AppDatabase;
class CartNotifier;

inline constexpr char kTransferredOrderMessage[] =
    "This order was transferred to another device and can no longer be recalled.";

// A stored order that may no longer be taken up here: moved to another terminal, or no longer
// in the state the action needs.
class OrderUnavailableError : public std::runtime_error {
 public:
  OrderUnavailableError() : std::runtime_error(kTransferredOrderMessage) {}
};

// The checksum of an order held outside the chain: a 32-bit FNV-1a hash of its id in lower-case
// hexadecimal, which no chained checksum (SHA-256) can be mistaken for.
std::string heldOrderChecksum(const std::string& id);

// Stores the cart's lines and clears the cart; nothing for an empty cart. An unbound cart becomes
// one "held" order outside the chain ("local", the day's next number read but not taken), under
// the cart's order id: holding the same cart again, from this screen or another, rewrites that
// row and never adds a second. A bound
// cart first stores its unsent lines as a kitchen send does, then its order is marked "held".
// Gives the held order's id (none for an empty cart). Throws OrderUnavailableError, changing
// nothing, when the bound order was transferred or is no longer "open"; other failures leave the
// cart as it was.
Task<std::optional<std::string>> holdCart(AppDatabase& db, CartNotifier& cart, SaleSigner signer);

// The name a held order is listed under: its tab name, else "Order #" and its number.
std::string heldOrderTitle(const Transaction& order);

// What became of the order in the cart when a route was about to put another order there.
struct CartSetAside {
  enum class Outcome {
    nothingToKeep,  // no lines: the cart holds nothing its stored order (if any) does not
    held,           // held as Hold does, listed under `name`
    cannotBeHeld,   // nothing changed: the caller asks before dropping it (`name` says what it is)
  };
  Outcome outcome = Outcome::nothingToKeep;
  std::string name;
};

// Every route that puts a stored order into the cart (Recall, a table, a tab, a refused sale
// opened for editing, a fresh sale screen) calls this first, so that no order staff entered is
// dropped: a cart with lines is held, under its tab's or table's name, else its number. The
// correction of a refused sale cannot be held (the sale is already completed and stays in the
// failed-sales review): it is left as it is for the caller to ask. Throws as holdCart does.
Task<CartSetAside> setCartAside(AppDatabase& db, CartNotifier& cart, SaleSigner signer);

// Whether the cart is bound to a stored order (a tab, a table) and holds lines not stored with
// it. The correction of a refused sale holds the whole sale, not lines to add: false for it.
Task<bool> holdsUnsentLines(AppDatabase& db, CartNotifier& cart);

// Takes a held order back into the cart. Throws OrderUnavailableError (nothing changes) for an
// order transferred or no longer held. A chained order becomes "open" again and the cart is bound
// to it; a local one gives its lines back at the prices and line discounts they were held at, and
// is marked recalled (see above). No line is dropped. Gives the names of the products no longer
// in the catalog, for goneProductsNotice.
Task<std::vector<std::string>> recallHeldOrder(AppDatabase& db, CartNotifier& cart,
                                               Transaction order,
                                               std::vector<TransactionItem> items);
// What staff are told of the recalled lines whose products are gone from the catalog; empty for
// none.
std::string goneProductsNotice(const std::vector<std::string>& names);

// Readies a tab for payment: the cart is bound to it with its stored lines. A tab held outside
// the chain first takes its place in the chain (its lines at the prices they were held at), so it
// stays listed until it is paid. Throws OrderUnavailableError for a transferred tab, or one
// no longer open or held.
Task<void> closeTab(AppDatabase& db, CartNotifier& cart, Transaction tab, SaleSigner signer);

// Hands the sale screen the tab with its name and customer and no table, bound to the cart: its
// stored lines show as sent and it stays listed. A tab held outside the chain first takes its
// place in the chain, as for Close. Throws OrderUnavailableError as Close does.
Task<void> addToTab(AppDatabase& db, CartNotifier& cart, Transaction tab);
// "Clear cart": the cart is emptied at once, and a recalled order it held is dropped with it.
Task<void> clearCart(AppDatabase& db, CartNotifier& cart);
// Hands the sale screen a fresh cart under this (already trimmed) tab name.
void startNewTab(CartNotifier& cart, std::string name);

// The stored lines of a held order, for Recall; none when the order was transferred to another
// terminal.
Task<std::optional<std::vector<TransactionItem>>> heldOrderLines(AppDatabase& db, std::string id);

// An order this terminal still holds (held, recalled or open, not marked transferred) whose code
// it showed to another terminal, and when it last did: until staff confirm the transfer, the
// other terminal may hold it too and take its money.
struct ShownByCode {
  std::string orderId;
  DateTime shownAt;
};
std::vector<ShownByCode> readShownByCode(AppDatabase& db, Connection& c);
// When the order `id` was last shown by code, as readShownByCode tells; nothing otherwise.
Task<std::optional<DateTime>> shownByCodeAt(AppDatabase& db, std::string id);
// "Shown by code to another terminal at 15:00", in local time.
std::string shownByCodeNotice(DateTime shownAt);
// The orders shown by code and not confirmed, watched.
extern const Provider<WatchedQuery<std::vector<ShownByCode>>> shownByCodeProvider;

// When the order `id` was last shown by code, when staff have not said since then to take payment
// for it here; nothing otherwise. The answer belongs to the showing it was given for: the order
// shown again, the other terminal may hold that newer showing (and may have been paid for it), so
// the question is asked again, also after a restart.
Task<std::optional<DateTime>> shownByCodeUnanswered(AppDatabase& db, std::string id);
// Keeps staff's "Take Payment Here" for the showing of `id` at `shownAt`. A showing made since
// the question was put is not covered: it is asked about at the next Pay.
Task<void> keepTakePaymentHere(AppDatabase& db, std::string id, DateTime shownAt);

// Held orders, newest first.
extern const Provider<WatchedQuery<std::vector<Transaction>>> heldOrdersProvider;
// Open and held orders with a tab name, newest first.
extern const Provider<WatchedQuery<std::vector<Transaction>>> openTabsProvider;

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_SALES_HELD_ORDERS_H_
