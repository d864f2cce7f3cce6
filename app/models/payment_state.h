// The payment in progress of the one order being paid, and the fixed table of payment methods.
#ifndef MORVANE_APP_MODELS_PAYMENT_STATE_H_
#define MORVANE_APP_MODELS_PAYMENT_STATE_H_

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// One partial payment: the money taken by one method and the change given back from it.
struct PaymentEntry {
  std::string method;
  double amount = 0;
  double change = 0;

  // {"method", "amount", "change"} in that order, the amounts as floating-point numbers: one
  // element of the split payments that the transaction chain stores as a payment row each.
  nlohmann::ordered_json toMap() const;

  bool operator==(const PaymentEntry&) const = default;
};

// A charge to a guest's room for the order that the server has not confirmed (its answer was
// lost): it may be on the folio, so the order's other tenders wait until it is confirmed or
// cancelled.
struct UnconfirmedRoomCharge {
  std::string chargeId;
  double amount = 0;
  std::string roomName;

  bool operator==(const UnconfirmedRoomCharge&) const = default;
};

// The arguments of PaymentState::copyWith; a member left out keeps the present value.
struct PaymentStateChanges {
  std::optional<std::string> selectedMethod;
  std::optional<bool> isSplitPayment;
  std::optional<std::vector<PaymentEntry>> payments;
};

struct PaymentState {
  std::string selectedMethod = "cash";
  bool isSplitPayment = false;
  std::vector<PaymentEntry> payments;  // in the order recorded
  // A wallet or QR payment the customer has made whose sale is not stored yet (its storing
  // failed): it is offered for storing again instead of opening another gateway payment.
  std::optional<PaymentEntry> confirmedWallet;
  // A charge posted to a guest's room whose sale is not stored yet: storing is offered again from
  // it, and no second charge is posted for the order.
  std::optional<PaymentEntry> postedRoomCharge;
  std::optional<UnconfirmedRoomCharge> unconfirmedRoomCharge;

  // What the recorded payments have paid: each amount less its change.
  double totalPaid() const;
  PaymentState copyWith(PaymentStateChanges changes) const;

  bool operator==(const PaymentState&) const = default;
};

struct PaymentMethodInfo {
  std::string_view id;
  std::string_view label;
  std::string_view icon;  // a symbolic icon name of the theme
  std::uint32_t color;    // 0xAARRGGBB
  std::string_view group;
};

// Every payment method in the order the picker shows them.
const std::vector<PaymentMethodInfo>& paymentMethods();
// The method of `id`, or nothing for an unknown id.
const PaymentMethodInfo* paymentMethodInfo(std::string_view id);
// The name staff know a method by, as the payment screen shows it ("kbzpay" is "KBZPay"); an id
// this terminal does not know, as it is.
std::string paymentMethodName(std::string_view id);

// The gateway status of a payment taken on another terminal and received with its order (a
// manager accepted it, named in `accepted_by`): it counts toward the order's total, never as this
// terminal's takings. Its `gateway_reference` names the terminal that took it.
inline constexpr char kTakenOnOtherTerminal[] = "other_terminal";
// The gateway status of money handed back from the drawer for a sale paid twice (its room charge
// was booked after the sale was paid another way): a cash payment of nothing whose change is the
// amount. The sale is sent with it; the drawer counts it when it was handed back, as a pay-out of
// that shift (room_charge_settlements), not with the sale's takings.
inline constexpr char kHandedBackFromDrawer[] = "handed_back";
// The kind of a stored record of money handed back for a completed sale after the shift that
// counted it has closed (TransactionChain::recordRefund): nothing was sold, so no order count or
// sales total takes it; its payments say what moved, and when.
inline constexpr char kRefundTxnType[] = "refund";
// The gateway status of the cash a refund record hands back from the drawer for a sale of a closed
// shift voided after its close (voidSale): a cash payment of nothing whose change is the amount.
// The drawer counts it as a refund of the shift open then; the sale stays as its shift counted it.
inline constexpr char kRefundedFromDrawer[] = "refunded";

// A stored payment's line on a receipt: the method's name in capitals, and for money another
// terminal took for an order received from it, where it was taken ("CASH (OTHER TERMINAL)"), so
// that it is not read as this drawer's.
std::string receiptPaymentLabel(std::string_view method, bool takenOnOtherTerminal);

// The methods whose gateway payment is confirmed by asking the server; "mmqr" is confirmed by the
// operator.
bool usesPolling(std::string_view method);

}  // namespace morvane

#endif  // MORVANE_APP_MODELS_PAYMENT_STATE_H_
