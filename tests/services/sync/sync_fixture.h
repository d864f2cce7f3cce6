// A terminal database on a fake clock, a fake server with the server's half of the sync, and a
// sync service between them. Sales are written straight into the stores.
#ifndef MORVANE_TESTS_SERVICES_SYNC_SYNC_FIXTURE_H_
#define MORVANE_TESTS_SERVICES_SYNC_SYNC_FIXTURE_H_

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/event_loop.h"
#include "app/core/log.h"
#include "app/database/app_database.h"
#include "app/database/daos/sync_dao.h"
#include "app/database/relational/value_text.h"
#include "app/services/api/api_client.h"
#include "app/services/sync/sync_service.h"
#include "database/tables/device_registration.h"
#include "database/tables/transaction_items.h"
#include "database/tables/transaction_payments.h"
#include "tests/database/sales_test_support.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_secure_store.h"
#include "tools/dev_server/dev_server.h"
#include "tools/dev_server/sync_backend.h"

namespace morvane::testing {

// Gives each test a sync service that talks over HTTP to an in-process server and keeps its rows
// in a database under a temporary directory. SetUp captures the log, starts the server, installs
// its endpoints and then builds the service, whose client is given the server's address. Tests
// seed rows with the enrolment and sale helpers, run the service, then look at the database, the
// requests the server received and the captured log lines. Database helpers block until their work
// is done, so their effects can be read on return. One fake clock is shared by the database, the
// client, the service and the seeded timestamps.
class SyncFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    previousSink_ = setLogSink([this](const std::string& line) { logged.push_back(line); });
    server.start();
    // Called here and not from a constructor, where a derived fixture's override would not be
    // reached.
    installEndpoints();
    sync = makeService();
  }
  void TearDown() override {
    // Released while the sink is still in place, so a line logged during its destruction still
    // lands in `logged`.
    sync.reset();
    setLogSink(previousSink_);
  }

  // The server's half of the sync, empty.
  virtual void installEndpoints() { backend = dev::SyncBackend::install(server); }

  static dev::DevServer::Options serverOptions() {
    dev::DevServer::Options options;
    options.requireAuth = false;
    return options;
  }

  // Without the client's own pauses between retries: a request is answered or it is not.
  ApiClient client() {
    ApiClientOptions options;
    options.baseUrl = server.apiUrl();
    options.store = store;
    // A raw pointer: the fixture keeps the clock alive, and `sync` is declared after it so that it
    // goes first.
    options.clock = clock.get();
    options.retryDelays = {};
    return ApiClient(std::move(options));
  }

  // Each call builds a separate service with its own client over the same database, store and
  // clock, so a test can replace `sync` or run a second one beside it.
  std::shared_ptr<SyncService> makeService(std::string fallbackId = SyncService::kUnknownDeviceId) {
    return std::make_shared<SyncService>(
        client(), db, std::move(fallbackId), [] { return true; }, clock);
  }

  DateTime now() const { return DateTime::fromTimePoint(clock->now()); }

  // Pass std::nullopt for a registration without a location; leaving the argument out gives
  // "loc-1".
  void enrol(std::optional<std::string> location = std::string("loc-1")) {
    runUntilDone(db->syncDao().saveDeviceRegistration(DeviceRegistrationCompanion::insert(
        "d-1", "Front till", "b1", "demo", "Demo", now(), {.locationId = std::move(location)})));
  }

  // A completed sale waiting for the server, with one line and one cash payment.
  void addSale(const std::string& id, std::int64_t seqNo,
               TransactionsCompanion::InsertOptions options = {},
               std::optional<DateTime> createdAt = std::nullopt) {
    // Defaults fill only what the caller left unset, and must do so before `options` is moved into
    // the row. The line (2 × 500 = 1000) and the payment stay at 1000 even when another grandTotal
    // is passed.
    if (!options.status.present()) options.status = "completed";
    if (!options.syncStatus.present()) options.syncStatus = "pending";
    if (!options.grandTotal.present()) options.grandTotal = 1000.0;
    TransactionsCompanion sale = saleRow(id, createdAt.value_or(now()), std::move(options), seqNo);
    AppDatabase& d = *db;
    // One transaction, so the sale never stands without its line and payment. Their ids derive
    // from the sale's: "s1" gives "s1-l1" and "s1-p1".
    runUntilDone(d.transaction([&d, sale, id](Connection& c) {
      c.insert(d.transactions(), sale);
      c.insert(d.transactionItems(),
               TransactionItemsCompanion::insert(id + "-l1", id, "p1", "Tea", 2, 500.0, 1000.0));
      c.insert(d.transactionPayments(),
               TransactionPaymentsCompanion::insert(id + "-p1", id, "cash", 1000.0));
    }));
  }

  void exec(std::string sql, SqlArgs args = {}) {
    runUntilDone(db->run(
        [sql = std::move(sql), args = std::move(args)](Connection& c) { c.execute(sql, args); }));
  }
  // The first column of the first row as text; none for no row or a null.
  std::optional<std::string> text(std::string sql, SqlArgs args = {}) {
    // Every return spells out the optional type because a lambda's deduced return type must be the
    // same at each of them.
    return runUntilDone(db->run([sql = std::move(sql), args = std::move(args)](Connection& c) {
      auto row = c.selectFirst(sql, args);
      if (!row || row->at(0).isNull()) return std::optional<std::string>();
      const SqlValue& v = row->at(0);
      switch (v.kind()) {
        case SqlValue::Kind::integer:
          return std::optional<std::string>(std::to_string(v.integer()));
        case SqlValue::Kind::real:
          return std::optional<std::string>(realText(v.real()));
        case SqlValue::Kind::text:
          return std::optional<std::string>(v.text());
        default:
          return std::optional<std::string>(v.debugText());
      }
    }));
  }
  // The column name is pasted into the statement because an identifier cannot be bound; the id is
  // bound. A missing sale and a null column both give none.
  std::optional<std::string> saleColumn(const std::string& id, const std::string& column) {
    return text("SELECT \"" + column + "\" FROM transactions WHERE id = ?", {id});
  }
  // No row or a null counts as 0, as with SUM over no rows. Text that does not start with a number
  // makes std::stoll throw.
  std::int64_t count(const std::string& sql, SqlArgs args = {}) {
    return std::stoll(text(sql, std::move(args)).value_or("0"));
  }

  std::vector<dev::DevRequest> pushes() const {
    return server.received("POST", "/api/v1/sync/push");
  }
  // "METHOD path" of every request so far, in order.
  std::vector<std::string> requestLines() const {
    std::vector<std::string> lines;
    for (const auto& r : server.received()) lines.push_back(r.method + " " + r.path);
    return lines;
  }
  bool logged_has(const std::string& part) const {
    for (const auto& line : logged) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }

  // Members initialise in this order: the zone comes before the clock, whose start is given in
  // local time (14:00 in Yangon is 07:30 UTC).
  LocalZone zone{"Asia/Yangon"};
  // Declared before the database so that the directory is removed only after the fixture has let
  // go of it.
  TempDir dir;
  std::shared_ptr<FakeClock> clock =
      std::make_shared<FakeClock>(DateTime::local(2025, 3, 1, 14, 0).toTimePoint());
  std::shared_ptr<AppDatabase> db =
      std::make_shared<AppDatabase>(std::make_shared<FixedDocumentsDir>(dir.path()), *clock);
  std::shared_ptr<FakeSecureStore> store = std::make_shared<FakeSecureStore>();
  dev::DevServer server{serverOptions()};
  // Assigned by installEndpoints; stays null if an override does not set it.
  std::shared_ptr<dev::SyncBackend> backend;
  std::shared_ptr<SyncService> sync;
  std::vector<std::string> logged;

 private:
  // The sink that was active before SetUp; restoring it matters because the test's own sink
  // captures `this`.
  LogSink previousSink_;
};

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_SERVICES_SYNC_SYNC_FIXTURE_H_
