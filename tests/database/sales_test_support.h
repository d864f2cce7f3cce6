// Fixtures for the tests of the sales and bookkeeping stores: a database file of the real schema
// on a fake clock, a fixed local time zone, and small builders of sale rows.
#ifndef MORVANE_TESTS_DATABASE_SALES_TEST_SUPPORT_H_
#define MORVANE_TESTS_DATABASE_SALES_TEST_SUPPORT_H_

#include <stdlib.h>
#include <time.h>

#include <memory>
#include <optional>
#include <string>

#include "app/core/event_loop.h"
#include "app/database/app_database.h"
#include "database/tables/transactions.h"
#include "tests/database/database_test_support.h"
#include "tests/support/fake_clock.h"

namespace morvane::testing {

// Sets the process's local time zone for the lifetime of the object.
class LocalZone {
 public:
  explicit LocalZone(const char* zone) {
    if (const char* old = getenv("TZ")) saved_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~LocalZone() {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  LocalZone(const LocalZone&) = delete;
  LocalZone& operator=(const LocalZone&) = delete;

 private:
  std::optional<std::string> saved_;
};

// A new database file in a temporary directory, whose stores take "now" from `clock`. The zone is
// set first, so every time in a test reads in it (+06:30, where local and UTC days differ).
struct SalesDatabase {
  LocalZone zone{"Asia/Yangon"};
  TempDir dir;
  FakeClock clock{DateTime::local(2025, 3, 1, 14, 0).toTimePoint()};
  AppDatabase db{std::make_shared<FixedDocumentsDir>(dir.path()), clock};

  DateTime now() const { return DateTime::fromTimePoint(clock.now()); }
  void setNow(DateTime at) { clock.set(at.toTimePoint()); }

  template <typename F>
  auto onWorker(F fn) {
    return runUntilDone(db.run(std::move(fn)));
  }
  void exec(std::string sql, SqlArgs args = {}) {
    onWorker(
        [sql = std::move(sql), args = std::move(args)](Connection& c) { c.execute(sql, args); });
  }
  // The first column of the first row; a null or no row reads as none.
  std::optional<SqlValue> scalar(std::string sql, SqlArgs args = {}) {
    return onWorker([sql = std::move(sql), args = std::move(args)](Connection& c) {
      auto row = c.selectFirst(sql, args);
      return row && !row->at(0).isNull() ? std::optional<SqlValue>(row->at(0)) : std::nullopt;
    });
  }
};

// A sale row with the required columns; the other members as given.
inline TransactionsCompanion saleRow(std::string id, DateTime createdAt,
                                     TransactionsCompanion::InsertOptions options = {},
                                     std::int64_t seqNo = 1) {
  return TransactionsCompanion::insert(std::move(id), "b1", "u1", "d1", createdAt, seqNo, "c0ffee",
                                       std::move(options));
}

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_DATABASE_SALES_TEST_SUPPORT_H_
