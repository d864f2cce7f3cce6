/*
 * Decides whether a cashier's discount stays within the allowed percentage, and records discounts
 * that were already accepted. DiscountCeiling::read asks the source for the business setting and
 * then for the cashier's role, and keeps the lower ceiling. A ceiling that is set but cannot be
 * used travels as an UnreadableCeiling exception up to read, which stores its reason. refusal then
 * turns the reason or an exceeded limit into the operator's message. AcceptedDiscounts stands
 * apart: it compares a cart with recorded amounts and converts that record to and from JSON text.
 */
#include "app/models/discount_ceiling.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <utility>

#include "app/models/bill_totals.h"
#include "app/models/cart_state.h"
#include "app/utils/bounded_json.h"
#include "app/utils/number_text.h"
#include "app/utils/text.h"

namespace morvane {
namespace {

using Json = nlohmann::ordered_json;

// A ceiling source that is present but cannot be used; carries the operator's reason.
struct UnreadableCeiling {
  // Written as part of a sentence: refusal puts it between "Discount unavailable — " and ". Sync
  // and try again.", so it has no full stop of its own.
  std::string reason;
};

// Nothing when the source sets no ceiling; throws UnreadableCeiling when it sets one badly.
std::optional<double> readCeiling(const Json& raw, const std::string& label) {
  if (raw.is_null()) return std::nullopt;
  // The value is read through its text, so a ceiling kept as a number and one kept as a string
  // pass the same checks.
  const std::string text(trimmed(jsonValueText(raw)));
  if (text.empty()) return std::nullopt;
  const std::optional<double> value = parseNumberText(text);
  if (!value) throw UnreadableCeiling{label + " is not a number (\"" + text + "\")"};
  // NaN needs its own test, because comparing it with 0 is false.
  if (std::isnan(*value) || *value < 0) {
    throw UnreadableCeiling{label + " is not a valid percentage (\"" + text + "\")"};
  }
  return value;
}

// The parameters are taken by value so that the coroutine's frame holds them: a reference could
// dangle while the coroutine is suspended.
Task<std::optional<double>> roleCeiling(std::shared_ptr<DiscountCeilingSource> source,
                                        std::optional<std::string> userId) {
  if (!userId) throw UnreadableCeiling{"no cashier is signed in on this device"};
  const std::optional<CashierPermissionsRecord> cashier = co_await source->cashier(*userId);
  if (!cashier) throw UnreadableCeiling{"this cashier's record has not reached this device"};
  const Json permissions = parseBoundedOrderedJson(cashier->permissions);
  if (permissions.is_discarded()) {
    throw UnreadableCeiling{"this cashier's permissions are stored malformed"};
  }
  if (!permissions.is_object()) {
    throw UnreadableCeiling{"this cashier's permissions are not a JSON object"};
  }
  const auto entry = permissions.find("max_discount_percent");
  // A role without the entry sets no ceiling, which differs from a record that is absent or
  // malformed: those throw above.
  co_return entry == permissions.end() ? std::nullopt
                                       : readCeiling(*entry, "your role's discount limit");
}

}  // namespace

std::string discountCeilingMessage(double ceiling, double percent, bool withLineDiscounts) {
  if (withLineDiscounts) {
    return fmt::format("Over the {:.0f}% limit — with the line discounts this order is {:.1f}% "
                       "off. The server would refuse the sale.",
                       ceiling, percent);
  }
  return fmt::format("Over the {:.0f}% limit — this is {:.1f}%. The server would refuse the sale.",
                     ceiling, percent);
}

double cashierDiscountPercent(const BillTotals& totals) {
  // Adding the line discounts back to the subtotal restores the gross. Line discounts of 10 and a
  // bill discount of 9 on a gross of 100 give 19 percent; voucher, membership and stamp amounts
  // are not counted.
  const double gross = totals.subtotal + totals.itemDiscountTotal;
  if (gross <= 0) return 0;
  return (totals.itemDiscountTotal + totals.cartDiscount) / gross * 100;
}

bool AcceptedDiscounts::covers(const CartState& cart) const {
  // Half a cent of leeway for floating-point sums: an accepted 2.00 covers 2.004 but not 2.01.
  constexpr double kCent = 0.005;
  std::map<std::string, double> taken;
  // Amounts are summed per product, so splitting a product over several lines does not change the
  // result.
  for (const CartItem& item : cart.items) taken[item.product().id] += item.itemDiscount();
  for (const auto& [productId, amount] : taken) {
    // A product without a discount needs no entry in the record.
    if (amount <= 0) continue;
    const auto accepted = lines.find(productId);
    if (accepted == lines.end() || amount > accepted->second + kCent) return false;
  }
  return cart.totals().cartDiscount <= bill + kCent;
}

std::string AcceptedDiscounts::toJsonText() const {
  Json record = Json::object();
  Json byProduct = Json::object();
  for (const auto& [productId, amount] : lines) byProduct[productId] = amount;
  record["lines"] = std::move(byProduct);
  record["bill"] = bill;
  return record.dump();
}

std::optional<AcceptedDiscounts> AcceptedDiscounts::fromJsonText(std::string_view text) {
  const Json record = parseBoundedOrderedJson(text);
  if (!record.is_object()) return std::nullopt;
  const auto lines = record.find("lines");
  const auto bill = record.find("bill");
  if (lines == record.end() || !lines->is_object() || bill == record.end() || !bill->is_number()) {
    return std::nullopt;
  }
  AcceptedDiscounts accepted;
  accepted.bill = bill->get<double>();
  // An infinite amount would cover every discount, so it makes the record unreadable.
  if (!std::isfinite(accepted.bill)) return std::nullopt;
  for (const auto& [productId, amount] : lines->items()) {
    // One bad amount rejects the whole record; no partly filled one is returned.
    if (!amount.is_number() || !std::isfinite(amount.get<double>())) return std::nullopt;
    accepted.lines[productId] = amount.get<double>();
  }
  return accepted;
}

std::optional<std::string> DiscountCeiling::refusal(double discountPercent,
                                                    bool withLineDiscounts) const {
  // Comes before the reason test, so an unreadable ceiling stops only orders that carry a
  // discount.
  if (discountPercent <= 0) return std::nullopt;
  if (reason) return "Discount unavailable — " + *reason + ". Sync and try again.";
  if (!exceededBy(discountPercent)) return std::nullopt;
  return discountCeilingMessage(percent, discountPercent, withLineDiscounts);
}

Task<DiscountCeiling> DiscountCeiling::read(std::shared_ptr<DiscountCeilingSource> source,
                                            std::optional<std::string> signedInUserId) {
  std::optional<std::string> failure;
  std::optional<double> business;
  std::optional<double> role;
  try {
    const std::optional<std::string> setting =
        co_await source->businessSetting("max_discount_percent");
    // The setting is wrapped as a JSON string, not parsed as JSON, and readCeiling takes the
    // number from its text.
    business = setting ? readCeiling(Json(*setting), "the business discount limit") : std::nullopt;
    role = co_await roleCeiling(source, signedInUserId);
  } catch (const UnreadableCeiling& unreadable) {
    // The business setting is read first, so when it is unusable the role is not looked up and its
    // reason is the one shown. Other exception types are not caught here.
    failure = unreadable.reason;
  }
  if (failure) co_return DiscountCeiling{0, std::move(failure)};
  // With 20 for the business and 10 for the role, the ceiling is 10.
  if (business && role) co_return DiscountCeiling{std::min(*business, *role), std::nullopt};
  // Only one source sets a ceiling here, so it applies alone.
  if (business || role) co_return DiscountCeiling{business ? *business : *role, std::nullopt};
  co_return DiscountCeiling{};
}

}  // namespace morvane
