// Every door a manager's PIN opens, in the running app: once a manager's PIN has been accepted
// there, the terminal left alone reads nothing more from the key store, and five wrong PINs typed
// at the same door afterwards lock it, as they do before any PIN was accepted.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/event_loop.h"
#include "app/database/relational/connection.h"
#include "app/providers/auth/registration_status.h"
#include "app/providers/auth/sign_in_providers.h"
#include "app/providers/scanning/scanning_providers.h"
#include "app/providers/transfer/qr_transfer_provider.h"
#include "app/services/auth/manager_authorizer.h"
#include "app/services/auth/offline_sign_in_guard.h"
#include "app/services/scanning/camera_scanner.h"
#include "app/services/transfer/qr_transfer_service.h"
#include "app/ui/widgets/auth/manager_pin_entry.h"
#include "app/ui/widgets/pos/void_dialog.h"
#include "tests/support/scripted_camera.h"
#include "tests/support/started_task.h"
#include "tests/ui/support/terminal_fixture.h"

namespace morvane {
namespace {

using testing::findAs;
using testing::findByName;

constexpr char kManagerPin[] = "4321";
constexpr char kWrongPin[] = "1111";  // the cashier's own

// Both openDoor() and leaveWhatItOpened() switch over these without a default, so a new kind needs
// a case in each, as well as an entry in kDoors.
enum class DoorKind {
  settingsServer,
  settingsReactivate,
  signInServer,
  signInSwitchDevice,
  receivedPayments,
  failedSaleReconcile,
  receiptVoid,
};

// The name becomes the suffix of the test's name, so it must be unique and hold only letters,
// digits and underscores, as GoogleTest requires.
struct Door {
  const char* name;
  DoorKind kind;
};

// Runs once per entry of kDoors. The test visits its door twice in the same app, so the helpers
// have to work from wherever the first visit ended; codes_, codeShown_ and failedSaleStored_ carry
// over what that visit already prepared.
class ManagerPinDoorsTest : public testing::TerminalFixture,
                            public ::testing::WithParamInterface<Door> {
 protected:
  void SetUp() override {
    TerminalFixture::SetUp();
    // The scanner factory shares camera_ with the fixture, so a detect() on it in showNextCode()
    // arrives in the app as a scan.
    container_.overrideWithValue<CameraScannerFactory>(
        cameraScannerProvider, std::make_shared<testing::ScriptedScannerFactory>(camera_));
    registerDevice(std::nullopt);
    addUser("boss", "manager", kManagerPin);
    addUser("till", "cashier", kWrongPin);
  }

  // Everything up to the door asking for a manager's PIN; run again for the second visit.
  void openDoor() {
    switch (GetParam().kind) {
      case DoorKind::settingsServer:
        signedInAt("/settings", "settings-screen");
        clickWhenShown("settings-server-row");
        break;
      case DoorKind::settingsReactivate:
        signedInAt("/settings", "settings-screen");
        clickWhenShown("settings-reactivate");
        break;
      case DoorKind::signInServer:
        atTheSignInScreen();
        clickWhenShown("pin-server-button");
        break;
      case DoorKind::signInSwitchDevice:
        atTheSignInScreen();
        clickWhenShown("pin-switch-device-button");
        break;
      case DoorKind::receivedPayments:
        signedInAt("/qr-transfer/receive", "qr-receive-screen");
        // Both codes are made on the first visit and one is shown on each visit, so the second
        // visit has payments of its own still to accept.
        if (codes_.empty()) receiveCodesWithPayments();
        showNextCode();
        clickWhenShown("qr-payments-accept");
        break;
      case DoorKind::failedSaleReconcile: {
        // The sale is written once. The first visit cancels the reconciliation, which leaves the
        // same sale to be opened again.
        if (!failedSaleStored_) storeFailedSale();
        signedInAt("/pos/failed-sales", "failed-sales-screen");
        ASSERT_TRUE(shows("failed-sale-toggle-f1"));
        auto* reconcile = findByName(*app_, "failed-sale-reconcile-f1");
        // The toggle is pressed only while the button is absent or unmapped. On a second visit the
        // sale may still be unfolded, and another press would fold it and hide the button.
        if (reconcile == nullptr || !reconcile->get_mapped()) clickOn("failed-sale-toggle-f1");
        clickWhenShown("failed-sale-reconcile-f1");
        break;
      }
      case DoorKind::receiptVoid:
        signedInAt("/dashboard", "dashboard-screen");
        showVoidDialog();
        break;
    }
  }
  // What the accepted PIN opened, closed again without doing it.
  void leaveWhatItOpened() {
    switch (GetParam().kind) {
      case DoorKind::settingsServer:
      case DoorKind::signInServer:
        ASSERT_TRUE(shows("server-url-entry"));
        cancelDialog();
        break;
      case DoorKind::settingsReactivate:
      case DoorKind::signInSwitchDevice:
        cancelDialog();
        break;
      case DoorKind::receivedPayments:
        // There is no dialog to cancel here: the accepted PIN lets the transfer finish. Its result
        // page stays up until showNextCode() asks for another scan.
        ASSERT_TRUE(waitFor([&] { return labelText("qr-result-title") == "Transfer Complete"; }))
            << labelText("qr-result-title");
        break;
      case DoorKind::failedSaleReconcile:
        ASSERT_TRUE(shows("reconcile-details"));
        cancelDialog();
        break;
      case DoorKind::receiptVoid:
        clickWhenShown("void-confirm-cancel");
        // The dialog's task has to end before the second visit puts a new one in voidDialog_.
        ASSERT_TRUE(waitFor([&] { return voidDialog_->done(); }));
        break;
    }
  }
  // The void dialog checks when its Authorize button is pressed; the other doors at the fourth
  // digit.
  bool authorizeButton() const { return GetParam().kind == DoorKind::receiptVoid; }

  // Does nothing when the screen is already up, so a second visit that starts there neither signs
  // in again nor opens a second shift.
  void signedInAt(const std::string& location, const std::string& screen) {
    if (screenName() == screen) return;
    signIn("fnb", "cashier");
    openShift("2026-03-01T08:00:00.000", "50000.0");
    app_->router().go(location);
    ASSERT_TRUE(waitFor([&] { return screenName() == screen; })) << screenName();
  }
  void atTheSignInScreen() {
    if (screenName() == "pin-login-screen") return;
    container_.read(registrationStatusProvider)->update(AsyncValue<bool>::data(true));
    app_->router().go("/login");
    ASSERT_TRUE(waitFor([&] { return screenName() == "pin-login-screen"; })) << screenName();
  }
  void clickWhenShown(const std::string& name) {
    ASSERT_TRUE(shows(name)) << name;
    clickOn(name);
  }
  void cancelDialog() {
    clickWhenShown("dialog-action-cancel");
    // Waits until the button has gone, so that the next step cannot find the closing dialog's
    // widgets by name.
    ASSERT_TRUE(gone("dialog-action-cancel"));
  }
  // Two held orders, each with a payment taken on the sending till, that live only in their codes.
  void receiveCodesWithPayments() {
    // Each order is written to the database, turned into a code and kept in codes_; then the rows
    // are deleted, so the same database can act as the receiving till. The product stays. Each
    // payment is 2000 in cash with 500 change, which covers the total of 1500.
    exec("INSERT INTO products (id, business_id, name, price, position) VALUES "
         "('p0', 'b1', 'Lemon tea', 1500, 0)");
    for (const std::string id : {"order-1", "order-2"}) {
      exec("INSERT INTO transactions (id, business_id, user_id, device_id, created_at, seq_no, "
           "checksum, status, subtotal, grand_total, tab_name, sync_status) VALUES ('" + id +
           "', 'b1', 'u1', 'dev-7', 1700000000, 1, 'c0ffee', 'held', 1500.0, 1500.0, 'Window', "
           "'pending')");
      exec("INSERT INTO transaction_items (id, transaction_id, product_id, product_name, "
           "quantity, unit_price, line_total) VALUES ('" + id + "-0', '" + id +
           "', 'p0', 'Lemon tea', 1, 1500.0, 1500.0)");
      exec("INSERT INTO transaction_payments (id, transaction_id, payment_method, amount, "
           "change_amount) VALUES ('pay-" + id + "', '" + id + "', 'cash', 2000.0, 500.0)");
      auto service = container_.read(qrTransferServiceProvider);
      const auto codes = runUntilDone(service->generateTransferPayload("b1", "dev-7", id));
      // One code per order is what lets showNextCode() deliver a whole order with a single scan.
      ASSERT_EQ(codes.size(), 1u);
      codes_.push_back(codes[0]);
    }
    // Payments and items go before the transactions their transaction_id refers to.
    exec("DELETE FROM transaction_payments");
    exec("DELETE FROM transaction_items");
    exec("DELETE FROM transactions");
  }
  void showNextCode() {
    // After a first scan the result page is showing, and its button has to be pressed before
    // another code is detected. On the first visit the button is not there and the step is
    // skipped.
    if (auto* again = findByName(*app_, "qr-scan-another"); again && again->get_mapped()) {
      clickOn("qr-scan-another");
    }
    // The index moves on with each call: 0 shows order-1 and 1 shows order-2. A third call would
    // make at() throw.
    camera_->detect(codes_.at(codeShown_++));
    testing::pump();
  }
  void storeFailedSale() {
    exec(
        "INSERT INTO transactions (id, business_id, user_id, device_id, status, created_at, "
        "completed_at, seq_no, checksum, sync_status, grand_total, sync_attempts, "
        "last_sync_error) VALUES ('f1', 'b1', 'u1', 'dev-7', 'completed', 1772330400, "
        "1772330400, 1, 'c', 'failed', 2500, 10, 'Outlet closed')");
    failedSaleStored_ = true;
  }
  void showVoidDialog() {
    VoidDialog::VoidAction action = [](std::string, std::optional<std::string>) {
      return voided();
    };
    // The dialog's task is kept in a member because it has to go on running after this function
    // returns, through the PIN step and until leaveWhatItOpened() sees it done.
    voidDialog_ = std::make_unique<testing::StartedTask<bool>>(VoidDialog::show(
        screen(), std::string("cashier"), std::move(action),
        container_.read(managerAuthorizerProvider)));
    // A reason has to be picked and Next pressed before the dialog reaches its PIN step.
    clickWhenShown("void-reason-1");
    clickOn("void-next");
  }
  static Task<bool> voided() { co_return true; }

  // Types `pin` on the PIN's own keypad (the sign-in screen has keys of the same names) and waits
  // for the verdict.
  void typeManagerPin(const std::string& pin) {
    ASSERT_TRUE(shows("manager-pin-entry"));
    // Remembered from before the typing, to tell afterwards whether this entry is still the one on
    // screen.
    auto* entry = findAs<ManagerPinEntry>(*app_, "manager-pin-entry");
    Gtk::Widget* keys = findByName(*app_, authorizeButton() ? "void-dialog" : "manager-pin-dialog");
    ASSERT_NE(keys, nullptr);
    // The clicks are looked up under the dialog, not the whole app, so that they cannot land on
    // the sign-in screen's own keys.
    for (char digit : pin) testing::click(*keys, std::string("pin-key-") + digit);
    if (authorizeButton()) clickOn("void-authorize");
    ASSERT_TRUE(pumpUntil(
        [&] {
          // Looked up afresh on each pass, since an accepted PIN may take the entry away; the old
          // pointer is only compared, not followed. A missing or different entry, or an unmapped
          // one, means the door moved on. An entry still showing counts as answered once its
          // digits are cleared and no check is running, which is how a refusal ends. A null result
          // differs from the remembered entry, so the later tests do not follow it.
          auto* shown = findAs<ManagerPinEntry>(*app_, "manager-pin-entry");
          return shown != entry || !shown->get_mapped() ||
                 (shown->digits().empty() && !shown->checking());
        },
        30000));
    testing::pump();
  }
  void closePinDialog() {
    clickOn(authorizeButton() ? "void-close" : "manager-pin-cancel");
    ASSERT_TRUE(gone("manager-pin-entry"));
  }
  // Every read of the key store so far, of any key.
  int storeReads() {
    int reads = 0;
    // Adds up the counts of all keys, so a read of some key other than the manager lock shows up
    // too.
    for (const auto& [key, count] : store_->reads) reads += count;
    return reads;
  }

  void exec(std::string sql) {
    // The statement is captured by value, so the work owns its text, and the call returns only
    // when it is done, which keeps successive statements in order.
    runUntilDone(db_->run([sql](Connection& c) { c.execute(sql, {}); }));
  }

  std::shared_ptr<testing::ScriptedCamera> camera_ = std::make_shared<testing::ScriptedCamera>();
  std::vector<std::string> codes_;
  std::size_t codeShown_ = 0;
  bool failedSaleStored_ = false;
  std::unique_ptr<testing::StartedTask<bool>> voidDialog_;
};

const Door kDoors[] = {
    {"SettingsServer", DoorKind::settingsServer},
    {"SettingsReactivate", DoorKind::settingsReactivate},
    {"SignInScreenServer", DoorKind::signInServer},
    {"SignInScreenSwitchDevice", DoorKind::signInSwitchDevice},
    {"ReceivedCodePayments", DoorKind::receivedPayments},
    {"FailedSaleVoidAndReconcile", DoorKind::failedSaleReconcile},
    {"ReceiptVoid", DoorKind::receiptVoid},
};

// Two visits to one door: the first ends with an accepted PIN and a quiet spell, the second types
// wrong PINs up to the lock and then the right one.
TEST_P(ManagerPinDoorsTest, AnAcceptedPinLeavesNothingRunningAndFiveWrongOnesLockTheDoor) {
  const Door& door = GetParam();
  openDoor();
  // An ASSERT inside a helper returns only from that helper, so the test has to stop itself here;
  // otherwise it would go on typing at a door that never opened.
  ASSERT_FALSE(HasFatalFailure());
  typeManagerPin(kManagerPin);
  ASSERT_FALSE(HasFatalFailure());
  leaveWhatItOpened();
  ASSERT_FALSE(HasFatalFailure());

  // Left alone, the terminal reads nothing from the key store: the accepted PIN is not held for
  // checking again.
  const int readsAfterAcceptance = storeReads();
  // Success here is the wait running out: the app keeps being pumped for the whole time, so a
  // timer that reads the store would have its chance to fire and end the wait early.
  EXPECT_FALSE(pumpUntil([&] { return storeReads() > readsAfterAcceptance; }, 1500))
      << store_->reads[ManagerAuthorizer::kGuardKey] << " reads of the manager lock so far";

  // Only an accepted PIN typed after them would start the count again.
  openDoor();
  ASSERT_FALSE(HasFatalFailure());
  // Starts at 1 and stops short of the limit: with a limit of five, four wrong PINs get the plain
  // message, and the fifth, typed after the loop, brings the lock.
  for (int i = 1; i < OfflineSignInGuard::kMaxFailures; ++i) {
    typeManagerPin(kWrongPin);
    EXPECT_EQ(labelText("manager-pin-error").raw(), "Invalid PIN") << "wrong PIN " << i;
  }
  typeManagerPin(kWrongPin);
  EXPECT_EQ(labelText("manager-pin-error").raw(),
            "Invalid PIN. Too many wrong PINs: try again in 30 seconds.");
  expectLaidOut(std::string(door.name) + ": locked");
  // While locked, even the manager's PIN is not looked at.
  typeManagerPin(kManagerPin);
  // Only the fixed part of the message is compared, because the time left in it depends on how
  // long the test has taken.
  EXPECT_NE(labelText("manager-pin-error").find("Too many wrong PINs. Try again in"),
            std::string::npos)
      << labelText("manager-pin-error");
  closePinDialog();
}

INSTANTIATE_TEST_SUITE_P(EveryDoor, ManagerPinDoorsTest, ::testing::ValuesIn(kDoors),
                         [](const ::testing::TestParamInfo<Door>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace morvane
