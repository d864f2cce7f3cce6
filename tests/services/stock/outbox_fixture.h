// A terminal database, a sync service and the fake server it talks to, on a clock that moves only
// when told: the bench for the stock, waste, hotel and service-desk pushes.
#ifndef MORVANE_TESTS_SERVICES_STOCK_OUTBOX_FIXTURE_H_
#define MORVANE_TESTS_SERVICES_STOCK_OUTBOX_FIXTURE_H_

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "app/core/documents_dir.h"
#include "app/core/event_loop.h"
#include "app/core/log.h"
#include "app/database/app_database.h"
#include "app/services/sync/sync_service.h"
#include "tests/database/database_test_support.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_secure_store.h"
#include "tools/dev_server/dev_server.h"

namespace morvane::testing {

class OutboxTest : public ::testing::Test {
 protected:
  using Json = nlohmann::json;
  using DevReply = dev::DevReply;
  using DevRequest = dev::DevRequest;

  // 10 March 2025, 09:30 local time: the tests' "now".
  OutboxTest()
      : clock(std::make_shared<FakeClock>(DateTime::local(2025, 3, 10, 9, 30).toTimePoint())) {
    previousSink = setLogSink([this](const std::string& line) { logged.push_back(line); });
    dev::DevServer::Options options;
    options.requireAuth = false;
    server = std::make_unique<dev::DevServer>(options);
    server->start();
    db = std::make_shared<AppDatabase>(std::make_shared<FixedDocumentsDir>(dir.path()), *clock);
    ApiClientOptions o;
    o.baseUrl = server->apiUrl();
    o.store = std::make_shared<FakeSecureStore>(std::map<std::string, std::string>{
        {"jwt", "tok"}, {"token_origin", ApiClient::originOf(server->apiUrl())}});
    o.clock = clock.get();
    o.retryDelays = {};  // a lost answer is the next run's business here
    sync = std::make_shared<SyncService>(
        ApiClient(o), db, "dev-1", [] { return true; }, clock);
  }
  ~OutboxTest() override { setLogSink(previousSink); }

  DateTime now() const { return DateTime::fromTimePoint(clock->now()); }
  void advanceMinutes(int minutes) { clock->advance(std::chrono::minutes(minutes)); }

  template <typename T>
  T await(Task<T> task) {
    return runUntilDone(std::move(task));
  }
  // Runs fn on the database worker inside one transaction.
  template <typename F>
  auto exec(F fn) {
    return runUntilDone(db->transaction(std::move(fn)));
  }
  void sql(const std::string& statement, SqlArgs args = {}) {
    exec([statement, args](Connection& c) { c.execute(statement, args); });
  }
  // The first column of the first row, as text ("<null>" for null, "" for no row).
  std::string scalar(const std::string& query, SqlArgs args = {}) {
    return exec([query, args](Connection& c) -> std::string {
      const auto row = c.selectFirst(query, args);
      if (!row) return "";
      const SqlValue& value = row->at(0);
      if (value.isNull()) return "<null>";
      if (value.kind() == SqlValue::Kind::text) return value.text();
      if (value.kind() == SqlValue::Kind::real) return nlohmann::json(value.real()).dump();
      return std::to_string(value.integer());
    });
  }

  // The bodies of the requests that reached `path` under the API, parsed.
  std::vector<Json> bodies(const std::string& method, const std::string& path) const {
    std::vector<Json> out;
    for (const auto& r : server->received(method, std::string(dev::DevServer::kApi) + path)) {
      out.push_back(r.json());
    }
    return out;
  }
  std::vector<DevRequest> requests(const std::string& method, const std::string& path) const {
    return server->received(method, std::string(dev::DevServer::kApi) + path);
  }
  void answer(const std::string& method, const std::string& path, std::vector<DevReply> replies) {
    server->script(method, std::string(dev::DevServer::kApi) + path, std::move(replies));
  }
  void answerAlways(const std::string& method, const std::string& path, DevReply reply) {
    server->answerAlways(method, std::string(dev::DevServer::kApi) + path, std::move(reply));
  }

  std::shared_ptr<FakeClock> clock;
  LogSink previousSink;
  std::vector<std::string> logged;
  TempDir dir;
  std::unique_ptr<dev::DevServer> server;
  std::shared_ptr<AppDatabase> db;
  std::shared_ptr<SyncService> sync;
};

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_SERVICES_STOCK_OUTBOX_FIXTURE_H_
