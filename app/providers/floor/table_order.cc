/*
 * Reads a table's sale with its kitchen rounds and turns them into the sheet's text.
 * `loadTableOrder` does the database reads; the other functions work on the loaded values alone.
 * Each round holds its items as JSON text, which `itemList` decodes afresh for both the total and
 * the lines.
 */
#include "app/providers/floor/table_order.h"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <utility>

#include "app/database/app_database.h"
#include "app/database/daos/transaction_dao.h"
#include "app/utils/bounded_json.h"
#include "app/utils/formatters.h"

namespace morvane {
namespace {

using Json = nlohmann::json;

// A value that is not a list becomes an empty one, so the loops over it simply do nothing.
Json itemList(const std::string& items) {
  Json list = parseBoundedJson(items);
  return list.is_array() ? list : Json::array();
}

}  // namespace

// The shared pointer held by the coroutine keeps the database alive across both awaits.
Task<TableOrder> loadTableOrder(std::shared_ptr<AppDatabase> db,
                                std::optional<std::string> transactionId) {
  TableOrder order;
  if (!transactionId) co_return order;
  order.transaction = co_await db->transactionDao().getTransaction(*transactionId);
  if (!order.transaction) co_return order;
  order.rounds = co_await db->transactionDao().getKitchenOrdersForTransaction(*transactionId);
  // Stable, so rounds with the same course number keep the order the DAO returned.
  std::stable_sort(
      order.rounds.begin(), order.rounds.end(),
      [](const KitchenOrder& a, const KitchenOrder& b) { return a.courseNumber < b.courseNumber; });
  co_return order;
}

int totalItemQuantity(const std::vector<KitchenOrder>& rounds) {
  int total = 0;
  for (const KitchenOrder& round : rounds) {
    for (const Json& item : itemList(round.items)) {
      // `value` throws on anything but an object, so a bare item is treated as having no "qty" and
      // counts 1.
      const Json qty = item.is_object() ? item.value("qty", Json()) : Json();
      if (qty.is_null()) {
        total += 1;
      } else if (qty.is_number_integer()) {
        total += qty.get<int>();
      } else {
        // Leaves this round only, keeping what it has added: quantities 2, absent, "3", 4 add 2 +
        // 1 = 3, and the next round is still counted.
        break;
      }
    }
  }
  return total;
}

std::string orderElapsed(long long minutes) {
  return minutes < 1 ? "Just now" : Formatters::minutesAge(minutes);
}

RoundLook roundLook(const std::string& status) {
  if (status == "completed") return {"Done", AppColors::success};
  if (status == "fired") return {"Fired", AppColors::warning};
  if (status == "accepted") return {"Accepted", Color{0xFF3B82F6}};
  if (status == "held") return {"Held", AppColors::textMuted};
  return {"Pending", AppColors::textMuted};
}

std::string roundTitle(const KitchenOrder& round) {
  const DateTime::Fields at = round.createdAt.toLocal().fields();
  return fmt::format("Round {} · {:02d}:{:02d}", round.courseNumber, at.hour, at.minute);
}

std::vector<RoundLine> roundLines(const std::string& items) {
  std::vector<RoundLine> lines;
  for (const Json& item : itemList(items)) {
    // Entries that are not objects get no line, although `totalItemQuantity` counts each it
    // reaches as 1.
    if (!item.is_object()) continue;
    const Json qty = item.value("qty", Json());
    const Json name = item.value("name", Json());
    const Json notes = item.value("notes", Json());
    RoundLine line;
    // A text quantity is used as it stands, since `dump` would put quotes around it; a number such
    // as 1.5 is dumped to "1.5".
    line.text = (qty.is_null()     ? std::string("1")
                 : qty.is_string() ? qty.get<std::string>()
                                   : qty.dump()) +
                "× " + (name.is_string() ? name.get<std::string>() : std::string());
    // Empty notes are left unset, the same as absent ones.
    if (notes.is_string() && !notes.get<std::string>().empty())
      line.notes = notes.get<std::string>();
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace morvane
