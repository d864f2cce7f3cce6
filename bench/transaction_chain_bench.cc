// Storing one paid sale of five lines through the sale chain, from the createAndSaveTransaction
// call until its transaction has committed and the caller has resumed: the sequence read, the
// checksum, the sale with its lines and payment, the sequence row and the recipe consumption (each
// line's product has a recipe of two ingredients), on a file with the terminal's own settings.
// "floors" is that time in units of the disk's own fdatasync of 4 KiB, measured in the same run;
// the goal is at most 3.
//
// BM_SaleOverABacklog stores 1,000 such sales on a file that already holds 0, 5,000 or 50,000
// ingredient movements not yet settled by the server (a terminal offline for days), alternating in
// chunks of 10 with a bare SQLite transaction that writes the same rows (copied from a sale the
// chain stored, each with a fresh version-4 id as the chain gives it) with the same read of the
// sequence row, on a file of the same schema, settings and backlog. SQLite copies the bare file's
// log into it by itself, inside one commit in about twenty: that shows in its worst, not its median.
// Goals: the sale's median flat with the backlog (50,000 within 1.2 x none), at most 1.1 syncs of
// the disk per sale (the checkpoints' included), no sale above 3 x the median (no checkpoint in a
// sale), and the median within 1.2 x the bare transaction's.
// Each sale above 3 x the median is counted with what ran in it: a checkpoint that finished
// meanwhile, a sync beyond its commit's one, a thread of the process made to wait for a core
// (another program took it), a page fault that read the disk, and whether the process itself
// worked that much longer ("slow_cpu": its processor time also above 3 x the median's; the others
// waited, for a core or the disk). "slow_unexplained" has none of the first four.
// BM_SaleAndHoldOverStoredSales pays 200 five-line sales through the chain and holds 200 orders,
// alternating, on a file that already holds 0, 10,000 or 50,000 paid sales of earlier days (with
// their lines and payments, numbered as the terminal numbers them): a café's first day, two
// months and half a year. Goal: both medians flat with what is stored (50,000 within 1.2 x none).
// Run with TMPDIR on a tmpfs to see the sale against the bare transaction without the disk.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/core/event_loop.h"
#include "app/database/app_database.h"
#include "app/database/daos/sync_dao.h"
#include "app/providers/sales/cart_provider.h"
#include "app/providers/sales/held_orders.h"
#include "app/services/sales/transaction_chain.h"
#include "app/utils/uuid.h"
#include "bench/bare_sqlite.h"
#include "bench/disk_floor.h"
#include "database/tables/ingredients.h"
#include "database/tables/recipe_items.h"
#include "database/tables/recipes.h"
#include "tests/support/fake_membership_source.h"
#include "tests/support/sqlite_file_probe.h"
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

double processCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// What the process met during one sale, besides its own work.
struct SaleCircumstances {
  double cpuMs = 0;
  int checkpoints = 0;
  int syncs = 0;
  long preempted = 0;  // involuntary context switches
  long majorFaults = 0;
};

struct ProcessCounts {
  int checkpoints;
  int syncs;
  long preempted;
  long majorFaults;

  static ProcessCounts now(const AppDatabase& db, testing::SqliteFileProbe& probe) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return {db.completedCheckpoints(), probe.logSyncs() + probe.databaseSyncs(), usage.ru_nivcsw,
            usage.ru_majflt};
  }
  SaleCircumstances since(const ProcessCounts& before) const {
    return {0, checkpoints - before.checkpoints, syncs - before.syncs,
            preempted - before.preempted, majorFaults - before.majorFaults};
  }
};

