/*
 * Totals and copies the payment in progress, and looks up method names and receipt labels in one
 * constant table built on first use. Which methods are polled is decided apart from that table, so
 * a new wallet has to be considered in both places.
 */
#include "app/models/payment_state.h"

#include <utility>

#include "app/utils/text.h"

namespace morvane {

nlohmann::ordered_json PaymentEntry::toMap() const {
  nlohmann::ordered_json map = nlohmann::ordered_json::object();
  map["method"] = method;
  map["amount"] = static_cast<double>(amount);
  map["change"] = static_cast<double>(change);
  return map;
}

// 10000 tendered with 2000 change counts as 8000; an entry of amount 0 with change lowers the
// total.
double PaymentState::totalPaid() const {
  double total = 0.0;
  for (const PaymentEntry& entry : payments) total += entry.amount - entry.change;
  return total;
}

// Starts from a full copy, so the wallet and room-charge members, which the changes cannot name,
// carry over. A given but empty payments list clears the recorded ones.
PaymentState PaymentState::copyWith(PaymentStateChanges changes) const {
  PaymentState next = *this;
  if (changes.selectedMethod) next.selectedMethod = std::move(*changes.selectedMethod);
  if (changes.isSplitPayment) next.isSplitPayment = *changes.isSplitPayment;
  if (changes.payments) next.payments = std::move(*changes.payments);
  return next;
}

const std::vector<PaymentMethodInfo>& paymentMethods() {
  static const std::vector<PaymentMethodInfo> methods = {
      {"cash", "Cash", "morvane-banknotes-symbolic", 0xFF22C55E, "CASH & CARD"},
      {"card", "Card", "morvane-credit-card-symbolic", 0xFF3B82F6, "CASH & CARD"},
      {"kbzpay", "KBZPay", "phone-symbolic", 0xFF0068B7, "MOBILE WALLETS"},
      {"wavepay", "WavePay", "phone-symbolic", 0xFFFFB800, "MOBILE WALLETS"},
      {"ayapay", "AYAPay", "phone-symbolic", 0xFFE31937, "MOBILE WALLETS"},
      {"mmqr", "MMQR", "morvane-qr-code-symbolic", 0xFF00A651, "QR"},
      {"charge_to_room", "Room", "morvane-bed-symbolic", 0xFF6366F1, "HOUSE ACCOUNT"},
  };
  return methods;
}

// Ids match exactly, case included. The pointer refers into the static table, so callers may keep
// it.
const PaymentMethodInfo* paymentMethodInfo(std::string_view id) {
  for (const PaymentMethodInfo& method : paymentMethods()) {
    if (method.id == id) return &method;
  }
  return nullptr;
}

std::string paymentMethodName(std::string_view id) {
  const PaymentMethodInfo* info = paymentMethodInfo(id);
  return std::string(info != nullptr ? info->label : id);
}

std::string receiptPaymentLabel(std::string_view method, bool takenOnOtherTerminal) {
  std::string label = asciiUpper(paymentMethodName(method));
  if (takenOnOtherTerminal) label += " (OTHER TERMINAL)";
  return label;
}

bool usesPolling(std::string_view method) {
  return method == "kbzpay" || method == "wavepay" || method == "ayapay";
}

}  // namespace morvane
