// The heaviest store work of the master-data pull: replacing the products table with the largest
// download the pull accepts (20000 rows, with 50 unsettled catalog edits laid over them and 500
// staged photo paths carried over), and one page of 5000 tombstones.
//
// The goal: a full replacement at that ceiling stays under one second on the database worker, so
// a resync never holds the one connection long enough for the sale screen to notice.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/core/event_loop.h"
#include "app/database/app_database.h"
#include "app/database/daos/sync_dao.h"
#include "database/tables/pending_catalog_ops.h"
#include "tests/support/temp_dir.h"

namespace morvane {
namespace {

using Json = nlohmann::ordered_json;

constexpr int kRows = 20'000;

std::vector<Json> serverProducts(int count, int version) {
  std::vector<Json> rows;
  rows.reserve(count);
  for (int i = 0; i < count; ++i) {
    Json row = Json::object();
    row["id"] = fmt::format("p{}", i);
    row["business_id"] = "b1";
    row["name"] = fmt::format("Product {}", i);
    row["category_id"] = fmt::format("c{}", i % 40);
    row["barcode"] = fmt::format("885{:010}", i);
    row["price"] = 1500.0 + i % 100;
    row["position"] = i;
    row["modifier_groups"] = Json::array({Json::object({{"id", "g1"}}), "g2"});
    row["custom_data"] = Json::object({{"colour", "red"}});
    row["data_version"] = version;
    rows.push_back(std::move(row));
  }
  return rows;
}

void prepare(AppDatabase& db) {
  runUntilDone(db.syncDao().replaceMasterTable("products", serverProducts(kRows, 1), 1));
  runUntilDone(db.transaction([&db](Connection& c) {
    for (int i = 0; i < 50; ++i) {
      const std::string id = fmt::format("p{}", i * 7);
      c.insert(db.pendingCatalogOps(), PendingCatalogOpsCompanion::insert(
                                           fmt::format("op{}", i), "product", id, "update",
                                           R"({"price": 99.5, "name": "Edited"})",
                                           DateTime::local(2025, 3, 1, 9, 0, i), {.entityId = id}));
    }
    c.execute(
        "UPDATE products SET local_image_path = '/photos/' || id || '.jpg' "
        "WHERE CAST(substr(id, 2) AS INTEGER) % 40 = 0");
  }));
}

void BM_ReplaceProductsAtTheCeiling(benchmark::State& state) {
  testing::TempDir dir;
  AppDatabase db(std::make_shared<FixedDocumentsDir>(dir.path()));
  prepare(db);
  int version = 2;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<Json> rows = serverProducts(kRows, version);
    state.ResumeTiming();
    runUntilDone(db.syncDao().replaceMasterTable("products", std::move(rows), version++));
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ReplaceProductsAtTheCeiling)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ApplyFiveThousandTombstones(benchmark::State& state) {
  testing::TempDir dir;
  AppDatabase db(std::make_shared<FixedDocumentsDir>(dir.path()));
  std::vector<std::string> ids;
  for (int i = 0; i < 5'000; ++i) ids.push_back(fmt::format("p{}", i * 4));
  for (auto _ : state) {
    state.PauseTiming();
    runUntilDone(db.syncDao().replaceMasterTable("products", serverProducts(kRows, 1), 1));
    state.ResumeTiming();
    runUntilDone(db.syncDao().applyDeletions("products", ids));
  }
  state.SetItemsProcessed(state.iterations() * ids.size());
}
BENCHMARK(BM_ApplyFiveThousandTombstones)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace morvane