double median(std::vector<double> times) {
  std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
  return times[times.size() / 2];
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

// `count` movements of sales the server has not confirmed, 10 per sale.
void addBacklog(sqlite3* db, int count) {
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO \"stock_deltas\" (\"id\", \"business_id\", \"ingredient_id\", "
                     "\"movement_type\", \"quantity_base\", \"transaction_id\", \"created_at\") "
                     "VALUES (?, 'b1', ?, 'sale', -52.5, ?, 1733000000000000)",
                     -1, &insert, nullptr);
  for (int i = 0; i < count; ++i) {
    const std::string id = fmt::format("backlog-{}", i);
    const std::string ingredient = fmt::format("ing{}", i % 10);
    const std::string sale = fmt::format("old-sale-{}", i / 10);
    sqlite3_bind_text(insert, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, ingredient.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, sale.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

// The rows of one stored sale written again as new sales with plain prepared statements, on a
// file opened past the probe (its syncs are not the terminal's). Each call is one transaction:
// the read of the sequence row, the sale, its lines, payment and movements, the sequence.
class BareSale {
 public:
  BareSale(const std::string& file, AppDatabase& source, const std::string& sourceFile,
           const std::string& saleId, int backlog) {
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, "unix") !=
        SQLITE_OK) {
      throw std::runtime_error("open");
    }
    exec("PRAGMA journal_mode = WAL");
    // The terminal's own settings. The cache's size matters: while the file grows, a cache not yet
    // full takes fresh memory for every new page a commit writes.
    exec("PRAGMA synchronous = FULL");
    exec("PRAGMA cache_size = -16384");
    const auto schema = runUntilDone(source.run([](Connection& c) {
      std::vector<std::string> statements;
      for (const SqlRow& row : c.select("SELECT \"sql\" FROM \"sqlite_master\" WHERE \"sql\" "
                                        "IS NOT NULL AND \"name\" NOT LIKE 'sqlite_%'")) {
        statements.push_back(row.at(0).text());
      }
      return statements;
    }));
    for (const std::string& statement : schema) exec(statement.c_str());
    addBacklog(db_, backlog);
    // The stored sale's rows, read through a second connection of the source file.
    sqlite3* stored = nullptr;
    sqlite3_open_v2(sourceFile.c_str(), &stored, SQLITE_OPEN_READONLY, "unix");
    copyRows(stored, "transactions", "\"id\" = ?", saleId);
    copyRows(stored, "transaction_items", "\"transaction_id\" = ?", saleId);
    copyRows(stored, "transaction_payments", "\"transaction_id\" = ?", saleId);
    copyRows(stored, "stock_deltas", "\"transaction_id\" = ?", saleId);
    sqlite3_close(stored);
    sequenceRead_ = prepare(
        "SELECT \"last_seq\", \"last_hash\" FROM \"device_sequence\" WHERE \"device_id\" = ? AND "
        "\"date\" = ?");
    sequenceWrite_ = prepare(
        "INSERT INTO \"device_sequence\" (\"device_id\", \"date\", \"last_seq\", \"last_hash\") "
        "VALUES (?, ?, ?, ?) ON CONFLICT(\"device_id\", \"date\") DO UPDATE SET \"last_seq\" = "
        "excluded.\"last_seq\", \"last_hash\" = excluded.\"last_hash\"");
  }
  ~BareSale() {
    for (Template& rows : templates_) {
      sqlite3_finalize(rows.insert);
      for (auto& row : rows.values) {
        for (sqlite3_value* value : row) sqlite3_value_free(value);
      }
    }
    sqlite3_finalize(sequenceRead_);
    sqlite3_finalize(sequenceWrite_);
    sqlite3_close(db_);
  }

  // The ids are version-4 UUIDs, as the terminal makes them: where they land in the key indexes
  // decides how many pages a commit writes.
  void store(int number) {
    const std::string sale = newUuidV4();
    exec("BEGIN IMMEDIATE");
    sqlite3_bind_text(sequenceRead_, 1, "d-1", -1, SQLITE_STATIC);
    sqlite3_bind_int64(sequenceRead_, 2, 20241202);
    sqlite3_step(sequenceRead_);
    sqlite3_reset(sequenceRead_);
    for (Template& rows : templates_) {
      for (const auto& row : rows.values) {
        for (std::size_t c = 0; c < row.size(); ++c) {
          const int at = static_cast<int>(c) + 1;
          if (static_cast<int>(c) == rows.idColumn) {
            const std::string id = newUuidV4();
            sqlite3_bind_text(rows.insert, at, id.c_str(), -1, SQLITE_TRANSIENT);
          } else if (static_cast<int>(c) == rows.saleColumn) {
            sqlite3_bind_text(rows.insert, at, sale.c_str(), -1, SQLITE_TRANSIENT);
          } else {
            sqlite3_bind_value(rows.insert, at, row[c]);
          }
        }
        step(rows.insert);
      }
    }
    sqlite3_bind_text(sequenceWrite_, 1, "d-1", -1, SQLITE_STATIC);
    sqlite3_bind_int64(sequenceWrite_, 2, 20241202);
    sqlite3_bind_int64(sequenceWrite_, 3, number);
    sqlite3_bind_text(sequenceWrite_, 4, sale.c_str(), -1, SQLITE_TRANSIENT);
    step(sequenceWrite_);
    exec("COMMIT");
  }

 private:
  struct Template {
    sqlite3_stmt* insert = nullptr;
    int idColumn = -1;
    int saleColumn = -1;  // transaction_id
    std::vector<std::vector<sqlite3_value*>> values;
  };

  void copyRows(sqlite3* stored, const char* table, const char* where, const std::string& sale) {
    sqlite3_stmt* read = nullptr;
    const std::string select = fmt::format("SELECT * FROM \"{}\" WHERE {}", table, where);
    sqlite3_prepare_v2(stored, select.c_str(), -1, &read, nullptr);
    sqlite3_bind_text(read, 1, sale.c_str(), -1, SQLITE_TRANSIENT);
    Template rows;
    std::string columns;
    std::string marks;
    for (int c = 0; c < sqlite3_column_count(read); ++c) {
      const std::string name = sqlite3_column_name(read, c);
      if (name == "id") rows.idColumn = c;
      if (name == "transaction_id") rows.saleColumn = c;
      columns += fmt::format("{}\"{}\"", c == 0 ? "" : ", ", name);
      marks += c == 0 ? "?" : ", ?";
    }
    while (sqlite3_step(read) == SQLITE_ROW) {
      std::vector<sqlite3_value*> row;
      for (int c = 0; c < sqlite3_column_count(read); ++c) {
        row.push_back(sqlite3_value_dup(sqlite3_column_value(read, c)));
      }
      rows.values.push_back(std::move(row));
    }
    sqlite3_finalize(read);
    rows.insert =
        prepare(fmt::format("INSERT INTO \"{}\" ({}) VALUES ({})", table, columns, marks).c_str());
    templates_.push_back(std::move(rows));
  }
  void exec(const char* sql) { bench::execOrThrow(db_, sql); }
  sqlite3_stmt* prepare(const char* sql) { return bench::prepareOrThrow(db_, sql); }
  void step(sqlite3_stmt* statement) {
    if (sqlite3_step(statement) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
    sqlite3_reset(statement);
  }

  sqlite3* db_ = nullptr;
  std::vector<Template> templates_;
  sqlite3_stmt* sequenceRead_ = nullptr;
  sqlite3_stmt* sequenceWrite_ = nullptr;
};

void BM_SaleOverABacklog(benchmark::State& state) {
  constexpr int kSales = 1'000;
  constexpr int kChunk = 10;
  const int backlog = static_cast<int>(state.range(0));
  testing::SqliteFileProbe& probe = testing::SqliteFileProbe::install();
  for (auto _ : state) {
    testing::TempDir dir;
    AppDatabase db(std::make_shared<FixedDocumentsDir>(dir.path()));
    addRecipes(db);
    runUntilDone(db.run([backlog](Connection& c) { addBacklog(c.handle(), backlog); }));
    const NewSale sale = fiveLineSale();
    TransactionChain first(db);
    const std::string stored = runUntilDone(first.createAndSaveTransaction(sale));
    BareSale bare(dir.file("bare.sqlite"), db, dir.file(AppDatabase::kFileName), stored, backlog);
    bench::DiskFloor disk(dir.file("floor"));
    using Clock = std::chrono::steady_clock;
    std::vector<double> saleMs;
    std::vector<SaleCircumstances> saleSeen;
    std::vector<double> bareMs;
    std::vector<double> bareCpu;
    double saleCpuMs = 0;  // of the whole process: the worker's and the checkpoint's threads too
    double bareCpuMs = 0;
    probe.resetCounts();
    for (int done = 0; done < kSales; done += kChunk) {
      for (int i = 0; i < kChunk; ++i) {
        const ProcessCounts counts = ProcessCounts::now(db, probe);
        const double cpu = processCpuMs();
        const auto start = Clock::now();
        TransactionChain chain(db);
        benchmark::DoNotOptimize(runUntilDone(chain.createAndSaveTransaction(sale)));
        saleMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        const double spent = processCpuMs() - cpu;
        saleCpuMs += spent;
        saleSeen.push_back(ProcessCounts::now(db, probe).since(counts));
        saleSeen.back().cpuMs = spent;
      }
      for (int i = 0; i < kChunk; ++i) {
        const double cpu = processCpuMs();
        const auto start = Clock::now();
        bare.store(done + i);
        bareMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        bareCpu.push_back(processCpuMs() - cpu);
        bareCpuMs += bareCpu.back();
      }
    }
    const int syncs = probe.logSyncs() + probe.databaseSyncs();
    const double saleMedian = median(saleMs);
    state.SetIterationTime(saleMedian / 1000);
    state.counters["sale_median_us"] = saleMedian * 1000;
    state.counters["bare_median_us"] = median(bareMs) * 1000;
    state.counters["vs_bare"] = saleMedian / median(bareMs);
    // The processor time alone: on a shared machine the wall times also hold the waits for a
    // core, which the sale (two threads, two hand-overs) meets more often than the bare loop.
    state.counters["cpu_vs_bare"] = saleCpuMs / bareCpuMs;
    state.counters["max_vs_median"] = *std::max_element(saleMs.begin(), saleMs.end()) / saleMedian;
    // The same for the bare transaction: what the machine's own noise does to a loop that has no
    // second thread and no checkpoint of ours.
    const double bareMedian = median(bareMs);
    state.counters["bare_max_vs_median"] =
        *std::max_element(bareMs.begin(), bareMs.end()) / bareMedian;
    state.counters["bare_slow"] = static_cast<double>(std::count_if(
        bareMs.begin(), bareMs.end(), [bareMedian](double ms) { return ms > 3 * bareMedian; }));
    std::vector<double> cpuMs;
    for (const SaleCircumstances& seen : saleSeen) cpuMs.push_back(seen.cpuMs);
    const double cpuMedian = median(cpuMs);
    state.counters["sale_cpu_median_us"] = cpuMedian * 1000;
    state.counters["bare_cpu_median_us"] = median(bareCpu) * 1000;
    int slow = 0, withCheckpoint = 0, withSyncs = 0, preempted = 0, faulted = 0, unexplained = 0;
    int working = 0;
    for (std::size_t i = 0; i < saleMs.size(); ++i) {
      if (saleMs[i] <= 3 * saleMedian) continue;
      const SaleCircumstances& seen = saleSeen[i];
      ++slow;
      withCheckpoint += seen.checkpoints > 0;
      withSyncs += seen.syncs > 1;
      preempted += seen.preempted > 0;
      faulted += seen.majorFaults > 0;
      working += seen.cpuMs > 3 * cpuMedian;
      unexplained += seen.checkpoints == 0 && seen.syncs <= 1 && seen.preempted == 0 &&
                     seen.majorFaults == 0;
    }
    state.counters["slow_sales"] = slow;
    state.counters["slow_checkpoint"] = withCheckpoint;
    state.counters["slow_extra_sync"] = withSyncs;
    state.counters["slow_preempted"] = preempted;
    state.counters["slow_major_fault"] = faulted;
    state.counters["slow_unexplained"] = unexplained;
    state.counters["slow_cpu"] = working;
    state.counters["syncs_per_sale"] = static_cast<double>(syncs) / kSales;
    state.counters["checkpoints"] = db.completedCheckpoints();
    state.counters["fdatasync_us"] = disk.medianMs(200) * 1000;
    db.close();
  }
}
BENCHMARK(BM_SaleOverABacklog)
    ->Arg(0)
    ->Arg(5'000)
    ->Arg(50'000)
    ->Iterations(1)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime();

// `count` paid sales of the 170 days before `today`, each with two lines and a cash payment, in
// one statement per table.
void addStoredSales(sqlite3* db, int count, std::int64_t today) {
  bench::execOrThrow(db, "BEGIN");
  sqlite3_stmt* sales = bench::prepareOrThrow(
      db,
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
      "INSERT INTO \"transactions\" (\"id\", \"business_id\", \"user_id\", \"device_id\", "
      "\"status\", \"grand_total\", \"created_at\", \"completed_at\", \"sync_status\", "
      "\"seq_no\", \"checksum\", \"held_number\") "
      "SELECT 'stored-' || i, 'b1', 'u1', 'd-1', 'completed', 4000, ? - (i % 170 + 1) * 86400 + "
      "i % 300, ? - (i % 170 + 1) * 86400 + i % 300, 'synced', i / 170 + 1, 'c0ffee', i / 170 + 1 "
      "FROM n");
  sqlite3_bind_int(sales, 1, count);
  sqlite3_bind_int64(sales, 2, today);
  sqlite3_bind_int64(sales, 3, today);
  sqlite3_step(sales);
  sqlite3_finalize(sales);
  bench::execOrThrow(
      db,
      "INSERT INTO \"transaction_items\" (\"id\", \"transaction_id\", \"product_id\", "
      "\"product_name\", \"quantity\", \"unit_price\", \"line_total\") "
      "SELECT \"id\" || '-1', \"id\", 'p0', 'Product 0', 1, 1500, 1500 FROM \"transactions\" "
      "UNION ALL SELECT \"id\" || '-2', \"id\", 'p1', 'Product 1', 1, 2500, 2500 FROM "
      "\"transactions\"");
  bench::execOrThrow(db,
                     "INSERT INTO \"transaction_payments\" (\"id\", \"transaction_id\", "
                     "\"payment_method\", \"amount\") SELECT \"id\" || '-cash', \"id\", "
                     "'cash', 4000 FROM \"transactions\"");
  bench::execOrThrow(db, "COMMIT");
}

void BM_SaleAndHoldOverStoredSales(benchmark::State& state) {
  constexpr int kEach = 200;
  const int stored = static_cast<int>(state.range(0));
  for (auto _ : state) {
    testing::TempDir dir;
    AppDatabase db(std::make_shared<FixedDocumentsDir>(dir.path()));
    addRecipes(db);
    const std::int64_t today =
        SyncDao::dayKey(DateTime::fromTimePoint(std::chrono::system_clock::now())).unixSeconds();
    runUntilDone(db.run([stored, today](Connection& c) {
      c.execute("INSERT INTO \"products\" (\"id\", \"business_id\", \"name\", \"price\") "
                "VALUES ('p0', 'b1', 'Product 0', 1500)");
      addStoredSales(c.handle(), stored, today);
    }));
    const NewSale sale = fiveLineSale();
    CartNotifier cart{[] { return std::make_shared<testing::FakeMembershipSource>(); }};
    cart.setTaxConfig({"no_tax", 0, 0});
    using Clock = std::chrono::steady_clock;
    std::vector<double> saleMs;
    std::vector<double> holdMs;
    for (int i = 0; i < kEach; ++i) {
      auto start = Clock::now();
      TransactionChain chain(db);
      benchmark::DoNotOptimize(runUntilDone(chain.createAndSaveTransaction(sale)));
      saleMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      cart.addItem({"p0", "Product 0", 1500});
      start = Clock::now();
      benchmark::DoNotOptimize(runUntilDone(holdCart(db, cart, SaleSigner{"b1", "u1"})));
      holdMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    state.SetIterationTime(median(saleMs) / 1000);
    state.counters["sale_median_us"] = median(saleMs) * 1000;
    state.counters["hold_median_us"] = median(holdMs) * 1000;
    db.close();
  }
}
BENCHMARK(BM_SaleAndHoldOverStoredSales)
    ->Arg(0)
    ->Arg(10'000)
    ->Arg(50'000)
    ->Iterations(1)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime();

}  // namespace
}  // namespace morvane
