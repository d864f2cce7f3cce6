/*
 * Supplies the kitchen board with its tickets and turns their raw fields into card text, colours
 * and buttons. KitchenBoard follows one database query at a time and swaps it when the station
 * filter changes. The free functions keep no state: they parse a ticket's items JSON, describe its
 * wait and map its status to the actions a cook may take. applyKitchenAction writes the chosen
 * action through the same DAO that the board's queries come from.
 */
#include "app/providers/kitchen/kitchen_orders.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "app/database/app_database.h"
#include "app/database/daos/transaction_dao.h"
#include "app/utils/bounded_json.h"
#include "app/utils/text.h"

namespace morvane {
namespace {

using Json = nlohmann::json;

// The query's rows are already what the board publishes, so the conversion handed to
// SwitchingNotifier changes nothing.
std::vector<KitchenOrder> same(const std::vector<KitchenOrder>& orders) { return orders; }

// The "qty" written as text and read as a whole number: 3 and "3" count, 2.0 does not.
int quantityOf(const Json& qty) {
  if (qty.is_number_integer()) return qty.get<int>();
  if (!qty.is_string()) return 1;
  const std::string text = qty.get<std::string>();
  std::size_t used = 0;
  try {
    // stoi stops at the first character that is not part of the number, so the used length exposes
    // leftovers: "3x" uses 1 of 2 characters and counts as 1. Empty or overflowing text throws and
    // also counts as 1.
    const int value = std::stoi(text, &used);
    return used == text.size() ? value : 1;
  } catch (...) {
    return 1;
  }
}

}  // namespace

const Provider<StationFilter> kitchenStationFilterProvider(
    "kitchenStationFilterProvider", [](Ref&) { return std::make_shared<StationFilter>(); });

KitchenBoard::KitchenBoard(std::shared_ptr<AppDatabase> db, std::shared_ptr<StationFilter> filter)
    : SwitchingNotifier(&same), db_(std::move(db)), filter_(std::move(filter)) {
  // The first call covers the station already selected when the board is built; the listener
  // covers later changes.
  watch(filter_->state());
  filterChanges_ = filter_->listen([this](const std::optional<std::string>& s) { watch(s); });
}

void KitchenBoard::watch(const std::optional<std::string>& station) {
  TransactionDao& dao = db_->transactionDao();
  if (station) {
    follow(dao.watchKitchenOrdersByStation(*station), false);
  } else {
    follow(dao.watchKitchenOrders(), false);
  }
}

const Provider<KitchenBoard> kitchenOrdersProvider("kitchenOrdersProvider", [](Ref& ref) {
  return std::make_shared<KitchenBoard>(ref.watch(databaseProvider),
                                        ref.read(kitchenStationFilterProvider));
});

std::string extractOrderLabel(const KitchenOrder& order) {
  const Json items = parseBoundedJson(order.items);
  if (items.is_array() && !items.empty() && items[0].is_object() &&
      items[0].contains("table_name")) {
    const Json& name = items[0]["table_name"];
    // A string is taken as it is, since dump() would put quotes around it; a number such as 12 is
    // dumped to "12".
    return name.is_string() ? name.get<std::string>() : name.dump();
  }
  const std::string& id = order.transactionId;
  // An id of six characters or fewer is used whole; "ab12cd34ef" becomes "#CD34EF".
  const std::string tail = id.size() > 6 ? id.substr(id.size() - 6) : id;
  return "#" + asciiUpper(tail);
}

std::vector<KitchenItem> parseKitchenItems(const std::string& items) {
  const Json list = parseBoundedJson(items);
  if (!list.is_array()) return {};
  std::vector<KitchenItem> parsed;
  for (const Json& element : list) {
    if (!element.is_object()) return {};
    KitchenItem item;
    // The null default makes a missing key and an explicit null look alike: the name becomes
    // "Unknown" and the notes stay unset.
    const Json name = element.value("name", Json());
    if (!name.is_null())
      item.name = name.is_string() ? name.get<std::string>() : name.dump();
    else
      item.name = "Unknown";
    item.quantity = quantityOf(element.value("qty", Json()));
    const Json notes = element.value("notes", Json());
    if (!notes.is_null()) item.notes = notes.is_string() ? notes.get<std::string>() : notes.dump();
    parsed.push_back(std::move(item));
  }
  return parsed;
}

// The casts drop fractions: 3,900 seconds are 1 hour and 65 minutes, and 65 - 60 gives "1h 5m".
// Hours are the largest unit, so a full day reads "24h 0m".
std::string kitchenElapsed(std::chrono::milliseconds waited) {
  const auto hours = std::chrono::duration_cast<std::chrono::hours>(waited).count();
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(waited).count();
  if (hours >= 1) return std::to_string(hours) + "h " + std::to_string(minutes - 60 * hours) + "m";
  if (minutes >= 1) return std::to_string(minutes) + "m";
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(waited).count()) + "s";
}

KitchenAge kitchenAge(std::chrono::milliseconds waited) {
  // Whole minutes decide, so 7 minutes 59 seconds is still grey and 14 minutes 59 seconds still
  // amber.
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(waited).count();
  if (minutes < 8) return {AppColors::textSecondary, AppColors::border.withOpacity(0.4)};
  if (minutes < 15) return {AppColors::warning, AppColors::warning.withOpacity(0.5)};
  return {AppColors::error, AppColors::error.withOpacity(0.7)};
}

int kitchenColumns(int width) {
  // Both limits are exclusive: a width of exactly 900 gets 2 columns and 600 gets 1.
  if (width > 900) return 3;
  if (width > 600) return 2;
  return 1;
}

// An accepted ticket may be completed without being fired first. A status not named here shows its
// own text in upper case and offers no action.
KitchenStatusLook kitchenStatusLook(const std::string& status) {
  if (status == "pending") return {"PENDING", AppColors::warning, {KitchenAction::accept}};
  if (status == "accepted") {
    return {"ACCEPTED", Color{0xFF3B82F6}, {KitchenAction::fire, KitchenAction::complete}};
  }
  if (status == "fired") return {"FIRED", Color{0xFF14B8A6}, {KitchenAction::complete}};
  return {asciiUpper(status), AppColors::textMuted, {}};
}

// The database and the id are taken by value, so the coroutine keeps them while it is suspended,
// even if the tapped card has gone.
Task<void> applyKitchenAction(std::shared_ptr<AppDatabase> db, std::string id,
                              KitchenAction action) {
  TransactionDao& dao = db->transactionDao();
  std::int64_t changed = 0;
  switch (action) {
    case KitchenAction::accept:
      changed = co_await dao.acceptKitchenOrder(id);
      break;
    case KitchenAction::fire:
      changed = co_await dao.fireCourse(id);
      break;
    case KitchenAction::complete:
      changed = co_await dao.completeKitchenOrder(id);
      break;
  }
  (void)changed;  // 0 for a stale tap: the board already shows the ticket's newer state
}

}  // namespace morvane
