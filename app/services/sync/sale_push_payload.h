// The wire form of a stored sale as the server's sale push takes it: the sale with its lines, its
// payments and its place in the device's hash chain. Members come in a fixed order, and optional
// members are left out rather than sent as null where the server reads absence as "none".
#ifndef MORVANE_APP_SERVICES_SYNC_SALE_PUSH_PAYLOAD_H_
#define MORVANE_APP_SERVICES_SYNC_SALE_PUSH_PAYLOAD_H_

#include <optional>
#include <string>
#include <vector>

#include "app/services/api/api_client.h"
#include "database/tables/transaction_items.h"
#include "database/tables/transaction_payments.h"
#include "database/tables/transactions.h"

namespace morvane {

// "2024-01-15T10:30:00.000": local time, milliseconds, no zone designator.
std::string saleTimeText(const DateTime& at);

// {"payment_method", "amount", "change_amount", "tip_amount"}; the reference and the gateway
// columns stay on the terminal, except for a payment taken on another terminal, which says so:
// "taken_on_other_terminal" true, "taken_on_device_id" and "accepted_by" (the manager here).
JsonBody paymentWire(const TransactionPayment& payment);

// One line; its discount amount, notes and custom data are not sent. Throws when the stored
// modifiers are not JSON.
JsonBody lineWire(const TransactionItem& item);

// One sale with its lines (in the order given) and payments. `locationId` is the registration's
// location, sent only when there is one.
JsonBody saleWire(const Transaction& sale, const std::vector<TransactionItem>& items,
                  const std::vector<TransactionPayment>& payments,
                  const std::optional<std::string>& locationId);

// The body of one void: the sale's id, and its reason only when it has one.
JsonBody voidWire(const Transaction& sale);

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_SYNC_SALE_PUSH_PAYLOAD_H_
