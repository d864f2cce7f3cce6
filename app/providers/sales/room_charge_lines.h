// What a charge to a guest's room sends as its lines. The folio knows the sale only by these
// lines (the server adds them up; a charge's own total is never sent online), so the discounts
// and any tax added on top travel as lines of their own and the lines always add up to the amount
// charged.
#ifndef MORVANE_APP_PROVIDERS_SALES_ROOM_CHARGE_LINES_H_
#define MORVANE_APP_PROVIDERS_SALES_ROOM_CHARGE_LINES_H_

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/core/task.h"
#include "app/models/cart_state.h"

namespace morvane {

class AppDatabase;
class ProviderContainer;
struct BillTotals;

// One sold line at its undiscounted price of one unit (modifiers included).
struct RoomChargeItem {
  std::string description;
  int quantity = 1;
  double unitPrice = 0;
};

// {"description", "quantity", "unit_price", "tax": 0.0} per sold line, then "Item discounts",
// "Tax" (only when added on top of the prices), "Discount", "Member", "Voucher" as they apply,
// and "Adjustment" for whatever else separates the lines from `amount` (a bill whose discounts
// exceed it is charged 0).
std::vector<nlohmann::ordered_json> roomChargeLines(const std::vector<RoomChargeItem>& items,
                                                    const BillTotals& totals, bool taxAdded,
                                                    double amount);

// The lines of the order in the cart, charged `amount`: the cart's lines, or for an order stored
// earlier (a table order) its stored lines, priced as its completion will store it.
Task<std::vector<nlohmann::ordered_json>> roomChargeLinesOf(AppDatabase& db, CartState cart,
                                                            double amount);
// The same over the container's database.
Task<std::vector<nlohmann::ordered_json>> roomChargeLinesOf(ProviderContainer* container,
                                                            CartState cart, double amount);

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_SALES_ROOM_CHARGE_LINES_H_
