// Storing one paid sale of five lines through the sale chain, from the createAndSaveTransaction
// call until its transaction has committed and the caller has resumed: the sequence read, the
// checksum, the sale with its lines and payment, the sequence row and the recipe consumption (each
// line's product has a recipe of two ingredients), on a file with the terminal's own settings.
// "floors" is that time in units of the disk's own fdatasync of 4 KiB, measured in the same run;
// the goal is at most 3.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/core/event_loop.h"
#include "app/database/app_database.h"
#include "app/services/sales/transaction_chain.h"
#include "bench/disk_floor.h"
#include "database/tables/ingredients.h"
#include "database/tables/recipe_items.h"
#include "database/tables/recipes.h"
#include "tests/support/temp_dir.h"

namespace morvane {
namespace {

void addRecipes(AppDatabase& db) {
  runUntilDone(db.transaction([&db](Connection& c) {
    for (int i = 0; i < 10; ++i) {
      c.insert(db.ingredients(), IngredientsCompanion{.id = fmt::format("ing{}", i),
                                                      .businessId = "b1",
                                                      .name = fmt::format("Ingredient {}", i),
                                                      .unit = "kg",
                                                      .baseUnit = "g",
                                                      .dimension = "mass"});
    }
    for (int p = 0; p < 5; ++p) {
      const std::string recipe = fmt::format("r{}", p);
      c.insert(
          db.recipes(),
          RecipesCompanion{.id = recipe, .businessId = "b1", .productId = fmt::format("p{}", p)});
      for (int k = 0; k < 2; ++k) {
        c.insert(db.recipeItems(),
                 RecipeItemsCompanion{.id = fmt::format("{}-{}", recipe, k),
                                      .businessId = "b1",
                                      .recipeId = recipe,
                                      .ingredientId = fmt::format("ing{}", 2 * p + k),
                                      .quantity = 0.05,
                                      .unit = "kg",
                                      .wastePct = 5.0});
      }
    }
  }));
}

NewSale fiveLineSale() {
  NewSale sale;
  sale.businessId = "b1";
  sale.userId = "u1";
  sale.deviceId = "d-1";
  for (int p = 0; p < 5; ++p) {
    sale.items.emplace_back(
        CartProduct{fmt::format("p{}", p), fmt::format("Product {}", p), 1500.0 + 250 * p},
        CartItemOptions{
            .quantity = 1 + p % 2,
            .selectedModifiers = {makeSelectedModifier("m1", "Large", 300, "g1", "Size")}});
  }
  sale.subtotal = 12000;
  sale.taxTotal = 600;
  sale.govtTaxTotal = 600;
  sale.grandTotal = 12600;
  sale.taxConfig = TaxConfig{tax_class::kTaxExcluded, 5, 0};
  sale.payment = {"cash", 13000, 400, std::nullopt};
  return sale;
}

void BM_StorePaidSaleOfFiveLines(benchmark::State& state) {
  testing::TempDir dir;
  AppDatabase db(std::make_shared<FixedDocumentsDir>(dir.path()));
  addRecipes(db);
  const NewSale sale = fiveLineSale();
  bench::DiskFloor disk(dir.file("floor"));
  using Clock = std::chrono::steady_clock;
  std::vector<double> saleMs;
  std::vector<double> syncMs;
  for (auto _ : state) {
    auto start = Clock::now();
    TransactionChain chain(db);  // the callers make one per action
    benchmark::DoNotOptimize(runUntilDone(chain.createAndSaveTransaction(sale)));
    saleMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    state.SetIterationTime(saleMs.back() / 1000);
    // The disk's floor right after, untimed: both meet the disk in the same state.
    start = Clock::now();
    disk.syncPage();
    syncMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  const auto median = [](std::vector<double> times) {
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    return times[times.size() / 2];
  };
  state.SetItemsProcessed(state.iterations());
  state.counters["fdatasync_us"] = median(syncMs) * 1000;
  state.counters["floors"] = median(saleMs) / median(syncMs);
}
// The work runs on the database worker while this thread waits on its loop: wall time counts.
BENCHMARK(BM_StorePaidSaleOfFiveLines)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace morvane
