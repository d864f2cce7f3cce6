/*
 * Runs the start-up sequence into a bare GTK box and checks which root ends up there: the app
 * itself, the general error screen or the database problem screen. The first tests hand startApp
 * steps of their own; the later ones run the app's real sequence over a fake key store, a fake
 * clock and a database file in a temporary directory. A successful start returns the provider
 * container, and a failed one returns null with a [STARTUP] line in the captured log. The root
 * view reads the container, so the view has to leave the box or its window before the container is
 * destroyed.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "app/core/event_loop.h"
#include "app/core/log.h"
#include "app/database/app_database.h"
#include "app/database/daos/sync_dao.h"
#include "app/providers/auth/auth_provider.h"
#include "app/providers/auth/device_registration_provider.h"
#include "app/providers/auth/registration_status.h"
#include "app/providers/platform/clock_provider.h"
#include "app/providers/platform/connectivity_providers.h"
#include "app/providers/shifts/shift_provider.h"
#include "app/providers/shifts/shift_status.h"
#include "app/providers/sync/sync_providers.h"
#include "app/services/api/api_client.h"
#include "app/services/api/app_constants.h"
#include "app/ui/app_main.h"
#include "app/ui/morvane_pos_app.h"
#include "app/ui/screens/common/database_problem_screen.h"
#include "app/ui/screens/common/startup_error_screen.h"
#include "app/ui/screens/common/unavailable_screen.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_connectivity.h"
#include "tests/support/fake_secure_store.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/support/layout_check.h"
#include "tests/ui/support/ui_test_support.h"

namespace morvane {
namespace {

using testing::findAs;
using testing::findByName;

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.set_name("engine-view");
    window_.show(host_);
    // The sink captures this fixture, so the sink it replaced is kept and TearDown puts it back
    // before logged_ goes away.
    previousSink_ = setLogSink([this](const std::string& line) { logged_.push_back(line); });
  }
  void TearDown() override {
    setLogSink(previousSink_);
    window_.window().remove();
    testing::pump();
  }

  // A step body that ends only after an empty background job has, so a sequence that failed to
  // await its steps would show up in the tests.
  static Task<void> wait() {
    co_await background([] {});
  }

  testing::TestWindow window_;
  Gtk::Box host_;
  LogSink previousSink_;
  std::vector<std::string> logged_;
};

TEST_F(StartupTest, StepsCompleteBeforeTheRootViewWhichOpensOnOnboarding) {
  // Captured by reference by a step; that is sound because runUntilDone finishes the whole
  // sequence before this function goes on.
  bool rootDuringSteps = false;
  StartupSequence steps;
  // The registration is what the test says below, never read from a database.
  steps.prepareContainer([](ProviderContainer& c) {
    c.overrideWith(deviceRegistrationProvider,
                   [](Ref&) { return std::make_shared<DeviceRegistrationNotifier>(); });
  });
  steps.beforeContainer("read the server address", [] { return wait(); });
  steps.withContainer("restore the open shift", [this, &rootDuringSteps](ProviderContainer*) {
    // The root view is added as a child of the box, so an empty box while a step runs shows that
    // the view was not built yet.
    rootDuringSteps = !host_.get_children().empty();
    return wait();
  });
  auto container = runUntilDone(startApp(&host_, std::move(steps)));
  ASSERT_NE(container, nullptr);
  EXPECT_FALSE(rootDuringSteps);
  auto* app = findAs<MorvanePosApp>(host_, "morvane-pos-app");
  ASSERT_NE(app, nullptr);
  testing::waitLaidOut(*app);
  EXPECT_EQ(app->routerView().currentScreen()->get_name(), "onboarding-welcome-screen");
  EXPECT_TRUE(logged_.empty());

  // The registration read arrives later, without any navigation.
  container->read(registrationStatusProvider)->update(AsyncValue<bool>::data(true));
  // The router reacts to the new status while events are pumped; the same app object then shows
  // another screen, with no call to go().
  testing::pump();
  EXPECT_EQ(app->routerView().currentScreen()->get_name(), "pin-login-screen");
  window_.window().remove();  // the root goes before the container it reads
}

TEST_F(StartupTest, AFailedStepIsLoggedAndShownInsteadOfTheRootView) {
  bool printerStepRan = false;
  StartupSequence steps;
  // This step throws after its co_await, so the failure travels through the awaited task and not
  // out of the call that made it.
  steps.withContainer("restore the open shift", [](ProviderContainer*) -> Task<void> {
    co_await background([] {});
    throw std::runtime_error("Cannot create an item in a locked collection");
  });
  steps.withContainer("apply the printer", [&printerStepRan](ProviderContainer*) {
    printerStepRan = true;
    return wait();
  });
  auto container = runUntilDone(startApp(&host_, std::move(steps)));
  EXPECT_EQ(container, nullptr);
  // Steps run in the order they were added and stop at the first failure, so nothing after the
  // failed one may have had an effect.
  EXPECT_FALSE(printerStepRan);
  EXPECT_EQ(findByName(host_, "morvane-pos-app"), nullptr);
  auto* screen = findAs<StartupErrorScreen>(host_, "startup-error-screen");
  ASSERT_NE(screen, nullptr);
  testing::waitLaidOut(*screen);
  EXPECT_TRUE(screen->is_visible());
  // The reason is the step's name, a colon and the exception's text; the log line below is the
  // same string behind "[STARTUP] start-up failed: ".
  EXPECT_EQ(screen->reason(),
            "restore the open shift: Cannot create an item in a locked collection");
  ASSERT_EQ(logged_.size(), 1u);
  EXPECT_EQ(logged_[0],
            "[STARTUP] start-up failed: restore the open shift: Cannot create an item in a locked "
            "collection");
  // Shown in the theme's colours.
  EXPECT_EQ(testing::hex(testing::pixelAt(*screen, 5, 5)), testing::hex(AppColors::scaffold));
}

// The app's own start-up steps, over a key store as an earlier run left it and fake ports.
class AppStartupTest : public StartupTest {
 protected:
  // The base URL and the key store are static in ApiClient and outlive a test, so they are reset
  // here and again in TearDown to keep one test's server out of the next.
  void SetUp() override {
    StartupTest::SetUp();
    ApiClient::resetBaseUrl();
  }
  void TearDown() override {
    // The root view goes before the container it reads.
    for (auto* child : host_.get_children()) host_.remove(*child);
    testing::pump();
    // Reset while the base fixture's log sink and window still exist. After a failed start it is
    // already null and this does nothing.
    container_.reset();
    StartupTest::TearDown();
    ApiClient::setSecureStore(nullptr);
    ApiClient::resetBaseUrl();
  }

  // Takes the whole content of the key store, replacing what was there, and leaves container_ and
  // app_ set for the helpers below. Call enrolled() first where the test needs a registration,
  // because start-up already begins to read it.
  void start(std::map<std::string, std::string> stored) {
    store_->values = std::move(stored);
    // Set before startApp, because the sequence reads the server address from this store before
    // there is a container.
    ApiClient::setSecureStore(store_);
    auto steps = appStartupSequence();
    steps.prepareContainer([this](ProviderContainer& c) {
      c.overrideWithValue<Clock>(clockProvider, clock_);
      c.overrideWithValue<Connectivity>(connectivityMonitorProvider,
                                        std::make_shared<testing::FakeConnectivity>());
      // Opens the same directory that enrolled() writes to, which is how a row from the "earlier
      // run" reaches this one.
      c.overrideWith(databaseProvider, [this](Ref&) {
        return std::make_shared<AppDatabase>(std::make_shared<FixedDocumentsDir>(dir_.path()));
      });
    });
    container_ = runUntilDone(startApp(&host_, std::move(steps)));
    ASSERT_NE(container_, nullptr);
    app_ = findAs<MorvanePosApp>(host_, "morvane-pos-app");
    ASSERT_NE(app_, nullptr);
    testing::waitLaidOut(*app_);
  }
  // Pumps first, so that a redirect still waiting is done before the name is taken. An
  // UnavailableScreen answers with the name of the screen it stands in for; any other screen
  // answers with its widget name. Needs a start() that succeeded.
  std::string screenName() {
    testing::pump();
    auto* current = app_->routerView().currentScreen();
    auto* screen = dynamic_cast<UnavailableScreen*>(current);
    return screen ? screen->screenName() : current->get_name().raw();
  }
  // A terminal enrolled by an earlier run: its registration row is in the database file.
  void enrolled() {
    // A local database object, gone when this helper returns, so start() opens the file afresh as
    // a new run would.
    AppDatabase earlier(std::make_shared<FixedDocumentsDir>(dir_.path()));
    runUntilDone(earlier.syncDao().saveDeviceRegistration(DeviceRegistrationCompanion::insert(
        "dev-3", "Till", "b", "cafe", "Cafe", DateTime::local(2025, 3, 1))));
  }
  // Start-up began the registration read; the redirect runs again when it arrives.
  void registrationRead() {
    // Waits for the notifier to leave its loading state, whether or not it found a row, then pumps
    // once more so that the router can act on the result.
    auto registration = container_->read(deviceRegistrationProvider);
    ASSERT_TRUE(pumpUntil([&] { return !registration->state().isLoading; }));
    testing::pump();
  }
  void signIn() {
    // Sets the signed-in state directly, without going through the PIN screen.
    container_->read(authProvider)->setAuthenticated("b", "Cafe", "cafe", "u", "Aye", "cashier");
  }
  SyncService& sync() { return container_->read(syncServiceProvider)->service(); }

  // Declared first and so destroyed last: the directory outlasts the container whose database
  // lives in it.
  testing::TempDir dir_;
  std::shared_ptr<testing::FakeSecureStore> store_ = std::make_shared<testing::FakeSecureStore>();
  std::shared_ptr<testing::FakeClock> clock_ = std::make_shared<testing::FakeClock>();
  std::unique_ptr<ProviderContainer> container_;
  // Not owned: it points at the widget inside host_ and is stale once TearDown has emptied the
  // box.
  MorvanePosApp* app_ = nullptr;
};

TEST_F(AppStartupTest, AFreshTerminalStartsOnOnboardingWithNothingRestored) {
  start({});
  // With no server_url stored, the address falls back to the built-in one.
  EXPECT_EQ(ApiClient::currentBaseUrl(), AppConstants::buildApiBaseUrl());
  EXPECT_FALSE(container_->read(shiftProvider)->state().isOpen);
  EXPECT_EQ(screenName(), "onboarding-welcome-screen");
  // The automatic sync follows the sign-in state from now on, and nothing runs yet; the database
  // and the registration read came with it.
  EXPECT_TRUE(container_->exists(syncAutoStartProvider));
  // Asked with exists() and before registrationRead(), whose read() would create the registration
  // provider itself and hide a start-up that had not.
  EXPECT_TRUE(container_->exists(databaseProvider));
  EXPECT_TRUE(container_->exists(deviceRegistrationProvider));
  registrationRead();
  EXPECT_EQ(screenName(), "onboarding-welcome-screen");  // no registration row
  EXPECT_FALSE(sync().isAutoSyncRunning());
  EXPECT_EQ(clock_->pendingTimers(), 0u);
  EXPECT_EQ(sync().deviceId(), "unknown");
  EXPECT_TRUE(logged_.empty()) << (logged_.empty() ? "" : logged_.front());
}

TEST_F(AppStartupTest, AShiftLeftOpenIsOpenAgainBeforeTheFirstScreen) {
  enrolled();
  start({{"server_url", "https://pos.example.test"},
         {"shift_id", "s-77"},
         {"shift_opened_at", "2024-03-09T07:45:12"},
         {"shift_opening_balance", "50000"}});
  // The stored address has no path; start-up appends "/api/v1" to it. In the same way the balance,
  // stored as the text "50000", comes back as the number 50000.0.
  EXPECT_EQ(ApiClient::currentBaseUrl(), "https://pos.example.test/api/v1");
  const ShiftState& shift = container_->read(shiftProvider)->state();
  EXPECT_TRUE(shift.isOpen);
  EXPECT_EQ(shift.openingBalance, 50000.0);
  // The shift is held by two providers, the full state and the bare id of the open shift, and
  // restoring has to fill both.
  EXPECT_EQ(container_->read(shiftStatusProvider)->openShiftId(), "s-77");

  registrationRead();
  EXPECT_EQ(screenName(), "pin-login-screen");
  signIn();
  EXPECT_EQ(screenName(), "dashboard-screen");
  app_->router().go("/pos");
  EXPECT_EQ(screenName(), "pos-screen");  // not "/shift/open"
}

TEST_F(AppStartupTest, ATerminalRestartedWhileSignedInComesUpSignedOutWithoutSync) {
  enrolled();
  start({{"jwt", "eyJ.token"},
         {"refresh_token", "r-1"},
         {"business_id", "b"},
         {"business_slug", "cafe"},
         {"business_name", "Cafe"}});
  // The stored tokens and business are not enough to count as signed in; a person has to sign in
  // after each restart.
  EXPECT_FALSE(container_->read(authProvider)->state().isAuthenticated);
  EXPECT_FALSE(sync().isAutoSyncRunning());
  registrationRead();
  EXPECT_EQ(screenName(), "pin-login-screen");
  // Fires any timer due within five minutes, so a sync that had merely been scheduled for later
  // would show here.
  clock_->advance(std::chrono::minutes(5));
  EXPECT_FALSE(sync().isAutoSyncRunning());

  // Signing in again starts the automatic sync; signing out stops it.
  signIn();
  EXPECT_TRUE(sync().isAutoSyncRunning());
  // The sync's rhythm, the time limit of its first run (still under way), that run's give-up and
  // its step's deadline, and the dashboard bell's refresh.
  EXPECT_EQ(clock_->pendingTimers(), 5u);
  container_->read(authProvider)->logout();
  EXPECT_FALSE(sync().isAutoSyncRunning());
  EXPECT_EQ(screenName(), "pin-login-screen");
}

// A database this build cannot use has a screen of its own, which says so in staff's words, and
// nothing else is shown: no onboarding, no activation, as if the terminal were new. The file stays
// byte for byte as it was.
TEST_F(AppStartupTest, ADatabaseThatCannotBeOpenedHasAScreenOfItsOwnAndStaysAsItWas) {
  const std::filesystem::path file = dir_.file(AppDatabase::kFileName);
  // An enrolled terminal's file, whose version an earlier or later build would have written.
  auto enrolledAt = [this](int version) {
    // Builds a file with the current tables and then changes only its version number. Stamped 1,
    // it makes the next open run the upgrade from step 2, which fails on a column that is already
    // there; stamped one above kSchemaVersion, it is refused as too new.
    enrolled();
    AppDatabase earlier(std::make_shared<FixedDocumentsDir>(dir_.path()));
    runUntilDone(earlier.run([version](Connection& c) { c.setUserVersion(version); }));
  };
  // Reads the main file only, in binary mode and afresh on each call, so the copies taken before
  // and after start-up can be compared.
  auto bytes = [&file] {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const std::string kToDo =
      "Make sure the terminal has free storage space, then restart the app. If this screen comes "
      "back, contact support and give them the details below. Do not enrol the terminal again: "
      "that would not bring its data back.";
  struct Case {
    const char* name;
    std::function<void()> make;
    std::string reason;
    std::string whatToDo;
    std::string details;
  };
  const std::string newest = std::to_string(AppDatabase::kSchemaVersion);
  const Case cases[] = {
      // Its device registration already has the column step 2 adds.
      {"version 1 holding a later column", [&] { enrolledAt(1); },
       "The data on this terminal could not be brought up to this version of the app (from data "
       "version 1 to " + newest + ").",
       kToDo, "Details: SqliteException(1): duplicate column name: activation_code"},
      {"random bytes",
       [&] {
         // A fixed pattern, the same on every run: byte i is i * 131 + 7 modulo 256, so it begins
         // 7, 138, 13. That is not the header of an SQLite file, hence error 26.
         std::string noise(8192, '\0');
         for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>(i * 131 + 7);
         std::ofstream(file, std::ios::binary) << noise;
       },
       "The data file on this terminal cannot be read: it is damaged, or it is not a database of "
       "this app.",
       kToDo, "Details: SqliteException(26): file is not a database"},
      {"written by a newer build", [&] { enrolledAt(AppDatabase::kSchemaVersion + 1); },
       "The data on this terminal was saved by a newer version of the app (data version " +
           std::to_string(AppDatabase::kSchemaVersion + 1) + "). This "
       "version reads data up to version " + newest + ", so it leaves the file alone.",
       "Install the newest version of the app on this terminal, or contact support. Do not enrol "
       "the terminal again: its data is still in the file.",
       "Details: the file's schema version " + std::to_string(AppDatabase::kSchemaVersion + 1) +
           " is newer than " + newest +
           ", the newest this build knows"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The -wal and -shm files go too, since SQLite could otherwise apply a log left by the case
    // before to the new file. Removing a file that does not exist is no error here.
    for (const char* part : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + part);
    c.make();
    const std::string before = bytes();
    ApiClient::setSecureStore(store_);
    // Built anew for each case, because startApp takes the sequence by move.
    auto steps = appStartupSequence();
    steps.prepareContainer([this](ProviderContainer& container) {
      container.overrideWithValue<Clock>(clockProvider, clock_);
      container.overrideWith(databaseProvider, [this](Ref&) {
        return std::make_shared<AppDatabase>(std::make_shared<FixedDocumentsDir>(dir_.path()));
      });
    });
    logged_.clear();
    container_ = runUntilDone(startApp(&host_, std::move(steps)));
    EXPECT_EQ(container_, nullptr);

    ASSERT_EQ(host_.get_children().size(), 1u);
    auto* screen = dynamic_cast<DatabaseProblemScreen*>(host_.get_children().front());
    ASSERT_NE(screen, nullptr);
    testing::waitLaidOut(*screen);
    testing::expectLaidOut(*screen, c.name);
    // Compares the whole list, so the order counts as well: heading, reason, the assurance that
    // nothing changed, what to do, details.
    EXPECT_EQ(screen->texts(),
              (std::vector<Glib::ustring>{"The terminal's data could not be opened", c.reason,
                                          "Nothing was changed: the data file is exactly as it "
                                          "was.",
                                          c.whatToDo, c.details}));
    for (const char* other : {"morvane-pos-app", "onboarding-welcome-screen",
                              "device-activation-screen", "startup-error-screen"}) {
      EXPECT_EQ(findByName(host_, other), nullptr) << other;
    }
    // Work left running by the case before may log beside it on a loaded machine.
    std::vector<std::string> startup;
    for (const std::string& line : logged_) {
      if (line.rfind("[STARTUP]", 0) == 0) startup.push_back(line);
    }
    ASSERT_EQ(startup.size(), 1u) << logged_.size() << " lines logged";
    // The log carries the same technical text as the screen, without the "Details: " label. For
    // the random bytes it reads "[STARTUP] start-up failed: open the database:
    // SqliteException(26): file is not a database".
    EXPECT_EQ(startup[0], "[STARTUP] start-up failed: open the database: " +
                              c.details.substr(std::string("Details: ").size()));
    EXPECT_EQ(bytes(), before);
    // The next case expects exactly one child in the box, so this case's screen has to be gone
    // before it starts.
    for (auto* child : host_.get_children()) host_.remove(*child);
    testing::pump();
  }
}

TEST_F(AppStartupTest, AnUnreadableShiftIsAStartupFailure) {
  // Set up by hand and not through start(), which requires a container to come back.
  store_->values = {{"shift_id", "s-1"}};
  ApiClient::setSecureStore(store_);
  auto steps = appStartupSequence();
  // The key store locks between the server address and the shift.
  steps.prepareContainer([this](ProviderContainer&) { store_->failWith("Keyring is locked"); });
  container_ = runUntilDone(startApp(&host_, std::move(steps)));
  EXPECT_EQ(container_, nullptr);
  auto* screen = findAs<StartupErrorScreen>(host_, "startup-error-screen");
  ASSERT_NE(screen, nullptr);
  // The named step shows where the sequence stopped: the address had been read before the store
  // locked, and the shift was the first to need it afterwards. A failure outside the database gets
  // the general error screen.
  EXPECT_EQ(screen->reason(), "restore the open shift: Keyring is locked");
}

}  // namespace
}  // namespace morvane
