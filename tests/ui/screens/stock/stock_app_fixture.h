// The running app signed in against the demo server with its stock documents in the mirror: the
// ground of every stock screen test.
#ifndef MORVANE_TESTS_UI_SCREENS_STOCK_STOCK_APP_FIXTURE_H_
#define MORVANE_TESTS_UI_SCREENS_STOCK_STOCK_APP_FIXTURE_H_

#include <gtest/gtest.h>

#include <string>

#include "app/core/event_loop.h"
#include "app/providers/stock/stock_module_providers.h"
#include "app/providers/sync/managed_sync_service.h"
#include "app/providers/sync/sync_providers.h"
#include "app/services/sync/sync_service.h"
#include "tests/ui/support/signin_app_fixture.h"

namespace morvane::testing {

// Barcodes of the demo catalog's stocked products.
inline constexpr const char* kCroissant = "8850000000065";  // on the take twice: zones Front and Back
inline constexpr const char* kSandwich = "8850000000072";   // on the take once, unzoned

class StockAppTest : public SignInAppTest {
 protected:
  // Signs in as the demo user of `pin`, gives its users row `permissions` (the sign-in stores the
  // server's), and brings the demo location's stock documents into the mirror.
  void signInWith(const std::string& pin, const std::string& userId,
                  const std::string& permissions) {
    enrolBeforeStart();
    ASSERT_TRUE(waitForScreen("pin-login-screen"));
    typePin(pin);
    ASSERT_TRUE(waitForScreen("dashboard-screen"));
    runUntilDone(sync().pullMasterData());
    ASSERT_EQ(w.count("purchase_orders"), 2);
    // After the pull, which stores the server's staff with their own rights.
    w.sql("UPDATE users SET permissions = '" + permissions + "' WHERE id = '" + userId + "'");
    container.invalidate(inventoryPermissionsProvider);
  }
  void openHub() {
    app_->router().push("/stock");
    ASSERT_TRUE(waitForScreen("stock-screen"));
  }
  SyncService& sync() { return container.read(syncServiceProvider)->service(); }
};

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_UI_SCREENS_STOCK_STOCK_APP_FIXTURE_H_
