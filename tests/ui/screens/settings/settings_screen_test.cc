/*
 * Drives the settings screen inside the whole app, with a fake server, a scripted sync service and
 * a clock that the tests move by hand. A test prepares the database, key store or registration,
 * signs in through openSettings, presses widgets by name and reads back labels, toasts, routes and
 * stored keys. Work started by a press ends later on the event loop, so its results are waited for
 * before anything that depends on them is checked. The scripted sync service, its bookkeeping and
 * the clock are shared between the fixture and the running screen, so what one step sets stays in
 * force until a later step resets it.
 */
#include "app/ui/screens/settings/settings_screen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/core/event_loop.h"
#include "app/core/pin_hash.h"
#include "app/database/daos/sync_dao.h"
#include "app/providers/auth/auth_provider.h"
#include "app/providers/auth/device_registration_provider.h"
#include "app/providers/auth/registration_status.h"
#include "app/providers/printing/drawer_preference_provider.h"
#include "app/providers/sync/managed_sync_service.h"
#include "app/providers/sync/sync_providers.h"
#include "app/services/api/app_constants.h"
#include "app/services/api/server_address.h"
#include "app/services/auth/offline_sign_in_guard.h"
#include "app/services/catalog/catalog_pending_ops.h"
#include "app/services/platform/update_service.h"
#include "app/services/stock/stock_pending_ops.h"
#include "app/ui/widgets/auth/manager_pin_entry.h"
#include "app/utils/formatters.h"
#include "tests/support/fake_sync_bookkeeping.h"
#include "tests/support/scripted_sync_service.h"
#include "tests/support/started_task.h"
#include "tests/ui/support/terminal_fixture.h"

namespace morvane {
namespace {

using testing::click;
using testing::findAs;
using testing::findByName;
using testing::pump;

// The real ManagedSyncService stays in place, wrapped around scripted_ and records_. Tests
// therefore decide how a run goes while the path from the button to the labels is the app's own.
class SettingsScreenTest : public testing::TerminalFixture {
 protected:
  void SetUp() override {
    TerminalFixture::SetUp();
    // The override goes in before a test body runs, so the screen and a test that reads
    // syncServiceProvider work with the scripted service. The syncProvider handed over here is the
    // one whose health the failed-row test sets directly.
    container_.overrideWith(syncServiceProvider, [this](Ref& ref) {
      return std::make_shared<ManagedSyncService>(scripted_, ref.read(syncProvider), records_);
    });
  }
  // Sign-in comes first, then the route. The ASSERT at the end returns only from this helper: a
  // caller runs on after a failure here, and its own checks fail in turn.
  void openSettings(std::optional<std::string> vertical = std::string("fnb"),
                    std::string role = "owner") {
    signIn(std::move(vertical), std::move(role));
    app_->router().push("/settings");
    pump();
    ASSERT_EQ(screenName(), "settings-screen");
  }
  // False both for a widget that is absent and for one that is hidden, itself or through a parent.
  // Only the current screen is searched; dialogs are looked up from *app_ instead.
  bool shown(const char* name) {
    auto* w = findByName(screen(), name);
    return w != nullptr && w->is_visible();
  }
  void setEntry(const std::string& text) { testing::enterText(*app_, "server-url-entry", text); }
  // Runs the event loop until the read is done. A key that is not in the store comes back as
  // nullopt, which is how the tests see that a token was dropped.
  std::optional<std::string> stored(const std::string& key) {
    return runUntilDone(store_->read(key));
  }
  // The toast must be up and match to the letter; a longer message that contains the text does not
  // count.
  bool toastSays(const std::string& text) {
    return waitFor([&] { return app_->toastShown() && app_->toastText() == text; });
  }
  // Re-activation wipes the terminal: a manager of this terminal approves it first.
  void addManager(const std::string& pin) {
    // Stored as a digest, never as the digits, because that is what a typed PIN is checked
    // against.
    runUntilDone(db_->syncDao().upsertMasterRecord("users", {{"id", "boss"},
                                                             {"business_id", "b1"},
                                                             {"name", "Boss"},
                                                             {"role", "manager"},
                                                             {"pin", PinHash::digest(pin)}}));
  }
  // The id u1 is the user the tests sign in as Mina. Her PIN is a real one of this business, so
  // its refusal at the manager dialog comes from her role and not from an unknown number.
  void addCashier(const std::string& pin) {
    runUntilDone(db_->syncDao().upsertMasterRecord("users", {{"id", "u1"},
                                                             {"business_id", "b1"},
                                                             {"name", "Mina"},
                                                             {"role", "cashier"},
                                                             {"pin", PinHash::digest(pin)}}));
  }
  // Types a four-digit PIN and returns once it has been judged, whichever way it went. The caller
  // then looks for the error label or for what the approval opened.
  void managerPin(const std::string& pin) {
    ASSERT_TRUE(waitFor([this] { return findByName(*app_, "manager-pin-dialog") != nullptr; }));
    for (char digit : pin) {
      testing::click(*findByName(*app_, "manager-pin-dialog"), std::string("pin-key-") + digit);
    }
    // Checked on its own after the fourth digit: wait for its verdict (a wrong one is counted in
    // the key store, slow on a busy machine).
    auto* entry = dynamic_cast<ManagerPinEntry*>(findByName(*app_, "manager-pin-entry"));
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(pumpUntil(
        [&] {
          // Two ends are possible: an accepted PIN takes the dialog away, a refused one leaves it
          // with the digits emptied and no check running. The dialog is looked for first because
          // entry is a plain pointer into it and must not be touched once the dialog is gone.
          return findByName(*app_, "manager-pin-dialog") == nullptr ||
                 (entry->digits().empty() && !entry->checking());
        },
        30000));
    pump();
  }
  // The server row, approved by the manager with PIN 4321.
  void openServerDialog() {
    // Needs addManager("4321") beforehand; without that user the PIN is refused and the wait for
    // the address entry fails.
    clickOn("settings-server-row");
    managerPin("4321");
    ASSERT_TRUE(waitFor([this] { return findByName(*app_, "server-url-entry") != nullptr; }));
  }
  // Unlike managerPin, this returns straight after the last digit, before the verdict. The caller
  // has to wait for the error label or for the confirmation dialog itself.
  void reactivateAs(const std::string& pin) {
    clickOn("settings-reactivate");
    ASSERT_TRUE(waitFor([this] { return findByName(*app_, "manager-pin-dialog") != nullptr; }));
    for (char digit : pin) {
      testing::click(*findByName(*app_, "manager-pin-dialog"), std::string("pin-key-") + digit);
    }
  }

