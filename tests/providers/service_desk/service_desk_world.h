// A service desk's surroundings for headless tests: a scratch database on a fake clock (its "now"
// is 2027-01-15 08:00 UTC), the fake server as the vertical modules' server, and small builders of
// the local rows the desk falls back to.
#ifndef MORVANE_TESTS_PROVIDERS_SERVICE_DESK_SERVICE_DESK_WORLD_H_
#define MORVANE_TESTS_PROVIDERS_SERVICE_DESK_SERVICE_DESK_WORLD_H_

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "app/core/event_loop.h"
#include "app/core/log.h"
#include "app/database/app_database.h"
#include "app/database/relational/connection.h"
#include "app/services/api/api_client.h"
#include "app/services/hospitality/vertical_api_service.h"
#include "tests/support/api_test_support.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_secure_store.h"
#include "tests/support/first_value_text.h"
#include "tests/support/temp_dir.h"
#include "tools/dev_server/dev_server.h"

namespace morvane::testing {

// Builds a database and a running server without authentication, with an API client pointed at
// that server, and silences the log for as long as the object lives. Tests script the server and
// seed rows through the builders, which go through exec() and so block until the row is written.
// Nothing is shared between two worlds except the process's log sink, which the destructor puts
// back.
class ServiceDeskWorld {
 public:
  ServiceDeskWorld() : previousSink_(setLogSink([](const std::string&) {})) {
    dev::DevServer::Options options;
    options.requireAuth = false;
    server = std::make_unique<dev::DevServer>(options);
    server->start();
    api = std::make_shared<VerticalApiService>(oneAttemptClient(server->apiUrl()));
  }
  ~ServiceDeskWorld() { setLogSink(previousSink_); }

  std::int64_t nowSeconds() const {
    return std::chrono::duration_cast<std::chrono::seconds>(clock.now().time_since_epoch()).count();
  }
  void exec(std::string sql, SqlArgs args = {}) {
    // The lambda owns the statement and its arguments, so the task does not lean on this call's
    // parameters while the event loop runs it.
    runUntilDone(database->run(
        [sql = std::move(sql), args = std::move(args)](Connection& c) { c.execute(sql, args); }));
  }
  std::string text(std::string sql) {
    // Only the first value comes back, so a test that wants several columns joins them in SQL with
    // ||.
    return runUntilDone(database->run([sql](Connection& c) { return firstValueText(c, sql); }));
  }
  // An appointment of today starting `minutes` after now, for `length` minutes.
  void addAppointment(const std::string& id, const std::string& status, int minutes = 60,
                      int length = 45) {
    // Times are stored as epoch seconds. With minutes = -20 and length = 45 at 08:00 UTC, the row
    // starts at 07:40 and ends at 08:25; minutes = 48 * 60 lands two days on, outside today.
    const std::int64_t start = nowSeconds() + minutes * 60;
    exec(
        "INSERT INTO appointments (id, business_id, entity_id, customer_name, customer_phone, "
        "staff_name, service_name, start_time, end_time, status, price, duration_minutes) "
        "VALUES (?, 'b1', 'cust-1', 'Hnin Wai', '09 222', 'Thiri', 'Facial', ?, ?, ?, 38000, ?)",
        {id, start, start + length * 60, status, static_cast<std::int64_t>(length)});
  }
  void addUser(const std::string& id, const std::string& name, const std::string& role,
               bool active = true) {
    exec("INSERT INTO users (id, business_id, name, role, is_active) VALUES (?, 'b1', ?, ?, ?)",
         {id, name, role, static_cast<std::int64_t>(active ? 1 : 0)});
  }

  TempDir dir;
  FakeClock clock;
  // Members are initialised in declaration order, and this one reads dir and clock, so both must
  // stay declared above it.
  std::shared_ptr<AppDatabase> database =
      std::make_shared<AppDatabase>(std::make_shared<FixedDocumentsDir>(dir.path()), clock);
  std::unique_ptr<dev::DevServer> server;
  std::shared_ptr<VerticalApiService> api;

 private:
  LogSink previousSink_;
};

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_PROVIDERS_SERVICE_DESK_SERVICE_DESK_WORLD_H_
