// Storing sales through the relational layer against the same rows through bare prepared
// statements of the C API, on files with the same settings. Each sale is one transaction with
// its row, three lines and one payment. The layer's figure includes the hop to the database
// worker and back to the main loop for every sale.
//
// Both files keep a write-ahead log. "durable" runs with full syncing, the terminal's own setting
// (every commit on disk when it returns), and reports the disk's fdatasync of 4 KiB measured in
// the same run; "unsynced" turns syncing off on both sides, which leaves the per-statement cost of
// the layer itself. The goals: a ratio of at most 1.1 durable and 1.3 unsynced.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "app/core/event_loop.h"
#include "app/database/app_database.h"
#include "bench/bare_sqlite.h"
#include "bench/disk_floor.h"
#include "database/tables/transaction_items.h"
#include "database/tables/transaction_payments.h"
#include "database/tables/transactions.h"
#include "tests/support/temp_dir.h"

namespace morvane {
namespace {

constexpr int kSales = 10'000;

const DateTime kCreated = DateTime::local(2025, 3, 1, 14, 5, 9);

// One sale through the records: validated, bound by column name, announced after commit.
struct StoreSale {
  const AppDatabase* db;
  int number;
  void operator()(Connection& c) const {
    const std::string id = fmt::format("s{}", number);
    c.insert(db->transactions(),
             TransactionsCompanion::insert(id, "b1", "u1", "d1", kCreated, number, "0f3a9c",
                                           {.tableId = std::nullopt,
                                            .status = "completed",
                                            .subtotal = 7500.0,
                                            .taxTotal = 375.0,
                                            .govtTaxTotal = 375.0,
                                            .serviceTaxTotal = 0.0,
                                            .discountTotal = 0.0,
                                            .grandTotal = 7875.0,
                                            .membershipPriced = true,
                                            .completedAt = kCreated,
                                            .syncStatus = "pending",
                                            .prevHash = "9e1b22"}));
    for (int line = 0; line < 3; ++line) {
      c.insert(db->transactionItems(),
               TransactionItemsCompanion::insert(fmt::format("{}-{}", id, line), id, "p1", "Tea", 1,
                                                 2500.0, 2500.0,
                                                 {.tax = 125.0,
                                                  .govtTax = 125.0,
                                                  .serviceTax = 0.0,
                                                  .taxIncluded = false,
                                                  .discount = 0.0,
                                                  .modifiers = "[]",
                                                  .notes = std::nullopt}));
    }
    c.insert(db->transactionPayments(),
             TransactionPaymentsCompanion::insert(id + "-pay", id, "cash", 10000.0,
                                                  {.changeAmount = 2125.0}));
  }
};

Task<void> storeThroughLayer(AppDatabase* db, int first, int end) {
  for (int number = first; number < end; ++number) {
    auto store = db->transaction(StoreSale{db, number});
    co_await std::move(store);
  }
}

// The same rows and values with hand-bound statements on the calling thread.
class BareStatements {
 public:
  BareStatements(const std::filesystem::path& file, const AppDatabase& schema, bool synced) {
    if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("open");
    for (const TableDescriptor* table : schema.allSchemaEntities()) {
      exec(table->createTableStatement().c_str());
    }
    exec("PRAGMA user_version = 20");
    exec("PRAGMA journal_mode = WAL");
    exec(synced ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = OFF");
    begin_ = prepare("BEGIN IMMEDIATE");
    commit_ = prepare("COMMIT");
    sale_ = prepare(
        "INSERT INTO \"transactions\" (\"id\", \"business_id\", \"user_id\", \"device_id\", "
        "\"table_id\", \"status\", \"subtotal\", \"tax_total\", \"govt_tax_total\", "
        "\"service_tax_total\", \"discount_total\", \"grand_total\", \"membership_priced\", "
        "\"created_at\", \"completed_at\", \"sync_status\", \"seq_no\", \"prev_hash\", "
        "\"checksum\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    line_ = prepare(
        "INSERT INTO \"transaction_items\" (\"id\", \"transaction_id\", \"product_id\", "
        "\"product_name\", \"quantity\", \"unit_price\", \"line_total\", \"tax\", \"govt_tax\", "
        "\"service_tax\", \"tax_included\", \"discount\", \"modifiers\", \"notes\") VALUES (?, ?, "
        "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    payment_ = prepare(
        "INSERT INTO \"transaction_payments\" (\"id\", \"transaction_id\", \"payment_method\", "
        "\"amount\", \"change_amount\") VALUES (?, ?, ?, ?, ?)");
  }
  ~BareStatements() {
    for (sqlite3_stmt* s : {begin_, commit_, sale_, line_, payment_}) sqlite3_finalize(s);
    sqlite3_close(db_);
  }

  void store(int number) {
    const std::string id = fmt::format("s{}", number);
    step(begin_);
    int i = 1;
    text(sale_, i++, id);
    text(sale_, i++, "b1");
    text(sale_, i++, "u1");
    text(sale_, i++, "d1");
    sqlite3_bind_null(sale_, i++);
    text(sale_, i++, "completed");
    for (double amount : {7500.0, 375.0, 375.0, 0.0, 0.0, 7875.0}) {
      sqlite3_bind_double(sale_, i++, amount);
    }
    sqlite3_bind_int64(sale_, i++, 1);
    sqlite3_bind_int64(sale_, i++, kCreated.unixSeconds());
    sqlite3_bind_int64(sale_, i++, kCreated.unixSeconds());
    text(sale_, i++, "pending");
    sqlite3_bind_int64(sale_, i++, number);
    text(sale_, i++, "9e1b22");
    text(sale_, i++, "0f3a9c");
    step(sale_);
    for (int line = 0; line < 3; ++line) {
      const std::string lineId = fmt::format("{}-{}", id, line);
      i = 1;
      text(line_, i++, lineId);
      text(line_, i++, id);
      text(line_, i++, "p1");
      text(line_, i++, "Tea");
      sqlite3_bind_int64(line_, i++, 1);
      for (double amount : {2500.0, 2500.0, 125.0, 125.0, 0.0}) {
        sqlite3_bind_double(line_, i++, amount);
      }
      sqlite3_bind_int64(line_, i++, 0);
      sqlite3_bind_double(line_, i++, 0.0);
      text(line_, i++, "[]");
      sqlite3_bind_null(line_, i++);
      step(line_);
    }
    const std::string paymentId = id + "-pay";
    text(payment_, 1, paymentId);
    text(payment_, 2, id);
    text(payment_, 3, "cash");
    sqlite3_bind_double(payment_, 4, 10000.0);
    sqlite3_bind_double(payment_, 5, 2125.0);
    step(payment_);
    step(commit_);
  }

 private:
  void exec(const char* sql) { bench::execOrThrow(db_, sql); }
  sqlite3_stmt* prepare(const char* sql) { return bench::prepareOrThrow(db_, sql); }
  static void text(sqlite3_stmt* statement, int index, const std::string& value) {
    sqlite3_bind_text(statement, index, value.data(), static_cast<int>(value.size()),
                      SQLITE_TRANSIENT);
  }
  void step(sqlite3_stmt* statement) {
    if (sqlite3_step(statement) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt* begin_ = nullptr;
  sqlite3_stmt* commit_ = nullptr;
  sqlite3_stmt* sale_ = nullptr;
  sqlite3_stmt* line_ = nullptr;
  sqlite3_stmt* payment_ = nullptr;
};

// Both ways in one run, alternating in chunks of 10 sales so that both meet the same disk (other
// programs' writes make a shared disk's sync time swing within a second).
void interleaved(benchmark::State& state, bool synced) {
  constexpr int kChunk = 10;
  for (auto _ : state) {
    testing::TempDir dir;
    AppDatabase db(std::make_shared<FixedDocumentsDir>(dir.file("layer")));
    runUntilDone(db.run([synced](Connection& c) {
      if (!synced) c.execute("PRAGMA synchronous = OFF");
    }));
    BareStatements statements(dir.file("bare.sqlite"), db, synced);
    using Clock = std::chrono::steady_clock;
    Clock::duration layerTime{}, bareTime{};
    for (int first = 1; first <= kSales; first += kChunk) {
      auto start = Clock::now();
      runUntilDone(storeThroughLayer(&db, first, first + kChunk));
      layerTime += Clock::now() - start;
      start = Clock::now();
      for (int number = first; number < first + kChunk; ++number) statements.store(number);
      bareTime += Clock::now() - start;
    }
    const double layerMs = std::chrono::duration<double, std::milli>(layerTime).count();
    const double bareMs = std::chrono::duration<double, std::milli>(bareTime).count();
    state.SetIterationTime((layerMs + bareMs) / 1000);
    state.counters["layer_ms"] = layerMs;
    state.counters["bare_ms"] = bareMs;
    state.counters["ratio"] = layerMs / bareMs;
    if (synced) state.counters["fdatasync_ms"] = bench::DiskFloor(dir.file("floor")).medianMs(200);
    db.close();
  }
}

void BM_StoreSales_Durable(benchmark::State& state) { interleaved(state, true); }
void BM_StoreSales_Unsynced(benchmark::State& state) { interleaved(state, false); }

BENCHMARK(BM_StoreSales_Durable)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreSales_Unsynced)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morvane