  // Built on the fixture's clock_, so advancing that clock also moves the time by which a quiet
  // sync step is given up.
  std::shared_ptr<testing::ScriptedSyncService> scripted_ =
      std::make_shared<testing::ScriptedSyncService>(clock_);
  // Held here as well as by the service, so that a test can make a single count fail through
  // `failing` and clear it again.
  std::shared_ptr<testing::FakeSyncBookkeeping> records_ =
      std::make_shared<testing::FakeSyncBookkeeping>();
};

TEST(SettingsLabelsTest, VerticalLabels) {
  // Only some keys have a label of their own. The others come back unchanged, so "salon" stays
  // "salon" although "spa" reads "Spa & Salon", and a missing vertical gives a dash.
  const std::vector<std::pair<std::optional<std::string>, std::string>> cases{
      {"fnb", "F&B"},      {"hotel", "Hotel"},           {"spa", "Spa & Salon"},
      {"gym", "Gym"},      {"retail", "Retail"},         {"ktv", "KTV"},
      {"salon", "salon"},  {"quick_sale", "quick_sale"}, {"rental", "rental"},
      {std::nullopt, "-"},
  };
  for (const auto& [key, label] : cases) {
    EXPECT_EQ(SettingsScreen::verticalLabel(key), label) << key.value_or("(none)");
  }
}

// The default shown is the host the terminal really falls back to, never a fixed text.
TEST(SettingsLabelsTest, DefaultServerNamesTheFallbackHost) {
  const std::vector<std::pair<const char*, std::string>> cases{
      {nullptr, "Default (api.morvane.example)"},
      {"http://127.0.0.1:8077", "Default (127.0.0.1:8077)"},
      {"https://pos.shop.example/api/v1/", "Default (pos.shop.example)"},
  };
  const char* before = std::getenv(AppConstants::kDefaultServerUrlEnv);
  // Copied into a string at once, because the pointer from getenv may no longer be valid after the
  // setenv and unsetenv calls in the loop.
  const std::optional<std::string> saved =
      before ? std::optional<std::string>(before) : std::nullopt;
  for (const auto& [env, text] : cases) {
    if (env == nullptr) {
      unsetenv(AppConstants::kDefaultServerUrlEnv);
    } else {
      setenv(AppConstants::kDefaultServerUrlEnv, env, 1);
    }
    // EXPECT and not ASSERT: a failed case must not leave the function before the variable is put
    // back, or later tests in this process would run with the wrong default server.
    EXPECT_EQ(SettingsScreen::defaultServerText(), text) << (env ? env : "(unset)");
  }
  // A variable that was unset before is unset again, not left as an empty string.
  if (saved) {
    setenv(AppConstants::kDefaultServerUrlEnv, saved->c_str(), 1);
  } else {
    unsetenv(AppConstants::kDefaultServerUrlEnv);
  }
}

// Two terminals in one test: a registered cashier online, then an offline sign-in without role,
// vertical, activation code or readable version.
TEST_F(SettingsScreenTest, ShowsTheBusinessTheDeviceAndTheVersion) {
  registerDevice("MV-FNB-DEMO01");
  openSettings("spa", "cashier");
  EXPECT_EQ(labelText("settings-business-name"), "Harbour Cafe");
  EXPECT_EQ(labelText("settings-vertical-chip"), "Spa & Salon");
  EXPECT_EQ(labelText("settings-signed-in-as"), "Mina \u00b7 cashier");
  EXPECT_EQ(labelText("settings-session"), "Online");
  EXPECT_EQ(labelText("settings-device-name"), "Front till");
  EXPECT_EQ(labelText("settings-device-id"), "dev-7");
  // The code enrols another terminal into the business: not for a cashier's eyes.
  EXPECT_EQ(findByName(screen(), "settings-activation-code"), nullptr);
  // The version is waited for; the update subtitle repeats it and is read only once it has
  // arrived.
  EXPECT_TRUE(waitFor([this] { return labelText("settings-app-version") == "1.9.9 (42)"; }));
  EXPECT_EQ(labelText("settings-update-subtitle"), "Version 1.9.9 (42)");
  EXPECT_EQ(labelText("settings-server-value"), server_.rootUrl());
  expectLaidOut("settings of a registered cashier");

  // No role: the name alone; offline sign-in; a registration without a code; no version.
  container_.read(authProvider)->logout();
  registerDevice(std::nullopt);
  // Set before the screen is opened again, so the new screen's own read of the version fails and
  // ends at "Unknown".
  package_->fail = true;
  container_.read(registrationStatusProvider)->update(AsyncValue<bool>::data(true));
  container_.read(authProvider)
      ->setAuthenticated("b1", "Harbour Cafe", "harbour", "u1", "Mina", "", std::nullopt, true);
  app_->router().push("/settings");
  ASSERT_TRUE(waitFor([this] { return labelText("settings-app-version") == "Unknown"; }));
  EXPECT_EQ(labelText("settings-signed-in-as"), "Mina");
  EXPECT_EQ(labelText("settings-session"), "Offline");
  EXPECT_EQ(labelText("settings-vertical-chip"), "-");
  EXPECT_EQ(findByName(screen(), "settings-activation-code"), nullptr);
  EXPECT_EQ(labelText("settings-device-id"), "dev-7");
}

TEST_F(SettingsScreenTest, AnUnregisteredDeviceSaysSo) {
  // No registerDevice call comes before this, so the database holds no registration to show.
  openSettings();
  ASSERT_TRUE(waitFor([this] {
    return labelText("settings-registration-message") == "This device is not registered.";
  }));
}

// Goes from an offline press through four outcomes of a run to a run that has to wait and one that
// stops halfway. All of it happens on one open screen, so each part starts from the labels the
// part before left.
TEST_F(SettingsScreenTest, SyncNowSaysWhatHappened) {
  openSettings();
  // Offline: no run, the amber message.
  clickOn("settings-sync-now");
  EXPECT_TRUE(toastSays(SettingsScreen::kSyncOffline));
  // The offline press is turned away before the service is asked: the count of started runs stays
  // at zero.
  EXPECT_EQ(scripted_->runsStarted(), 0);
  EXPECT_EQ(labelText("settings-sync-status"), "Offline \u2014 changes queue locally");
  // Looks the label up anew at each call, so it tells the style of the moment and not that of an
  // earlier one.
  auto amber = [this] {
    return findByName(screen(), "settings-sync-status")
        ->get_style_context()
        ->has_class("warning-text");
  };
  EXPECT_TRUE(amber());

  online(true);
  EXPECT_EQ(labelText("settings-sync-status"), "Online");
  EXPECT_FALSE(amber());  // back online, no longer amber
  EXPECT_EQ(labelText("settings-last-sync"), "Never");
  expectLaidOut("settings online, never synced");
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string toast;
  };
  // The cases share scripted_ and records_ and run in this order, so each one first undoes the
  // fault of the one before: the third sets unansweredSales back to 0 before it makes "pushVoids"
  // fail. Moving a case means moving its reset too.
  const std::vector<Case> cases{
      {"success", [] {}, SettingsScreen::kSyncDone},
      // A sale sent whose answer was cut off still waits: no success over "Pending uploads 1".
      {"a sale's answer cut off", [this] { scripted_->unansweredSales = 1; },
       "Sent, but no answer from the server came through: 1 sale waits for the next sync"},
      {"a step fails",
       [this] {
         scripted_->unansweredSales = 0;
         scripted_->failAt = "pushVoids";
       },
       "Sync failed: database is locked"},
      {"counting fails",
       [this] {
         scripted_->failAt.reset();
         records_->failing = {"unsynced"};
       },
       "Sync failed: no such table: transactions"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    clickOn("settings-sync-now");
    EXPECT_TRUE(toastSays(c.toast)) << app_->toastText();
    if (scripted_->unansweredSales > 0) expectLaidOut("sync now with a sale left unanswered");
    // The toast alone does not show that the screen is ready again. The next case presses the same
    // button, so the run has to be over first.
    EXPECT_TRUE(waitFor([this] {
      auto* s = dynamic_cast<SettingsScreen*>(&screen());
      return s != nullptr && !s->syncRunning();
    }));
  }
  // The last case's fault has no successor in the table to undo it.
  records_->failing.clear();

  // A run already under way elsewhere: the press waits for it, then sends with a run of its own;
  // only that run, once through, moves "Last sync".
  EXPECT_EQ(labelText("settings-last-sync"), "Never");
  // The successful case above left "Last sync" at "Never": a run that ends well does not count
  // while the server has not answered its pull. From here on the pull is answered.
  scripted_->pullAnswered = true;
  scripted_->holdAt = "pullMasterData";
  testing::StartedTask<SyncResult> other(scripted_->fullSync());
  // Only when the other run stands at the gate may holdAt be cleared. Cleared earlier, that run
  // would not stop there; left set, the run started by the button would be held at the same step.
  ASSERT_TRUE(waitFor([this] { return scripted_->gate.hasWaiter(); }));
  scripted_->holdAt.reset();
  clickOn("settings-sync-now");
  EXPECT_TRUE(waitFor([this] { return labelText("settings-sync-status") == "Syncing\u2026"; }));
  EXPECT_EQ(labelText("settings-last-sync"), "Never");
  // The other run is already in this count and the button's is not, so the difference of exactly
  // one further down is the button's own run.
  const int runsBefore = scripted_->runsStarted();
  scripted_->gate.open();
  ASSERT_TRUE(waitFor([&] { return other.done(); }));
  EXPECT_TRUE(toastSays(SettingsScreen::kSyncDone)) << app_->toastText();
  EXPECT_EQ(scripted_->runsStarted(), runsBefore + 1);
  EXPECT_NE(labelText("settings-last-sync"), "Never");

  // A run that stops at a step says where, in amber, where staff look; "Last sync" stays.
  const std::string lastSync = labelText("settings-last-sync");
  // The gate was opened for the previous part and has to be shut again, or the next held step
  // would pass straight through.
  scripted_->gate.close();
  scripted_->holdAt = "refreshIngredientStock";
  // Three minutes on, a "Last sync" wrongly moved by the stopped run would show another time than
  // the one saved above.
  clock_->advance(std::chrono::minutes(3));
  clickOn("settings-sync-now");
  ASSERT_TRUE(waitFor([this] { return scripted_->gate.hasWaiter(); }));
  scripted_->holdAt.reset();
  // The clock moves only after the step is waiting, so the whole quiet limit passes without
  // progress and the run is given up.
  clock_->advance(SyncService::kStepQuietLimit);
  // Taken after the clock has moved: the status line carries the time at which the run stopped,
  // not the time of the press.
  const std::string at = Formatters::time(DateTime::fromTimePoint(clock_->now()).toLocal().toTm());
  EXPECT_TRUE(toastSays(
      "Sync stopped at the stock read: the terminal's own work did not end within 60 s; what it "
      "had not sent stays queued for the next run"))
      << app_->toastText();
  EXPECT_TRUE(waitFor([&] {
    return labelText("settings-sync-status") == "Sync stopped at the stock read (" + at + ")";
  })) << labelText("settings-sync-status");
  EXPECT_TRUE(amber());
  EXPECT_EQ(labelText("settings-last-sync"), lastSync);
  expectLaidOut("settings, a sync stopped at the stock read");
  // Lets the held step finish, so it is not still waiting at the gate when the fixture goes away.
  scripted_->gate.open();
}

// The four uploads lie in different queues, one in each, so the total reaches 4 only if every
// queue is counted.
TEST_F(SettingsScreenTest, TheSyncCardCountsEveryWaitingUploadAndTheLastSyncTheServerAnswered) {
  openSettings();
  online(true);
  EXPECT_EQ(labelText("settings-pending"), "0");
  EXPECT_EQ(labelText("settings-last-sync"), "Never");

  // A sale, a waste entry, a stock receipt and a product edit wait to go up.
  addUnsentSale("s1");
  runUntilDone(db_->run([](Connection& c) {
    c.execute(
        "INSERT INTO stock_deltas (id, business_id, ingredient_id, movement_type, quantity_base, "
        "created_at, sync_status, sync_attempts) VALUES ('w1', 'b1', 'milk', 'waste', -250, 0, "
        "'pending', 0)");
  }));
  StockPendingOps stock(*db_);
  // The id is kept so that exactly this line can be marked failed later, which takes the count
  // from 4 to 3.
  const std::string receipt =
      runUntilDone(stock.enqueueReceiptLine(1, "po-1", "pol-1", std::string("u1"), 2.0));
  CatalogPendingOps catalog(*db_);
  runUntilDone(catalog.enqueueProductUpdate("p1", {{"price", 2600.0}}, 1));
  // Nothing is pressed and the screen is not reopened: the label follows the database by itself.
  EXPECT_TRUE(waitFor([this] { return labelText("settings-pending") == "4"; }))
      << labelText("settings-pending");
  // Given up, it is no longer waiting: the failed row speaks for it.
  runUntilDone(db_->run([receipt](Connection& c) {
    c.execute("UPDATE pending_stock_ops SET status = 'failed' WHERE id = ?", {receipt});
  }));
  EXPECT_TRUE(waitFor([this] { return labelText("settings-pending") == "3"; }))
      << labelText("settings-pending");

  // An automatic run the server answered is the last sync.
  scripted_->pullAnswered = true;
  // The service is reached through the provider and no button is pressed, so the label has to
  // learn of the run from the shared sync state.
  auto sync = container_.read(syncServiceProvider);
  sync->startAutoSync();
  const std::string at = Formatters::time(DateTime::fromTimePoint(clock_->now()).toLocal().toTm());
  EXPECT_TRUE(waitFor([&] { return labelText("settings-last-sync") == at; }))
      << labelText("settings-last-sync");
  // Stopped before the layout is checked, so that no further automatic run starts meanwhile.
  sync->stopAutoSync();
  expectLaidOut("settings after an automatic sync, uploads waiting");
}

TEST_F(SettingsScreenTest, TheFailedRowShowsWhileSomethingFailed) {
  openSettings();
  openShift("not a time", "0");
  online(true);
  EXPECT_FALSE(shown("settings-failed-row"));
  // Health is set directly, without a run. The first number counts all failures and the optional
  // third says how many of them are catalog changes. Only when the two are equal, as with 3 and 3,
  // does the row lead to the products; 4 with 3 leaves one other failure, and the row leads to the
  // failed sales.
  container_.read(syncProvider)->setSyncHealth(2, "Totals do not match the lines");
  pump();
  EXPECT_TRUE(shown("settings-failed-row"));
  EXPECT_EQ(labelText("settings-failed-text"), "2 \u2014 tap to review");
  EXPECT_EQ(labelText("settings-failed-error"), "Totals do not match the lines");
  clickOn("settings-failed-row");
  EXPECT_EQ(location(), "/pos/failed-sales");
  // Back to the settings screen, since the label checks that follow read the current screen.
  app_->router().pop();
  // Only catalog changes failed: they are reviewed on their products, and the row says so.
  const std::string refused =
      "The server refused the change (price) of \"Espresso\" (error 404: Category not found). It "
      "will be retried automatically.";
  container_.read(syncProvider)->setSyncHealth(3, refused, 3);
  pump();
  EXPECT_EQ(labelText("settings-failed-text"), "3 catalog changes refused \u2014 tap to review");
  EXPECT_EQ(labelText("settings-failed-error"), refused);
  expectLaidOut("settings, catalog changes refused");
  clickOn("settings-failed-row");
  EXPECT_EQ(location(), "/products");
  app_->router().pop();
  // A sale failed too: the failed sales come first.
  container_.read(syncProvider)->setSyncHealth(4, refused, 3);
  pump();
  EXPECT_EQ(labelText("settings-failed-text"), "4 \u2014 tap to review");
  clickOn("settings-failed-row");
  EXPECT_EQ(location(), "/pos/failed-sales");
  app_->router().pop();
  // A count of zero hides the row again, on the same open screen.
  container_.read(syncProvider)->setSyncHealth(0, std::nullopt);
  pump();
  EXPECT_FALSE(shown("settings-failed-row"));
}

TEST_F(SettingsScreenTest, TheActivationCodeShowsOnlyToAManagerOrOwner) {
  registerDevice("MV-FNB-DEMO01");
  openSettings("fnb", "cashier");
  // The role changes while the screen stays open, and shown and hidden cases alternate, so the
  // code has to appear and to vanish without a new visit. "admin" stands last so that the layout
  // check below sees the code.
  for (const auto& [role, shown] : std::vector<std::pair<std::string, bool>>{
           {"owner", true}, {"cashier", false}, {"manager", true}, {"", false}, {"admin", true}}) {
    SCOPED_TRACE(role);
    container_.read(authProvider)
        ->setAuthenticated("b1", "Harbour Cafe", "harbour", "u1", "Mina", role, "fnb");
    pump();
    auto* code = findByName(screen(), "settings-activation-code");
    // Without the right role the widget must not exist at all; being hidden would not be enough.
    EXPECT_EQ(code != nullptr, shown);
    if (shown && code != nullptr) EXPECT_EQ(labelText("settings-activation-code"), "MV-FNB-DEMO01");
  }
  expectLaidOut("settings of an admin, with the activation code");
}

// The server a terminal follows sets its users, roles and prices: a cashier cannot move it.
TEST_F(SettingsScreenTest, TheServerRowAsksAManagersPinAndFiveWrongOnesLockIt) {
  // Both users have valid PINs, so only the role tells them apart at the dialog.
  addCashier("1111");
  addManager("4321");
  openSettings("fnb", "cashier");
  const std::optional<std::string> before = stored("server_url");
  clickOn("settings-server-row");
  managerPin("1111");  // the cashier's own PIN
  EXPECT_TRUE(waitFor([this] { return labelText("manager-pin-error") == "Invalid PIN"; }));
  expectLaidOut("server row asks a manager PIN");
  clickOn("manager-pin-cancel");
  ASSERT_TRUE(waitFor([this] { return findByName(*app_, "manager-pin-dialog") == nullptr; }));
  EXPECT_EQ(findByName(*app_, "server-url-entry"), nullptr);

  clickOn("settings-server-row");
  // Four more, together with the one before the dialog was cancelled, make five. The lock
  // therefore depends on the count outliving the dialog: starting afresh each time, this loop
  // would not reach it.
  for (int i = 0; i < 4; ++i) managerPin("1111");
  EXPECT_TRUE(waitFor([this] {
    return labelText("manager-pin-error").find("Too many wrong PINs") != std::string::npos;
  })) << labelText("manager-pin-error");
  // Locked: even the manager's PIN is not looked at.
  managerPin("4321");
  EXPECT_TRUE(waitFor([this] {
    return labelText("manager-pin-error").find("Too many wrong PINs") != std::string::npos;
  }));
  expectLaidOut("server row locked");
  EXPECT_EQ(findByName(*app_, "server-url-entry"), nullptr);
  clickOn("manager-pin-cancel");
  // Neither the wrong PINs nor the locked dialog changed the stored address.
  EXPECT_EQ(stored("server_url"), before);

  // Once the lock has run out, the manager's PIN opens the address.
  clock_->advance(OfflineSignInGuard::kLongestLock);
  openServerDialog();
  expectLaidOut("server address after the manager's PIN");
  clickOn("dialog-action-cancel");
}

TEST_F(SettingsScreenTest, TheServerAddressTakesOnlyAnHttpUrlAndAMoveDropsTheTokens) {
  // Both tokens are in place before the first attempt, so their survival after a refusal and their
  // loss after a move can both be seen.
  runUntilDone(store_->write("jwt", "token-1"));
  runUntilDone(store_->write("refresh_token", "refresh-1"));
  addManager("4321");
  openSettings();
  ASSERT_TRUE(waitFor([this] { return labelText("settings-server-value") == server_.rootUrl(); }));

  // Refused addresses store nothing and keep the tokens.
  for (const char* bad : {"ftp://10.0.0.5", "10.0.0.5:3200", "http://", "javascript:alert(1)"}) {
    // The four fail for different reasons: another scheme, no scheme, no host, and a script
    // instead of an address. Each try passes the manager's PIN again and finds the entry filled
    // with the address still in force.
    SCOPED_TRACE(bad);
    openServerDialog();
    EXPECT_EQ(findAs<Gtk::Entry>(*app_, "server-url-entry")->get_text(), server_.rootUrl());
    setEntry(bad);
    clickOn("dialog-action-save");
    EXPECT_TRUE(toastSays(std::string(ServerAddress::kInvalidMessage)));
    EXPECT_EQ(stored("server_url"), server_.rootUrl());
    EXPECT_EQ(stored("jwt"), "token-1");
  }

  // Cancel changes nothing.
  openServerDialog();
  setEntry("http://10.0.0.9:3200");
  clickOn("dialog-action-cancel");
  pump();
  EXPECT_EQ(stored("server_url"), server_.rootUrl());

  // Another server: stored without the blanks, the tokens go with the old origin.
  openServerDialog();
  // The blanks around the address are part of the test: they are cut off before it is checked and
  // stored.
  setEntry("  http://10.0.0.5:3200  ");
  clickOn("dialog-action-save");
  EXPECT_TRUE(toastSays(SettingsScreen::kServerSaved));
  EXPECT_EQ(stored("server_url"), "http://10.0.0.5:3200");
  EXPECT_EQ(stored("jwt"), std::nullopt);
  EXPECT_EQ(stored("refresh_token"), std::nullopt);
  EXPECT_TRUE(
      waitFor([this] { return labelText("settings-server-value") == "http://10.0.0.5:3200"; }));
}

// The unsent sale exists only in this terminal's database, and re-activation would wipe it. The
// refusal therefore has to come before anything is cleared.
TEST_F(SettingsScreenTest, ReactivationIsRefusedWhileASaleIsUnsent) {
  registerDevice("MV-FNB-DEMO01");
  addUnsentSale("t-1");
  addManager("4321");
  openSettings();
  // A wrong PIN goes no further, whoever is signed in.
  reactivateAs("1111");
  EXPECT_TRUE(waitFor([this] { return labelText("manager-pin-error") == "Invalid PIN"; }));
  clickOn("manager-pin-cancel");
  ASSERT_TRUE(waitFor([this] { return findByName(*app_, "manager-pin-dialog") == nullptr; }));
  // The confirmation dialog comes after the PIN, so its absence shows that a wrong PIN stops the
  // process at the first step.
  EXPECT_EQ(findByName(*app_, "dialog-title"), nullptr);
  reactivateAs("4321");
  ASSERT_TRUE(waitFor([this] { return findByName(*app_, "dialog-title") != nullptr; }));
  EXPECT_EQ(labelText("dialog-title"), "Re-activate Device?");
  EXPECT_EQ(labelText("dialog-message"),
            "This will clear device registration, log you out, and require a new activation "
            "code.");
  clickOn("dialog-action-confirm");
  ASSERT_TRUE(waitFor([this] { return app_->toastShown(); }));
  EXPECT_NE(app_->toastText().raw().find("1 unsent sale"), std::string::npos) << app_->toastText();
  // Session, route and registration are each checked, since a refusal that came too late could
  // already have cleared one of them.
  EXPECT_TRUE(container_.read(authProvider)->state().isAuthenticated);
  EXPECT_EQ(location(), "/settings");
  EXPECT_TRUE(runUntilDone(db_->syncDao().getDeviceRegistration()).has_value());

  // Cancel does nothing either.
  reactivateAs("4321");
  ASSERT_TRUE(waitFor([this] { return findByName(*app_, "dialog-action-cancel") != nullptr; }));
  clickOn("dialog-action-cancel");
  EXPECT_EQ(location(), "/settings");
}

// The counterpart of the refusal: with no sale waiting, the session, the token and the
// registration go, while the server address stays for the next activation.
TEST_F(SettingsScreenTest, ReactivationEndsOnTheActivationScreenKeepingTheServer) {
  registerDevice("MV-FNB-DEMO01");
  runUntilDone(store_->write("jwt", "token-1"));
  addManager("4321");
  openSettings();
  reactivateAs("4321");
  ASSERT_TRUE(waitFor([this] { return findByName(*app_, "dialog-action-confirm") != nullptr; }));
  clickOn("dialog-action-confirm");
  ASSERT_TRUE(waitFor([this] { return location() == "/activate"; })) << location();
  EXPECT_FALSE(container_.read(authProvider)->state().isAuthenticated);
  EXPECT_EQ(stored("server_url"), server_.rootUrl());
  EXPECT_EQ(stored("jwt"), std::nullopt);
  auto registration = container_.read(deviceRegistrationProvider);
  ASSERT_TRUE(waitFor([&] { return !registration->state().isLoading; }));
  // Two layers of optional: the outer one says that the provider has loaded, the inner one that it
  // found no registration. A load that failed would leave the outer one empty and not match.
  EXPECT_EQ(registration->state().value, std::optional<std::optional<DeviceRegistrationData>>(
                                             std::optional<DeviceRegistrationData>()));
  // Checked again after the registration has been reloaded, which must not move the terminal off
  // the activation screen.
  EXPECT_EQ(location(), "/activate");
}

// The installed version is 1.9.9. A release that is not newer counts as up to date even with
// force_update set, and a forced newer one takes the "later" button away.
TEST_F(SettingsScreenTest, CheckForUpdatesReportsEveryOutcome) {
  openSettings();
  struct Case {
    const char* name;
    nlohmann::json release;
    std::string title;
    std::string message;
    bool later;
  };
  const std::vector<Case> cases{
      {"not newer",
       {{"version_name", "1.9.9"}, {"force_update", true}},
       "Up to date",
       "You are running the latest version.",
       false},
      {"available with notes",
       {{"version_name", "2.0.0"}, {"release_notes", "Faster receipts"}},
       "Update Available",
       "Version 2.0.0\n\nFaster receipts",
       true},
      {"forced without notes",
       {{"version_name", "2.0.0"}, {"force_update", true}},
       "Update Required",
       "Version 2.0.0 is available.",
       false},
      {"wrong type",
       {{"version_name", "2.0.0"}, {"version_code", "2"}},
       "Update check failed",
       "Could not check for updates: \"version_code\" is string, expected another type",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    offerRelease(c.release);
    clickOn("settings-check-updates");
    ASSERT_TRUE(waitFor([this] { return app_->modalCount() == 1; }));
    EXPECT_EQ(labelText("dialog-title"), c.title);
    EXPECT_EQ(labelText("dialog-message"), c.message);
    EXPECT_EQ(findByName(*app_, "dialog-action-later") != nullptr, c.later);
    const bool offersDownload = findByName(*app_, "dialog-action-open") != nullptr;
    // "Up to date" does not begin with "Update ", but "Update check failed" does, so that title
    // has to be excluded by name.
    EXPECT_EQ(offersDownload, c.title.starts_with("Update ") && c.title != "Update check failed");
    clickOn(offersDownload ? "dialog-action-open" : "dialog-action-ok");
    EXPECT_EQ(app_->modalCount(), 0u);
  }
  // Two of the four cases offer a download, the optional and the forced one, and each opens the
  // page once.
  ASSERT_TRUE(waitFor([this] { return launcher_->launched.size() == 2; }));
  EXPECT_EQ(launcher_->launched[0], UpdateService::kDownloadPageUrl);

  // Here a tap outside closes even the forced release's dialog, and opens nothing.
  offerRelease({{"version_name", "2.0.0"}, {"force_update", true}});
  clickOn("settings-check-updates");
  ASSERT_TRUE(waitFor([this] { return app_->modalCount() == 1; }));
  tapOutside();
  EXPECT_EQ(app_->modalCount(), 0u);
  pump();
  EXPECT_EQ(launcher_->launched.size(), 2u);
}

// One visit after another: the switch is turned off, the printer screen is opened and left, then
// settings are closed and opened anew to see that the choice held.
TEST_F(SettingsScreenTest, PreferencesPrintersAndLogout) {
  registerDevice("MV-FNB-DEMO01");
  openSettings();
  auto drawer = container_.read(shouldAutoOpenDrawerProvider);
  auto* sw = findAs<Gtk::Switch>(screen(), "settings-auto-drawer");
  ASSERT_NE(sw, nullptr);
  EXPECT_TRUE(sw->get_active());
  // Turning the widget is enough: its change reaches the provider at once, with no save button
  // between them.
  sw->set_active(false);
  EXPECT_FALSE(drawer->state());
  clickOn("settings-printers");
  EXPECT_EQ(location(), "/settings/printers");
  expectLaidOut("printer settings from settings");
  app_->router().pop();
  pump();
  click(screen(), "back-button");
  EXPECT_EQ(location(), "/dashboard");
  app_->router().push("/settings");
  pump();
  EXPECT_FALSE(findAs<Gtk::Switch>(screen(), "settings-auto-drawer")->get_active());  // kept
  clickOn("settings-logout");
  EXPECT_EQ(location(), "/login");
}

}  // namespace
}  // namespace morvane
