// The table order the transfer tests and benchmark move between terminals: many lines with
// Myanmar product names, so its payload travels as several chunks of multi-byte text.
#ifndef MORVANE_TESTS_SUPPORT_TRANSFER_ORDERS_H_
#define MORVANE_TESTS_SUPPORT_TRANSFER_ORDERS_H_

#include <string>

#include "app/services/sales/transaction_chain.h"

namespace morvane::testing {

inline NewOpenOrder myanmarTableOrder(int lines, std::string deviceId, std::string tableId) {
  NewOpenOrder order;
  order.businessId = "b1";
  order.userId = "u1";
  order.deviceId = std::move(deviceId);
  order.tableId = std::move(tableId);
  for (int i = 0; i < lines; ++i) {
    const std::string n = std::to_string(i);
    order.items.emplace_back(CartProduct{"product-" + n, "ကော်ဖီ အေး " + n, 2500});
  }
  return order;
}

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_SUPPORT_TRANSFER_ORDERS_H_
