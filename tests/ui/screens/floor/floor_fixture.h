// The running app over a signed-in restaurant terminal with a shift open, and the floor's rows as
// the tests of the table grid, the table sheet and the kitchen board lay them out.
#ifndef MORVANE_TESTS_UI_SCREENS_FLOOR_FLOOR_FIXTURE_H_
#define MORVANE_TESTS_UI_SCREENS_FLOOR_FLOOR_FIXTURE_H_

#include <string>

#include "app/core/event_loop.h"
#include "app/database/relational/connection.h"
#include "app/providers/sales/cart_provider.h"
#include "app/services/api/api_client.h"
#include "app/services/sync/initial_sync_service.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "tests/support/first_value_text.h"
#include "tests/ui/support/terminal_fixture.h"
#include "tools/dev_server/demo_business.h"

namespace morvane::testing {

// Base for tests that lay out rows by plain SQL and then drive the app. The row helpers block
// until their statement has run, so the rows are there when they return. They write fixed owners:
// business b1, user u1 and device dev-7.
class FloorFixture : public TerminalFixture {
 protected:
  // The device is registered before anyone signs in, and the shift is opened last, once there is a
  // user to open it.
  void SetUp() override {
    TerminalFixture::SetUp();
    registerDevice(std::nullopt);
    signIn();
    openShift("2026-03-01T08:00:00.000", "50000.0");
  }
  // The text is captured by value, so the queued job holds its own copy. No parameters are bound,
  // so values must be written into the SQL.
  void exec(std::string sql) {
    runUntilDone(db_->run([sql](Connection& c) { c.execute(sql, {}); }));
  }
  std::string text(std::string sql) {
    return runUntilDone(db_->run([sql](Connection& c) { return firstValueText(c, sql); }));
  }
  // An empty zone or order is stored as NULL, not as an empty string. The status is not derived
  // from the order: a table given an order stays "available" unless the caller passes another
  // status.
  void addTable(const std::string& id, const std::string& name,
                const std::string& status = "available", const std::string& zone = "",
                const std::string& customData = "{}", const std::string& order = "") {
    runUntilDone(db_->run([=](Connection& c) {
      c.execute(
          "INSERT INTO assets (id, business_id, asset_type, name, status, zone, "
          "active_transaction_id, custom_data) VALUES (?, 'b1', 'table', ?, ?, ?, ?, ?)",
          {id, name, status, zone.empty() ? SqlValue() : SqlValue(zone),
           order.empty() ? SqlValue() : SqlValue(order), customData});
    }));
  }
  // An open sale at the table, opened `ageSeconds` before the clock's now.
  void addSale(const std::string& id, const std::string& tableId, long long ageSeconds,
               double total = 0, int seqNo = 1) {
    // created_at is in Unix seconds on the test clock: with ageSeconds 600 the sale is ten minutes
    // old, however long the test takes.
    const long long at =
        std::chrono::duration_cast<std::chrono::seconds>(clock_->now().time_since_epoch()).count() -
        ageSeconds;
    // Only the transaction row is written. The table's own link to its sale,
    // active_transaction_id, is set through addTable's order argument.
    runUntilDone(db_->run([=](Connection& c) {
      c.execute(
          "INSERT INTO transactions (id, business_id, user_id, device_id, table_id, created_at, "
          "seq_no, checksum, status, grand_total) VALUES (?, 'b1', 'u1', 'dev-7', ?, ?, ?, "
          "'c0ffee', 'open', ?)",
          {id, tableId, SqlValue(static_cast<std::int64_t>(at)),
           SqlValue(static_cast<std::int64_t>(seqNo)), total});
    }));
  }
  // The items text is stored just as given, so the caller must supply it in the form the board
  // reads. The age works as in addSale, with 0 meaning sent now.
  void addRound(const std::string& id, const std::string& sale, int course,
                const std::string& items, const std::string& status = "pending",
                long long ageSeconds = 0, const std::string& station = "Kitchen") {
    const long long at =
        std::chrono::duration_cast<std::chrono::seconds>(clock_->now().time_since_epoch()).count() -
        ageSeconds;
    runUntilDone(db_->run([=](Connection& c) {
      c.execute(
          "INSERT INTO kitchen_orders (id, transaction_id, station, status, course_number, items, "
          "created_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
          {id, sale, station, status, SqlValue(static_cast<std::int64_t>(course)), items,
           SqlValue(static_cast<std::int64_t>(at))});
    }));
  }
  // A failed assertion leaves only this helper, without clicking; the calling test goes on.
  void clickWhenShown(const std::string& name) {
    ASSERT_TRUE(shows(name)) << name;
    clickOn(name);
  }
  Glib::ustring toast() { return dynamic_cast<OverlayHost&>(*app_).toastText(); }
  std::size_t modals() { return dynamic_cast<OverlayHost&>(*app_).modalCount(); }
  // Takes the route and the name of the screen expected there, which may differ: a route that
  // redirects is awaited by the name of the screen it ends on.
  void open(const std::string& location, const std::string& shown) {
    app_->router().go(location);
    ASSERT_TRUE(waitFor([&] { return screenName() == shown; })) << "shown: " << screenName();
  }
};

// The demo café's catalog and tables, pulled as a terminal's first sync does, online.
class DemoCafeFloorFixture : public FloorFixture {
 protected:
  // The demo routes and the tokens must be in place before the load, which fetches from this
  // server. The terminal is switched online only after the catalog is in.
  void SetUp() override {
    FloorFixture::SetUp();
    world_ = dev::installDemoBusiness(server_);
    storeIssuedTokens("u1");
    InitialSyncService load(ApiClient(), db_, store_);
    // The load service is a local, so its work has to finish before this function returns.
    runUntilDone(load.syncAll(std::string(dev::DemoBusiness::kSlug)));
    online(true);
  }
  const CartState& cart() { return container_.read(cartProvider)->state(); }

  dev::DemoWorld world_;
};

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_UI_SCREENS_FLOOR_FLOOR_FIXTURE_H_
