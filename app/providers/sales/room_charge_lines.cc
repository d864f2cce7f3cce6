/*
 * Turns a sale into folio lines whose sum is the amount charged. The cart overloads work out the
 * totals and pick the sold lines from the cart or the stored order, then roomChargeLines appends
 * discounts, tax and any remainder. Lines and totals must describe the same order, or the
 * difference ends up in the remainder.
 */
#include "app/providers/sales/room_charge_lines.h"

#include <memory>
#include <cmath>
#include <utility>

#include "app/database/app_database.h"
#include "app/database/daos/transaction_dao.h"
#include "app/models/bill_totals.h"
#include "app/models/tax_calculator.h"
#include "app/providers/sales/sale_completion.h"
#include "app/providers/sales/sale_orders.h"
#include "app/utils/rounding.h"

namespace morvane {
namespace {

nlohmann::ordered_json line(const std::string& description, int quantity, double unitPrice) {
  return {{"description", description},
          {"quantity", quantity},
          {"unit_price", unitPrice},
          {"tax", 0.0}};
}

}  // namespace

std::vector<nlohmann::ordered_json> roomChargeLines(const std::vector<RoomChargeItem>& items,
                                                    const BillTotals& totals, bool taxAdded,
                                                    double amount) {
  std::vector<nlohmann::ordered_json> lines;
  double sum = 0;
  for (const RoomChargeItem& item : items) {
    lines.push_back(line(item.description, item.quantity, item.unitPrice));
    sum += item.unitPrice * item.quantity;
  }
  // Keeps sum in step with the lines added; an amount of zero gives no line.
  auto add = [&](const char* description, double value) {
    if (value == 0) return;
    lines.push_back(line(description, 1, value));
    sum += value;
  };
  add("Item discounts", -totals.itemDiscountTotal);
  // Tax already inside the unit prices would be counted twice as a line.
  if (taxAdded) add("Tax", totals.taxTotal);
  add("Discount", -totals.cartDiscount);
  add("Member", -totals.membershipDiscount);
  add("Voucher", -totals.voucherDiscount);
  add("Reward", -totals.stampDiscount);
  // Cents only: the sums of doubles differ in their last bits.
  const double rest = round2(amount - sum);
  if (std::fabs(rest) >= 0.01) add("Adjustment", rest);
  return lines;
}

Task<std::vector<nlohmann::ordered_json>> roomChargeLinesOf(AppDatabase& db, CartState cart,
                                                            double amount) {
  const BillTotals totals = co_await payableTotals(db, cart);
  // Only the inclusive flag is wanted, so the amount calculated on does not matter.
  const bool taxAdded = !TaxCalculator(cart.taxConfig).calculate(0).isInclusive;
  std::vector<RoomChargeItem> items;
  bool storedLines = false;
  if (cart.heldTxnId) {
    // The cart of a refused sale holds the whole corrected sale; any other bound cart only the
    // lines not yet sent, and the order is its stored lines.
    const auto stored = co_await db.transactionDao().getTransaction(*cart.heldTxnId);
    // Follows the same split as payableTotals, so the lines match the totals read above.
    storedLines = !(stored && isRefusedSale(*stored));
  }
  if (storedLines) {
    const auto stored = co_await db.transactionDao().getItemsForTransaction(*cart.heldTxnId);
    for (const auto& row : stored) {
      items.push_back({row.productName, static_cast<int>(row.quantity), row.unitPrice});
    }
  } else {
    for (const CartItem& item : cart.items) {
      items.push_back({item.product().name, item.quantity(), item.unitPrice()});
    }
  }
  co_return roomChargeLines(items, totals, taxAdded, amount);
}

Task<std::vector<nlohmann::ordered_json>> roomChargeLinesOf(ProviderContainer* container,
                                                            CartState cart, double amount) {
  // Held in this coroutine until the inner one, which only borrows the database by reference, has
  // finished.
  const std::shared_ptr<AppDatabase> db = container->read(databaseProvider);
  auto lines = roomChargeLinesOf(*db, std::move(cart), amount);
  co_return co_await std::move(lines);
}

}  // namespace morvane
