// A signed-in terminal with an open shift on the sale screen, for the tests that pay from it.
#ifndef MORVANE_TESTS_UI_SCREENS_POS_PAYMENT_FIXTURE_H_
#define MORVANE_TESTS_UI_SCREENS_POS_PAYMENT_FIXTURE_H_

#include <fmt/format.h>

#include <optional>
#include <string>

#include "app/core/event_loop.h"
#include "app/database/app_database.h"
#include "app/database/relational/connection.h"
#include "app/providers/sales/cart_provider.h"
#include "app/ui/screens/pos/payment_screen.h"
#include "tests/ui/support/terminal_fixture.h"

namespace morvane::testing {

class PaymentFixture : public TerminalFixture {
 protected:
  // Signs in for `vertical`, opens a shift and goes online on the sale screen, which starts a
  // fresh order when it arrives: the tests build theirs after it.
  void startSelling(std::optional<std::string> vertical = std::string("fnb")) {
    signIn(vertical);
    openShift("2026-03-01T08:00:00.000", "50000.0");
    storeIssuedTokens("u1");
    online(true);
    app_->router().go("/pos");
    ASSERT_TRUE(waitFor([&] { return screenName() == "pos-screen"; }));
    pump();
  }
  void exec(std::string sql) {
    runUntilDone(db_->run([sql](Connection& c) { c.execute(sql, {}); }));
  }
  // The first value of `sql`'s first row as text ("NULL" for null, "" for no row).
  std::string text(std::string sql) {
    return runUntilDone(db_->run([sql](Connection& c) {
      auto row = c.selectFirst(sql, {});
      if (!row) return std::string();
      const SqlValue& v = row->at(std::size_t{0});
      if (v.kind() == SqlValue::Kind::null) return std::string("NULL");
      if (v.kind() == SqlValue::Kind::real) return fmt::format("{}", v.real());
      if (v.kind() == SqlValue::Kind::integer) return std::to_string(v.integer());
      return v.text();
    }));
  }
  CartNotifier& cart() { return *container_.read(cartProvider); }
  // Opens the screen over the sale screen, as the pay action does, and waits until it knows what
  // is due and has been laid out once: its quick-amount chips join the window only then.
  PaymentScreen& openPayment(const std::string& location = "/pos/payment") {
    app_->router().push(location);
    pump();
    auto* s = dynamic_cast<PaymentScreen*>(&screen());
    EXPECT_NE(s, nullptr) << "shown: " << screenName();
    EXPECT_TRUE(waitFor([&] { return s && s->due().has_value(); }));
    if (s) waitLaidOut(*s);
    return *s;
  }
  bool sensitive(const char* name) {
    auto* w = findByName(*app_, name);
    return w != nullptr && w->get_sensitive();
  }
  Glib::ustring buttonLabel(const char* name) {
    auto* b = findAs<Gtk::Button>(*app_, name);
    return b ? b->get_label() : "(no button)";
  }
  bool onReceipt() { return location().rfind("/pos/receipt?txn_id=", 0) == 0; }
};

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_UI_SCREENS_POS_PAYMENT_FIXTURE_H_
