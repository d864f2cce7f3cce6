// The open order of a table as its sheet shows it: the sale and its kitchen rounds, read once.
#ifndef MORVANE_APP_PROVIDERS_FLOOR_TABLE_ORDER_H_
#define MORVANE_APP_PROVIDERS_FLOOR_TABLE_ORDER_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/date_time.h"
#include "app/core/task.h"
#include "app/utils/app_colors.h"
#include "database/tables/kitchen_orders.h"
#include "database/tables/transactions.h"

namespace morvane {

class AppDatabase;

struct TableOrder {
  std::optional<Transaction> transaction;
  std::vector<KitchenOrder> rounds;  // by course number
};

// Nothing for a table without an order; the sale by that id and, when it exists, its rounds.
Task<TableOrder> loadTableOrder(std::shared_ptr<AppDatabase> db,
                                std::optional<std::string> transactionId);

// The quantities of every round's items added up ("qty" 1 when absent or null). A round whose
// items do not decode adds nothing, and within a round the count stops at the first "qty" that is
// not a whole number.
int totalItemQuantity(const std::vector<KitchenOrder>& rounds);

// Since the order was opened: "Just now" below a minute, then "25m", "2h 5m".
std::string orderElapsed(long long minutes);

struct RoundLook {
  const char* label;
  Color color;
};
// "completed" Done, "fired" Fired, "accepted" Accepted, "held" Held; anything else Pending.
RoundLook roundLook(const std::string& status);

// "Round <n> · HH:MM" of the round's creation, local time.
std::string roundTitle(const KitchenOrder& round);

// One line per item: "<qty>× <name>" and the notes in parentheses when present; nothing when the
// items do not decode as a list.
struct RoundLine {
  std::string text;
  std::optional<std::string> notes;
};
std::vector<RoundLine> roundLines(const std::string& items);

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_FLOOR_TABLE_ORDER_H_
