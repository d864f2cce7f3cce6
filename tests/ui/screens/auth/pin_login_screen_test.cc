/*
 * Starts the app as an enrolled terminal, so that it opens on the PIN keypad, and drives sign-in,
 * the server address dialog and the device reset from there. The fourth digit starts an attempt by
 * itself, which the auth provider settles with the local server or, once that is stopped, with
 * what an earlier online sign-in left behind. Tests that need an offline sign-in or a manager's
 * approval therefore sign in and out once first. Results are read from the labels, the auth state,
 * the key-value store and the database, since a refusal must leave the stored data as it was.
 */
#include "app/ui/screens/auth/pin_login_screen.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <utility>

#include "app/core/event_loop.h"
#include "app/core/pin_hash.h"
#include "app/providers/auth/auth_provider.h"
#include "app/providers/auth/device_registration_provider.h"
#include "app/providers/router/router_notifier.h"
#include "app/services/api/api_client.h"
#include "app/services/api/server_address.h"
#include "app/services/auth/offline_sign_in_guard.h"
#include "app/ui/screens/auth/sign_in_look.h"
#include "app/ui/widgets/auth/manager_pin_entry.h"
#include "tests/ui/support/accessibility_reader.h"
#include "tests/ui/support/signin_app_fixture.h"
#include "tools/dev_server/dev_server.h"

