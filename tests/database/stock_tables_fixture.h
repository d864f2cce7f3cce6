/*
 * Gives each test its own temporary directory and scratch database, and passes reads, inserts and
 * raw SQL through onWorker to a Connection, so that a test body can deal in whole rows.
 */
#pragma once

// The fixture of the stock tables' tests: a scratch database and readers of whole tables.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "database/tables/ingredients.h"
#include "database/tables/inventory_levels.h"
#include "database/tables/pending_stock_ops.h"
#include "database/tables/purchase_orders.h"
#include "database/tables/recipe_items.h"
#include "database/tables/recipes.h"
#include "database/tables/stock_deltas.h"
#include "database/tables/stock_takes.h"
#include "database/tables/stock_transfer_drafts.h"
#include "database/tables/stock_transfers.h"
#include "tests/database/database_test_support.h"

namespace morvane::testing {

class StockTablesTest : public ::testing::Test {
 protected:
  // Declared before db because db's initializer calls dir.file; destruction runs in reverse, so
  // the database object goes before its directory object.
  testing::TempDir dir;
  testing::ScratchDatabase db{dir.file("scratch.sqlite")};

  template <typename Table>
  std::vector<typename Table::Row> all(const Table& table) {
    // Ordering by id makes row positions independent of the order of insertion.
    return onWorker(db, [&table](Connection& c) { return c.selectRows(table, {}, {}, "\"id\""); });
  }
  template <typename Table, typename Record>
  void insert(const Table& table, const Record& record) {
    onWorker(db, [&](Connection& c) { c.insert(table, record); });
  }
  void exec(const std::string& sql) {
    onWorker(db, [&sql](Connection& c) { c.execute(sql); });
  }
};

}  // namespace morvane::testing
