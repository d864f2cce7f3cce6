#include "app/services/sync/sale_push_payload.h"

#include <utility>

#include "app/database/daos/transaction_dao.h"
#include "app/models/payment_state.h"
#include "app/utils/bounded_json.h"

namespace morvane {

namespace {
JsonBody orNull(const std::optional<std::string>& value) {
  return value ? JsonBody(*value) : JsonBody(nullptr);
}
}  // namespace

std::string saleTimeText(const DateTime& at) {
  // The stored times are local; the text carries milliseconds only, whatever the precision kept.
  std::string text = at.toIso8601String();
  constexpr std::size_t kToMilliseconds = 23;  // "YYYY-MM-DDTHH:MM:SS.mmm"
  if (text.size() > kToMilliseconds) text.resize(kToMilliseconds);
  return text;
}

JsonBody paymentWire(const TransactionPayment& payment) {
  JsonBody wire = JsonBody::object();
  wire["payment_method"] = payment.paymentMethod;
  wire["amount"] = payment.amount;
  wire["change_amount"] = payment.changeAmount;
  wire["tip_amount"] = payment.tipAmount;
  // Money the sending terminal took for a received order: its drawer holds it, not this one's.
  if (payment.gatewayStatus == kTakenOnOtherTerminal) {
    wire["taken_on_other_terminal"] = true;
    wire["taken_on_device_id"] = orNull(payment.gatewayReference);
    wire["accepted_by"] = orNull(payment.acceptedBy);
    // The charge stands on the guest's folio under the id the sender's server gave it: the
    // server ties this sale to that charge by it, never by its amount.
    if (payment.paymentMethod == "charge_to_room" && payment.reference) {
      wire["room_charge_id"] = *payment.reference;
    }
  }
  return wire;
}

JsonBody lineWire(const TransactionItem& item) {
  JsonBody wire = JsonBody::object();
  wire["product_id"] = item.productId;
  wire["product_name"] = item.productName;
  wire["quantity"] = item.quantity;
  wire["unit_price"] = item.unitPrice;
  wire["line_total"] = item.lineTotal;
  wire["tax"] = item.tax;
  wire["govt_tax"] = item.govtTax;
  wire["service_tax"] = item.serviceTax;
  wire["tax_included"] = item.taxIncluded;
  if (item.discountType) {
    wire["discount_type"] = *item.discountType;
    wire["discount_value"] = item.discountValue ? JsonBody(*item.discountValue) : JsonBody(nullptr);
  }
  wire["modifiers"] = parseBoundedOrderedJsonOrThrow(item.modifiers);
  return wire;
}

JsonBody saleWire(const Transaction& sale, const std::vector<TransactionItem>& items,
                  const std::vector<TransactionPayment>& payments,
                  const std::optional<std::string>& locationId) {
  JsonBody wire = JsonBody::object();
  wire["client_uuid"] = sale.id;
  wire["business_id"] = sale.businessId;
  wire["user_id"] = sale.userId;
  wire["device_id"] = sale.deviceId;
  if (locationId) wire["location_id"] = *locationId;
  wire["table_id"] = orNull(sale.tableId);
  wire["customer_id"] = orNull(sale.customerId);
  wire["txn_type"] = sale.txnType;
  wire["subtotal"] = sale.subtotal;
  wire["tax_total"] = sale.taxTotal;
  wire["govt_tax_total"] = sale.govtTaxTotal;
  wire["service_tax_total"] = sale.serviceTaxTotal;
  wire["discount_total"] = sale.discountTotal;
  wire["grand_total"] = sale.grandTotal;
  if (sale.discountType) {
    wire["discount_type"] = *sale.discountType;
    wire["discount_value"] = sale.discountValue ? JsonBody(*sale.discountValue) : JsonBody(nullptr);
  }
  if (sale.voucherCode) wire["voucher_code"] = *sale.voucherCode;
  if (sale.stampCardId) {
    wire["stamp_card_id"] = *sale.stampCardId;
    // The reward as this till took it off: the grand total is already without it. A sale stored
    // before the till priced rewards says nothing, and the server prices it.
    if (sale.stampDiscount > 0) wire["stamp_discount"] = sale.stampDiscount;
  }
  wire["membership_pricing"] = sale.membershipPriced ? "applied" : "unavailable";
  wire["created_at"] = saleTimeText(sale.createdAt);
  wire["completed_at"] = sale.completedAt ? JsonBody(saleTimeText(*sale.completedAt)) : nullptr;
  wire["seq_no"] = sale.seqNo;
  wire["prev_hash"] = orNull(sale.prevHash);
  wire["checksum"] = sale.checksum;
  JsonBody lines = JsonBody::array();
  for (const TransactionItem& item : items) lines.push_back(lineWire(item));
  wire["items"] = std::move(lines);
  JsonBody paid = JsonBody::array();
  for (const TransactionPayment& payment : payments) paid.push_back(paymentWire(payment));
  wire["payments"] = std::move(paid);
  // Money handed back for a sale of a closed shift: the server files it under the shift open now
  // and names it with the sale it answers for.
  if (sale.txnType == kRefundTxnType) {
    const nlohmann::json note = nlohmann::json::parse(sale.customData, nullptr, false);
    if (note.is_object()) {
      if (const auto of = note.find("refund_of"); of != note.end() && of->is_string()) {
        wire["refund_of"] = of->get<std::string>();
      }
      if (const auto why = note.find("reason"); why != note.end() && why->is_string()) {
        wire["reason"] = why->get<std::string>();
      }
    }
  }
  return wire;
}

JsonBody voidWire(const Transaction& sale) {
  JsonBody wire = JsonBody::object();
  wire["client_uuid"] = sale.id;
  if (sale.voidReason) wire["reason"] = *sale.voidReason;
  return wire;
}

}  // namespace morvane
