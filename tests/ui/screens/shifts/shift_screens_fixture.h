// A signed-in terminal whose shift "s-1" is open on the fake server and here, with sales stored
// through the sale chain, for the close, report and history screens.
#ifndef MORVANE_TESTS_UI_SCREENS_SHIFTS_SHIFT_SCREENS_FIXTURE_H_
#define MORVANE_TESTS_UI_SCREENS_SHIFTS_SHIFT_SCREENS_FIXTURE_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/event_loop.h"
#include "app/providers/shifts/shift_provider.h"
#include "app/services/sales/transaction_chain.h"
#include "tests/ui/support/terminal_fixture.h"
#include "tools/dev_server/demo_shifts.h"

namespace morvane::testing {

class ShiftScreensFixture : public TerminalFixture {
 protected:
  void SetUp() override {
    TerminalFixture::SetUp();
    shifts_ = dev::installDemoShifts(server_);
    storeIssuedTokens("u1");
  }

  // Opened an hour ago (sales are stamped by the real clock) with `balance` as its float.
  void openShiftHere(double balance) {
    openedAt_ = DateTime::now().plusMicroseconds(-3'600'000'000LL).toLocal();
    shifts_->shifts["s-1"] = {{"id", "s-1"},
                              {"status", "open"},
                              {"opening_balance", balance},
                              {"opened_at", openedAt_.toUtc().toIso8601String()}};
    openShift(ShiftNotifier::storedTime(openedAt_), ShiftNotifier::storedBalance(balance));
  }

  // A completed sale paid as given, stored as the sale screens store one.
  void sell(double total, PaymentInput payment) {
    NewSale sale;
    sale.businessId = "b1";
    sale.userId = "u1";
    sale.deviceId = "dev-7";
    sale.subtotal = total;
    sale.grandTotal = total;
    sale.payment = std::move(payment);
    TransactionChain chain(*db_);
    runUntilDone(chain.createAndSaveTransaction(std::move(sale)));
  }

  // The screens' clients send a request that got no answer again, a second and three seconds
  // later: a server that is gone drops every one until clearScripts.
  void serverGone(const std::string& method, const std::string& path) {
    server_.answerAlways(method, path, dev::DevReply::drop());
  }
  // Waits for `done` past those retries.
  bool waitPastRetries(const std::function<bool()>& done) {
    const bool ok = pumpUntil(done, 15000);
    pump();
    return ok;
  }

  std::string closePath() const { return std::string(dev::DevServer::kApi) + "/shifts/s-1/close"; }
  std::string reportPath() const {
    return std::string(dev::DevServer::kApi) + "/shifts/s-1/report";
  }
  bool shiftOpen() { return container_.read(shiftProvider)->state().isOpen; }
  void press(std::initializer_list<const char*> keys) {
    for (const char* key : keys) clickOn(std::string("shift-key-") + key);
  }
  bool hasClass(const Glib::ustring& name, const char* styleClass) {
    auto* widget = findByName(*app_, name);
    return widget && widget->get_style_context()->has_class(styleClass);
  }

  // The bottom message and whether it shows in `kind` ("error", "success").
  std::string toast() { return app_->toastShown() ? app_->toastText().raw() : ""; }
  bool toastIs(const char* kind) { return hasClass("toast", kind); }

  std::shared_ptr<dev::DemoShifts> shifts_;
  DateTime openedAt_;
};

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_UI_SCREENS_SHIFTS_SHIFT_SCREENS_FIXTURE_H_
