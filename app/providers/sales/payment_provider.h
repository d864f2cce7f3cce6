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
  // A charge was posted to a room; kept like a confirmed wallet payment. It settles an
  // unconfirmed one.
  void recordRoomCharge(PaymentEntry entry);
  // A room charge left unconfirmed; kept like a posted one until it is posted or released.
  void holdRoomCharge(UnconfirmedRoomCharge charge);
  void releaseRoomCharge();
  // The payment screen's back arrow: back to the defaults, but money already taken (a confirmed
  // wallet payment, a posted or unconfirmed room charge) stays recorded.
  void leaveScreen();
};

// Lives as long as the container. The recorded payments belong to the order in the cart: when
// the cart is cleared or takes another order, the state goes back to its defaults, so a payment
// recorded for one customer never lowers what the next one owes.
extern const Provider<PaymentNotifier> paymentProvider;

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_SALES_PAYMENT_PROVIDER_H_
