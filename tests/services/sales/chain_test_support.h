// A scratch database of the real schema for the sale chain's tests: a fixed local zone, a fake
// clock that keeps microseconds, ids handed out in a known order, and a text dump of every table.
#ifndef MORVANE_TESTS_SERVICES_SALES_CHAIN_TEST_SUPPORT_H_
#define MORVANE_TESTS_SERVICES_SALES_CHAIN_TEST_SUPPORT_H_

#include <fmt/format.h>
#include <sqlite3.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/database/app_database.h"
#include "app/models/cart_item.h"
#include "tests/database/sales_test_support.h"
#include "tests/support/first_value_text.h"

namespace morvane::testing {

// The given ids first, then "x1", "x2", ...
class ScriptedIds {
 public:
  explicit ScriptedIds(std::vector<std::string> first = {}) : queue_(first.begin(), first.end()) {}
  std::string next() {
    if (!queue_.empty()) {
      std::string id = std::move(queue_.front());
      queue_.pop_front();
      return id;
    }
    return "x" + std::to_string(++counter_);
  }
  std::function<std::string()> source() {
    return [this] { return next(); };
  }

 private:
  std::deque<std::string> queue_;
  int counter_ = 0;
};

// A local time of the test's zone; read only once the zone is set.
struct LocalTime {
  int year = 2024, month = 1, day = 2, hour = 3, minute = 4, second = 5, millisecond = 6,
      microsecond = 7;
  DateTime toDateTime() const {
    return DateTime::local(year, month, day, hour, minute, second, millisecond, microsecond);
  }
};

// Every row of every table of `db`, in rowid order, as one text.
inline std::string dumpTables(Database& db) {
  return runUntilDone(db.run([](Connection& c) {
    std::string out;
    std::vector<std::string> tables;
    sqlite3_exec(
        c.handle(),
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
        "ORDER BY name",
        [](void* into, int, char** values, char**) {
          static_cast<std::vector<std::string>*>(into)->push_back(values[0]);
          return 0;
        },
        &tables, nullptr);
    for (const std::string& table : tables) {
      out += "== " + table + "\n";
      const std::string sql = "SELECT * FROM \"" + table + "\" ORDER BY rowid";
      sqlite3_exec(
          c.handle(), sql.c_str(),
          [](void* into, int n, char** values, char**) {
            auto* text = static_cast<std::string*>(into);
            for (int i = 0; i < n; ++i) *text += (values[i] ? values[i] : "NULL") + std::string("|");
            *text += "\n";
            return 0;
          },
          &out, nullptr);
    }
    return out;
  }));
}

struct ChainDatabase {
  explicit ChainDatabase(LocalTime start = {}) : clock(start.toDateTime().toTimePoint()) {}

  LocalZone zone{"Asia/Yangon"};  // before the clock: its start is a time of this zone
  TempDir dir;
  FakeClock clock;
  AppDatabase db{std::make_shared<FixedDocumentsDir>(dir.path()), clock};

  template <typename F>
  auto onWorker(F fn) {
    return runUntilDone(db.run(std::move(fn)));
  }
  // Flour (kept in grams) and the recipe of product "p1": 0.1 kg of flour per unit sold.
  void addFlourRecipe() {
    exec(
        "INSERT INTO \"ingredients\" (\"id\", \"business_id\", \"name\", \"unit\", "
        "\"base_unit\", \"dimension\") VALUES ('flour', 'b1', 'Flour', 'kg', 'g', 'mass')");
    exec(
        "INSERT INTO \"recipes\" (\"id\", \"business_id\", \"product_id\") "
        "VALUES ('r1', 'b1', 'p1')");
    exec(
        "INSERT INTO \"recipe_items\" (\"id\", \"business_id\", \"recipe_id\", "
        "\"ingredient_id\", \"quantity\") VALUES ('ri1', 'b1', 'r1', 'flour', 0.1)");
  }
  void exec(std::string sql, SqlArgs args = {}) {
    onWorker(
        [sql = std::move(sql), args = std::move(args)](Connection& c) { c.execute(sql, args); });
  }
  // The first column of the first row as text (a number in its shortest form); "NULL" for a null,
  // "" for no row.
  std::string text(std::string sql, SqlArgs args = {}) {
    return onWorker([sql = std::move(sql), args = std::move(args)](Connection& c) {
      return firstValueText(c, sql, args);
    });
  }
  double number(std::string sql, SqlArgs args = {}) { return std::stod(text(sql, args)); }
  std::int64_t count(const std::string& table, std::string where = "1", SqlArgs args = {}) {
    return std::stoll(text("SELECT COUNT(*) FROM \"" + table + "\" WHERE " + where, args));
  }

  // The payments of the order `txn` in the order stored, "method amount change;" each.
  std::string payments(const std::string& txn) {
    return onWorker([txn](Connection& c) {
      std::string out;
      for (const auto& row : c.select("SELECT \"payment_method\", \"amount\", \"change_amount\" "
                                      "FROM \"transaction_payments\" WHERE \"transaction_id\" = ? "
                                      "ORDER BY rowid",
                                      {txn})) {
        out += fmt::format("{} {} {};", row.at(0).text(), row.at(1).real(), row.at(2).real());
      }
      return out;
    });
  }

  // Every row of every table, in rowid order, as one text.
  std::string dump() { return dumpTables(db); }
};

inline CartItem line(std::string productId, double price, int quantity,
                     std::vector<SelectedModifier> modifiers = {},
                     std::optional<std::string> notes = std::nullopt) {
  return CartItem(
      CartProduct{productId, "Product " + productId, price},
      {.quantity = quantity, .selectedModifiers = std::move(modifiers), .notes = std::move(notes)});
}

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_SERVICES_SALES_CHAIN_TEST_SUPPORT_H_
