// Card payment: no card terminal is connected, so the operator confirms that the customer paid on
// a separate device; after a fixed pause the payment counts as approved and the sale is stored.
// Opened as a full-screen page over the payment screen, not as a route.
#ifndef MORVANE_APP_UI_SCREENS_POS_CARD_PAYMENT_SCREEN_H_
#define MORVANE_APP_UI_SCREENS_POS_CARD_PAYMENT_SCREEN_H_

#include <gtkmm.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/core/state_notifier.h"
#include "app/core/task.h"
#include "app/models/payment_state.h"
#include "app/ui/router/screen_context.h"
#include "app/ui/widgets/common/top_bar.h"

namespace morvane {

class CardPaymentScreen : public Gtk::Box {
 public:
  static constexpr std::chrono::seconds kApprovalPause{2};

  // `earlier`: the recorded split payments, empty unless paying in parts.
  CardPaymentScreen(ScreenContext context, double amount, std::vector<PaymentEntry> earlier);
  ~CardPaymentScreen() override;

  // Opens the page over everything shown; completes when it closes.
  static Task<void> open(Gtk::Widget& anchor, ScreenContext context, double amount,
                         std::vector<PaymentEntry> earlier);

  const Glib::ustring statusText() const { return status_.get_text(); }

 private:
  static Task<void> simulatePayment(CardPaymentScreen* self);
  static Task<void> completeTransaction(CardPaymentScreen* self);
  // Every way out (back arrow, Cancel, another page taking the router, the page's end) leaves:
  // a pause or a completion still running then stores nothing.
  void close();
  void leave();
  void update();

  ScreenContext context_;
  double amount_;
  std::vector<PaymentEntry> earlier_;
  bool completing_ = false;
  bool processing_ = false;
  // Shared with the completion, which may outlast the page.
  std::shared_ptr<bool> left_ = std::make_shared<bool>(false);
  std::uint64_t routeKey_;
  Subscription routeChanges_;

  TopBar bar_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 16};
  Gtk::Image icon_;
  Gtk::Label amountLabel_;
  Gtk::Spinner processingSpinner_;
  Gtk::Label status_;
  Gtk::Button simulate_{"Simulate Payment"};
  Gtk::Button cancel_{"Cancel"};
  Gtk::Spinner completingSpinner_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_SCREENS_POS_CARD_PAYMENT_SCREEN_H_