namespace morvane {
namespace {

using ::testing::ElementsAre;
using testing::findAs;
using testing::pump;
using testing::SignInAppTest;

class PinLoginScreenTest : public SignInAppTest {
 protected:
  void SetUp() override {
    SignInAppTest::SetUp();
    // The terminal is enrolled before the registration read is waited for; without a registration
    // the app would not settle on the keypad that the next wait asks for.
    enrolBeforeStart();
    waitRegistrationRead();
    ASSERT_TRUE(waitForScreen("pin-login-screen"));
  }
  // The cast to a reference throws when another screen is showing, so a test cannot go on to read
  // a PIN from the wrong one.
  PinLoginScreen& login() { return dynamic_cast<PinLoginScreen&>(screen()); }
  const AuthState& auth() { return container.read(authProvider)->state(); }
  // This is also true when nothing has been started, so it marks the end of an attempt only if it
  // is asked after the fourth digit has set isLoading.
  bool settled() { return !auth().isLoading; }
  // Counts the dots by their style class, which is what staff see, so it can be compared with the
  // length of the PIN the screen holds. A dot that is not found counts as unfilled.
  int filledDots() {
    int filled = 0;
    for (int i = 0; i < PinLoginScreen::kPinLength; ++i) {
      auto* dot = find("pin-dot-" + std::to_string(i));
      if (dot && dot->get_style_context()->has_class("filled")) ++filled;
    }
    return filled;
  }
  // Signing in online once is what lets this PIN work later with the server stopped, and lets the
  // owner's PIN approve manager actions. A failed ASSERT ends only this helper; the calling test
  // carries on.
  void signInAndOut(const std::string& pin) {
    typePin(pin);
    ASSERT_TRUE(waitForScreen("dashboard-screen"));
    container.read(authProvider)->logout();
    ASSERT_TRUE(waitForScreen("pin-login-screen"));
  }
  // The status is pasted into the SQL text, so pass a plain word without quotes. The id is fixed
  // at t1, which suits a test that needs a single sale.
  void insertSale(const std::string& syncStatus) {
    w.sql(
        "INSERT INTO transactions (id, business_id, user_id, device_id, created_at, seq_no, "
        "checksum, status, sync_status) VALUES ('t1', 'b', 'u', 'd', 0, 1, 'c', 'completed', '" +
        syncStatus + "')");
  }
  Glib::ustring toast() { return app_->toastShown() ? app_->toastText() : ""; }
  // Types on the manager PIN dialog's own keypad (the screen has one of the same names).
  void managerPin(const std::string& pin) {
    ASSERT_TRUE(pumpUntil([&] { return find("manager-pin-dialog") != nullptr; }));
    for (char digit : pin) {
      testing::click(*find("manager-pin-dialog"), std::string("pin-key-") + digit);
    }
    // Checked on its own after the fourth digit: wait for its verdict.
    auto* entry = dynamic_cast<ManagerPinEntry*>(find("manager-pin-entry"));
    ASSERT_NE(entry, nullptr);
    // An accepted PIN closes the dialog, a refused one empties the entry and ends its check. The
    // dialog is asked for first: once it has closed, the entry inside it may be gone, and the
    // short-circuit keeps the pointer from being used.
    ASSERT_TRUE(pumpUntil([&] {
      return find("manager-pin-dialog") == nullptr ||
             (entry->digits().empty() && !entry->checking());
    }));
  }
  // Opens the server address dialog as a manager (the owner signed in once with 1234).
  void openServerDoor() {
    tap("pin-server-button");
    managerPin("1234");
    ASSERT_TRUE(pumpUntil([&] { return find("server-url-entry") != nullptr; }));
  }
};

TEST_F(PinLoginScreenTest, ShowsTheRegistrationAndTheKeypadActions) {
  EXPECT_EQ(labelText("pin-brand"), "MORVANE");
  EXPECT_EQ(labelText("pin-business-name"), "Morvane Demo Cafe");
  EXPECT_EQ(labelText("pin-device-name"), "Front Till");
  EXPECT_EQ(labelText("pin-prompt"), "Enter PIN");
  EXPECT_TRUE(shown("pin-keypad"));
  EXPECT_FALSE(shown("pin-error"));
  EXPECT_TRUE(shown("pin-server-button"));
  EXPECT_TRUE(shown("pin-switch-device-button"));
  expectLaidOut("the sign-in keypad");

  struct Step {
    const char* key;
    std::string pin;
  };
  // Backspace and Clear on an empty PIN must leave it empty. The sequence never holds more than
  // two digits, so no attempt starts, and the check after the loop finds no request on the server.
  const std::vector<Step> steps = {
      {"pin-key-backspace", ""},  {"pin-key-clear", ""}, {"pin-key-1", "1"},    {"pin-key-2", "12"},
      {"pin-key-backspace", "1"}, {"pin-key-9", "19"},   {"pin-key-clear", ""}, {"pin-key-0", "0"},
  };
  for (const auto& step : steps) {
    tap(step.key);
    EXPECT_EQ(login().pin(), step.pin) << step.key;
    EXPECT_EQ(filledDots(), static_cast<int>(step.pin.size())) << step.key;
  }
  EXPECT_TRUE(w.server.received("POST", "/api/v1/auth/pin_login").empty());
}

TEST_F(PinLoginScreenTest, APinSignsInOnlineThenOfflineWithTheServerStopped) {
  typePin("1234");  // the fourth digit starts the attempt: no confirm key
  ASSERT_TRUE(waitForScreen("dashboard-screen"));
  // This reference is used only up to the logout below. The later checks call auth() again to read
  // the state of the offline sign-in.
  const AuthState& online = auth();
  EXPECT_TRUE(online.isAuthenticated);
  EXPECT_FALSE(online.isOffline);
  EXPECT_EQ(online.userName, "Aye Owner");
  EXPECT_EQ(online.businessName, "Morvane Demo Cafe");
  EXPECT_EQ(online.vertical, "fnb");
  EXPECT_THAT(w.initialSync.slugs, ElementsAre("demo-cafe"));

  container.read(authProvider)->logout();
  ASSERT_TRUE(waitForScreen("pin-login-screen"));
  // Stopped only after an online sign-in has succeeded, because the offline one depends on what
  // that sign-in stored. The list of synced slugs keeps its single entry, so the second sign-in
  // started no initial sync.
  w.server.stop();
  typePin("1234");
  ASSERT_TRUE(waitForScreen("dashboard-screen"));
  EXPECT_TRUE(auth().isOffline);
  EXPECT_EQ(auth().userId, "user-owner");
  EXPECT_THAT(w.initialSync.slugs, ElementsAre("demo-cafe"));  // none after an offline sign-in
}

// Assistive tools that read the screen and end (a script run at each step, a screen reader
// started again) read every state of a sign-out and a sign-in, the ones mid-way included, and
// nothing they read is amiss: the test program ends at the first GLib critical.
TEST_F(PinLoginScreenTest, ASignOutAndSignInReadByToolsThatComeAndGoAreReadWhole) {
  // Nothing calls this object again: it acts by being alive, so it has to stay a named local until
  // the end of the test.
  testing::ToolsComeAndGo tools;
  auto read = [](const std::string& state) {
    EXPECT_TRUE(testing::readAccessibilityTree()) << "at " << state;
  };
  // Each key is preceded by a read, and one more follows the fourth digit before the dashboard is
  // waited for. That last read catches the state in which the PIN is still being checked.
  auto signInReadingEachKey = [&] {
    for (char digit : std::string("1234")) {
      read(std::string("the keypad before ") + digit);
      tap(std::string("pin-key-") + digit);
    }
    read("the PIN being checked");
    ASSERT_TRUE(waitForScreen("dashboard-screen"));
    expectLaidOut("the dashboard after a sign-in");
  };
  expectLaidOut("the sign-in keypad");
  signInReadingEachKey();
  // With the sign-in before the loop this makes three sign-ins and two sign-outs, so a screen is
  // also read after it has been built again.
  for (int round = 0; round < 2; ++round) {
    tap("dashboard-logout");
    read("right after Sign out");
    ASSERT_TRUE(waitForScreen("pin-login-screen"));
    expectLaidOut("the sign-in keypad after a sign-out");
    signInReadingEachKey();
  }
}

TEST_F(PinLoginScreenTest, TheSignedInStateNamesTheRegistrationsBusiness) {
  // The canned reply accepts whatever PIN is typed. Its business_id is the enrolled one, so the
  // sign-in is let through, but its name and vertical differ from the registration. The signed-in
  // state must keep the registration's values even though the store takes the name from the reply.
  w.server.answerAlways(
      "POST", "/api/v1/auth/pin_login",
      dev::DevReply::json(
          {{"user", {{"id", "u"}, {"name", "N"}, {"role", "r"}, {"business_id", "biz-demo"}}},
           {"business", {{"name", "Other"}, {"vertical", "gym"}}}}));
  typePin("7777");
  ASSERT_TRUE(waitForScreen("dashboard-screen"));
  EXPECT_EQ(auth().businessName, "Morvane Demo Cafe");
  EXPECT_EQ(auth().vertical, "fnb");
  EXPECT_EQ(w.store->values.at("business_name"), "Other");
}

TEST_F(PinLoginScreenTest, AWrongPinShowsInvalidPinAndEmptiesThePin) {
  // Where the keys are drawn before the PIN goes: the refusal has its room from the first frame,
  // so the keys are there again when staff type it anew.
  auto where = [&](const char* name) {
    int x = 0, y = 0;
    find(name)->translate_coordinates(*find(name)->get_toplevel(), 0, 0, x, y);
    return std::pair{x, y};
  };
  // Positions exist only after a layout, so a frame is awaited before they are noted, and again
  // after the refusal. Two keys are compared so that a change in the keypad's spacing shows as
  // well as a shift of the whole.
  testing::waitNextFrame(*find("pin-key-1"));
  const auto key1 = where("pin-key-1");
  const auto key9 = where("pin-key-9");
  typePin("9999");
  ASSERT_TRUE(pumpUntil([&] { return settled(); }, 10000));
  testing::waitNextFrame(*find("pin-key-1"));
  EXPECT_EQ(where("pin-key-1"), key1);
  EXPECT_EQ(where("pin-key-9"), key9);
  EXPECT_EQ(screenName(), "pin-login-screen");
  EXPECT_TRUE(shown("pin-error"));
  EXPECT_EQ(labelText("pin-error"), "Invalid PIN");
  EXPECT_EQ(login().pin(), "");
  EXPECT_EQ(filledDots(), 0);
  EXPECT_TRUE(shown("pin-keypad"));
  tap("pin-key-1");  // the error stays until the next attempt starts
  expectLaidOut("a wrong PIN");
  EXPECT_TRUE(shown("pin-error"));
}

TEST_F(PinLoginScreenTest, FiveWrongOfflinePinsLockOfflineSignIn) {
  signInAndOut("1111");
  w.server.stop();
  // The last wrong PIN of the loop still reads as invalid. The lock shows at the next attempt,
  // where even the right PIN is turned away.
  for (int i = 0; i < OfflineSignInGuard::kMaxFailures; ++i) {
    typePin("9999");
    ASSERT_TRUE(pumpUntil([&] { return settled(); }, 10000));
    EXPECT_EQ(labelText("pin-error"), "Invalid PIN");
  }
  typePin("1111");
  ASSERT_TRUE(pumpUntil([&] { return settled(); }, 10000));
  EXPECT_EQ(labelText("pin-error"),
            "Too many wrong PINs. Offline sign-in is locked for 30 more seconds.");
  EXPECT_EQ(screenName(), "pin-login-screen");
  // The lock is measured on the test's clock, so no real time passes. Advancing by exactly the
  // lock's duration must already be enough to let the PIN in.
  w.clock->advance(OfflineSignInGuard::kLockDuration);
  typePin("1111");
  ASSERT_TRUE(waitForScreen("dashboard-screen"));
  EXPECT_TRUE(auth().isOffline);
}

TEST_F(PinLoginScreenTest, WithoutARegistrationTheFourthDigitGoesToActivation) {
  w.sql("DELETE FROM device_registration");
  // The provider still holds the registration it read at the start, so deleting the row is not
  // enough: it has to read again, and that read must end before the page is built.
  refreshDeviceRegistration(container);
  auto registration = container.read(deviceRegistrationProvider);
  ASSERT_TRUE(pumpUntil([&] { return !registration->state().isLoading; }));
  // The route table would never show the screen now; on its own, under a router that never
  // redirects, it shows what a terminal between two reads would.
  AppRouter router([](const std::string&) { return std::nullopt; }, "/login",
                   std::make_shared<RouterNotifier>());
  router.start();
  testing::TestWindow window;
  auto* page = Gtk::make_managed<PinLoginScreen>(ScreenContext{container, router});
  window.present(*page);
  EXPECT_EQ(testing::findAs<Gtk::Label>(*page, "pin-business-name")->get_text(), "POS Terminal");
  EXPECT_FALSE(testing::findByName(*page, "pin-device-name")->is_visible());
  // Four taps complete a PIN. With no registration to sign in against, the page goes to activation
  // without asking the server and without leaving an error or a loading state behind.
  for (const char* key : {"pin-key-1", "pin-key-2", "pin-key-3", "pin-key-4"}) {
    testing::click(*page, key);
  }
  EXPECT_EQ(router.current().location, "/activate");
  EXPECT_TRUE(w.server.received("POST", "/api/v1/auth/pin_login").empty());
  EXPECT_FALSE(auth().isLoading);
  EXPECT_EQ(auth().error, std::nullopt);
  // The page was built on the local router, so it is taken out of the window while that router
  // still exists.
  window.window().remove();
}

TEST_F(PinLoginScreenTest, TheServerDoorChecksAndSavesTheAddress) {
  EXPECT_EQ(labelText("pin-server-host"), "Server: 127.0.0.1");
  signInAndOut("1234");
  tap("pin-key-5");
  struct Case {
    const char* typed;
    const char* toast;
    std::optional<std::string> stored;
    std::string pinAfter;
  };
  const std::string current = w.server.rootUrl();
  // The first three rows are refused: no scheme, a scheme other than http or https, and plain http
  // to a host that is not this machine. They keep the stored address and the digit already typed.
  // The two saves empty the PIN; the first drops the blanks around the address but keeps its
  // closing slash, and the second, with nothing typed, removes the stored entry.
  const std::vector<Case> cases = {
      {"pos.example.com", ServerAddress::kInvalidMessage.data(), current, "5"},
      {"ftp://pos.example.com", ServerAddress::kInvalidMessage.data(), current, "5"},
      {"http://pos.example.com", ServerAddress::kInsecureMessage.data(), current, "5"},
      {"  http://127.0.0.1:1/ ", "Server URL saved", "http://127.0.0.1:1/", ""},
      {"", "Server URL saved", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // A save empties the PIN, so the digit is typed again for the following row. Without it, an
    // empty PIN after that row would prove nothing.
    if (login().pin().empty()) tap("pin-key-5");
    openServerDoor();
    ASSERT_NE(find("dialog-title"), nullptr);
    EXPECT_EQ(labelText("dialog-title"), "Server URL");
    expectLaidOut("the server door");
    setText("server-url-entry", c.typed);
    tap("dialog-action-save");
    ASSERT_TRUE(pumpUntil([&] { return app_->toastShown(); }));
    EXPECT_EQ(toast(), c.toast);
    if (c.stored) {
      EXPECT_EQ(w.store->values.at("server_url"), *c.stored);
    } else {
      EXPECT_EQ(w.store->values.count("server_url"), 0u);
    }
    EXPECT_EQ(login().pin(), c.pinAfter);
    // Staff see the server the next PIN goes to.
    EXPECT_EQ(labelText("pin-server-host"), SignInLook::serverLabel(ApiClient::currentBaseUrl()));
    // The next row waits for a toast to be shown; one left over from this row would end that wait
    // before the new answer came.
    app_->hideToast();
  }
  // Another origin: the tokens of the old one are gone.
  EXPECT_EQ(w.store->values.count("jwt"), 0u);
  openServerDoor();
  EXPECT_EQ(dynamic_cast<Gtk::Entry*>(find("server-url-entry"))->get_text(), "");
  tap("dialog-action-cancel");
  EXPECT_EQ(app_->modalCount(), 0u);
}

// Pointed at a server that names the enrolled business, an intruder signed in as owner and
// planted a PIN hash that approved voids offline: the door now needs a manager of this terminal.
TEST_F(PinLoginScreenTest, TheServerDoorOfAnEnrolledTerminalNeedsAManagersPin) {
  signInAndOut("1234");  // the owner, cached with PIN 1234
  const std::string before = w.store->values.at("server_url");
  tap("pin-server-button");
  managerPin("9999");
  EXPECT_TRUE(pumpUntil([&] { return labelText("manager-pin-error") == "Invalid PIN"; }));
  EXPECT_EQ(find("server-url-entry"), nullptr);
  tap("manager-pin-cancel");
  ASSERT_TRUE(pumpUntil([&] { return find("manager-pin-dialog") == nullptr; }));
  EXPECT_EQ(find("server-url-entry"), nullptr);

  // Five wrong PINs lock the check: then even the right one is not looked at.
  tap("pin-server-button");
  // The wrong PIN entered before the dialog was cancelled still counts: one then and four now make
  // the five that lock the check. Closing the dialog must not start the count again.
  for (int i = 0; i < 4; ++i) managerPin("9999");
  EXPECT_TRUE(pumpUntil([&] {
    return labelText("manager-pin-error").find("Too many wrong PINs") != std::string::npos;
  }));
  managerPin("1234");
  EXPECT_TRUE(pumpUntil([&] {
    return labelText("manager-pin-error").find("Too many wrong PINs") != std::string::npos;
  }));
  EXPECT_EQ(find("server-url-entry"), nullptr);
  tap("manager-pin-cancel");
  EXPECT_EQ(w.store->values.at("server_url"), before);
}

TEST_F(PinLoginScreenTest, AServerThatSignsInToAnotherBusinessIsRefused) {
  // The reply is well formed and carries a token, but its business_id is not the enrolled one. The
  // refusal has to come before anything is kept, so the checks below look for neither the user row
  // nor the token.
  w.server.answerAlways(
      "POST", "/api/v1/auth/pin_login",
      dev::DevReply::json({{"token", "stranger"},
                           {"user", {{"id", "x"}, {"name", "X"}, {"business_id", "biz-other"}}}}));
  typePin("1234");
  ASSERT_TRUE(pumpUntil([&] { return settled(); }, 10000));
  EXPECT_EQ(labelText("pin-error"), "This server does not know this terminal's business.");
  EXPECT_EQ(screenName(), "pin-login-screen");
  EXPECT_EQ(w.count("users", "id = 'x'"), 0);
  EXPECT_EQ(w.store->values.count("jwt"), 0u);
}

TEST_F(PinLoginScreenTest, SwitchDeviceIsRefusedWhileASaleIsUnsentAndWipesWhenNothingIs) {
  signInAndOut("1234");
  insertSale("pending");
  // No PIN, no reset.
  tap("pin-switch-device-button");
  managerPin("9999");
  EXPECT_TRUE(pumpUntil([&] { return labelText("manager-pin-error") == "Invalid PIN"; }));
  tap("manager-pin-cancel");
  ASSERT_TRUE(pumpUntil([&] { return find("manager-pin-dialog") == nullptr; }));
  EXPECT_EQ(find("dialog-title"), nullptr);

  tap("pin-switch-device-button");
  managerPin("1234");
  ASSERT_TRUE(pumpUntil([&] { return find("dialog-title") != nullptr; }));
  EXPECT_EQ(labelText("dialog-title"), "Re-activate Device?");
  EXPECT_EQ(labelText("dialog-message"),
            "This will clear device registration and require a new activation code.");
  tap("dialog-action-confirm");
  ASSERT_TRUE(pumpUntil([&] { return app_->toastShown(); }));
  EXPECT_EQ(toast(), "Device not reset: 1 unsent sale would be lost. Sync first, then try again.");
  EXPECT_EQ(screenName(), "pin-login-screen");
  // A refused reset must be whole: the sale, and the slug in the store, are both still there.
  EXPECT_EQ(w.count("transactions"), 1);
  EXPECT_EQ(w.store->values.count("business_slug"), 1u);

  tap("pin-switch-device-button");
  managerPin("1234");
  ASSERT_TRUE(pumpUntil([&] { return find("dialog-action-cancel") != nullptr; }));
  tap("dialog-action-cancel");
  EXPECT_EQ(w.count("device_registration"), 1);

  // With its one sale marked as synced the terminal has nothing unsent, so the same steps that
  // were refused above now go through.
  w.sql("UPDATE transactions SET sync_status = 'synced'");
  tap("pin-switch-device-button");
  managerPin("1234");
  ASSERT_TRUE(pumpUntil([&] { return find("dialog-action-confirm") != nullptr; }));
  // Cleared once the manager's PIN has been accepted and the dialog is up, so that the list
  // compared below starts with the reset itself.
  w.store->ops.clear();
  tap("dialog-action-confirm");
  ASSERT_TRUE(waitForScreen("device-activation-screen"));
  EXPECT_EQ(w.count("transactions"), 0);
  EXPECT_EQ(w.count("users"), 0);
  EXPECT_EQ(w.count("device_registration"), 0);
  // The manager lock keeps its own record (the reset must not clear it) and may settle it on
  // either side of the wipe: only the wipe's own removals are compared.
  std::vector<std::string> wiped;
  for (const std::string& op : w.store->ops) {
    // rfind with position 0 matches only at the start of the string, so it serves as a starts-with
    // test.
    if (op.rfind("remove ", 0) == 0 && op != "remove manager_pin_lock") wiped.push_back(op);
  }
  // ElementsAre compares the order too: the business entries go first, then the shift, then the
  // tokens. A new key added to the wipe has to be added here at its place.
  EXPECT_THAT(wiped,
              ElementsAre("remove business_slug", "remove business_id", "remove business_name",
                          "remove vertical", "remove shift_id", "remove shift_opened_at",
                          "remove shift_opening_balance", "remove jwt", "remove refresh_token"));
  // The server address outlives the reset, so the next activation goes to the same server.
  EXPECT_EQ(w.store->values.at("server_url"), w.server.rootUrl());
  // The registration read afresh finds none; the activation screen stays.
  auto registration = container.read(deviceRegistrationProvider);
  ASSERT_TRUE(pumpUntil([&] { return !registration->state().isLoading; }));
  EXPECT_EQ(screenName(), "device-activation-screen");
}

}  // namespace
}  // namespace morvane
