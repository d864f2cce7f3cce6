// The payment in progress, shared by the payment, card and wallet screens.
#ifndef MORVANE_APP_PROVIDERS_SALES_PAYMENT_PROVIDER_H_
#define MORVANE_APP_PROVIDERS_SALES_PAYMENT_PROVIDER_H_

#include <string>

#include "app/core/provider.h"
#include "app/core/state_notifier.h"
#include "app/models/payment_state.h"

namespace morvane {

class PaymentNotifier : public StateNotifier<PaymentState> {
 public:
  PaymentNotifier() : StateNotifier<PaymentState>(PaymentState{}) {}

  void selectMethod(std::string id);
  // Either way the recorded payments are dropped.
  void toggleSplitPayment();
  void addPayment(PaymentEntry entry);
  void reset();
  // A gateway payment was confirmed; kept until the sale is stored or the order leaves the cart,
  // also across reset() by the payment screen's back arrow (leaveScreen).
  void confirmWallet(PaymentEntry entry);
  // The payment screen's back arrow: back to the defaults, but a confirmed wallet payment stays.
  void leaveScreen();
};

// Lives as long as the container. The recorded payments belong to the order in the cart: when
// the cart is cleared or takes another order, the state goes back to its defaults, so a payment
// recorded for one customer never lowers what the next one owes.
extern const Provider<PaymentNotifier> paymentProvider;

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_SALES_PAYMENT_PROVIDER_H_
