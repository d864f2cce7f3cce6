// The database of the store tests (a new file on a fake clock in a fixed zone) with the log lines
// written meanwhile: the bench of the catalog, floor and master-data store tests.
#ifndef MORVANE_TESTS_DATABASE_CATALOG_DAO_FIXTURE_H_
#define MORVANE_TESTS_DATABASE_CATALOG_DAO_FIXTURE_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/event_loop.h"
#include "app/core/log.h"
#include "app/database/app_database.h"
#include "tests/database/sales_test_support.h"

namespace morvane::testing {

class CatalogDaoTest : public ::testing::Test {
 protected:
  CatalogDaoTest() {
    previousSink_ = setLogSink([this](const std::string& line) { logged_.push_back(line); });
  }
  ~CatalogDaoTest() override { setLogSink(previousSink_); }

  // The clock's moment as the database stores it.
  std::int64_t nowSeconds() const {
    return std::chrono::duration_cast<std::chrono::seconds>(clock.now().time_since_epoch()).count();
  }

  template <typename T>
  T await(Task<T> task) {
    return runUntilDone(std::move(task));
  }

  void exec(const std::string& sql) { base_.exec(sql); }
  // The first column of the first row as text; "NULL" for null, "" for no row.
  std::string scalar(const std::string& sql) {
    return onWorker(db, [sql](Connection& c) -> std::string {
      auto row = c.selectFirst(sql);
      if (!row) return "";
      const SqlValue& v = row->at(0);
      switch (v.kind()) {
        case SqlValue::Kind::null:
          return "NULL";
        case SqlValue::Kind::integer:
          return std::to_string(v.integer());
        case SqlValue::Kind::real:
          return std::to_string(v.real());
        case SqlValue::Kind::text:
          return v.text();
        default:
          return "?";
      }
    });
  }
  int count(const std::string& table, const std::string& where = "1") {
    return std::stoi(scalar("SELECT COUNT(*) FROM \"" + table + "\" WHERE " + where));
  }

  // Lines logged so far, and whether one of them is `line` exactly.
  const std::vector<std::string>& logged() const { return logged_; }
  bool wasLogged(const std::string& line) const {
    for (const auto& l : logged_) {
      if (l == line) return true;
    }
    return false;
  }
  void clearLog() { logged_.clear(); }

 private:
  SalesDatabase base_;

 protected:
  FakeClock& clock = base_.clock;
  AppDatabase& db = base_.db;

 private:
  LogSink previousSink_;
  std::vector<std::string> logged_;
};

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_DATABASE_CATALOG_DAO_FIXTURE_H_
