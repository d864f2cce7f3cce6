/*
 * Keeps the payment in progress as one state value that each method copies, changes and publishes
 * through setState. Choosing a method, splitting and adding parts build up the payment, while
 * wallet and room charge records mark money that may already be taken. Two ways lead back to the
 * defaults: reset drops those records too, leaveScreen carries them over. The provider ties reset
 * to the cart's new-order signal.
 */
#include "app/providers/sales/payment_provider.h"

#include <memory>
#include <utility>
#include <vector>

#include "app/providers/sales/cart_provider.h"

namespace morvane {

void PaymentNotifier::selectMethod(std::string id) {
  setState(state().copyWith({.selectedMethod = std::move(id)}));
}

void PaymentNotifier::toggleSplitPayment() {
  setState(state().copyWith(
      {.isSplitPayment = !state().isSplitPayment, .payments = std::vector<PaymentEntry>{}}));
}

void PaymentNotifier::addPayment(PaymentEntry entry) {
  std::vector<PaymentEntry> payments = state().payments;
  payments.push_back(std::move(entry));
  setState(state().copyWith({.payments = std::move(payments)}));
}

void PaymentNotifier::reset() { setState(PaymentState{}); }

void PaymentNotifier::confirmWallet(PaymentEntry entry) {
  PaymentState next = state();
  next.confirmedWallet = std::move(entry);
  setState(std::move(next));
}

void PaymentNotifier::recordRoomCharge(PaymentEntry entry) {
  PaymentState next = state();
  next.postedRoomCharge = std::move(entry);
  // Cleared in the same update, so no listener sees one charge as both posted and unconfirmed.
  next.unconfirmedRoomCharge.reset();
  setState(std::move(next));
}

void PaymentNotifier::holdRoomCharge(UnconfirmedRoomCharge charge) {
  PaymentState next = state();
  next.unconfirmedRoomCharge = std::move(charge);
  next.selectedMethod = "charge_to_room";
  setState(std::move(next));
}

void PaymentNotifier::releaseRoomCharge() {
  PaymentState next = state();
  next.unconfirmedRoomCharge.reset();
  setState(std::move(next));
}

void PaymentNotifier::leaveScreen() {
  // Starts from the defaults, so a field added to the state is dropped here unless it is copied
  // across.
  PaymentState next;
  next.confirmedWallet = state().confirmedWallet;
  next.postedRoomCharge = state().postedRoomCharge;
  next.unconfirmedRoomCharge = state().unconfirmedRoomCharge;
  if (next.unconfirmedRoomCharge) next.selectedMethod = "charge_to_room";
  setState(std::move(next));
}

const Provider<PaymentNotifier> paymentProvider("paymentProvider", [](Ref& ref) {
  auto payment = std::make_shared<PaymentNotifier>();
  // Weak, so that the cart's callback does not keep the notifier alive.
  std::weak_ptr<PaymentNotifier> weak = payment;
  auto subscription = std::make_shared<Subscription>(ref.read(cartProvider)->onNewOrder([weak] {
    if (auto notifier = weak.lock()) notifier->reset();
  }));
  ref.onDispose([subscription] { subscription->cancel(); });
  return payment;
});

}  // namespace morvane
