// The largest discount the signed-in cashier may give an order: its line discounts and bill
// discount together, as a share of its gross.
#ifndef MORVANE_APP_MODELS_DISCOUNT_CEILING_H_
#define MORVANE_APP_MODELS_DISCOUNT_CEILING_H_

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/task.h"

namespace morvane {

struct BillTotals;
struct CartState;

// What the ceiling needs of the cashier's users row: its permissions JSON text.
struct CashierPermissionsRecord {
  std::string permissions;
};

// The two local reads behind the ceiling; nothing when there is no such row. Failures are thrown.
class DiscountCeilingSource {
 public:
  virtual ~DiscountCeilingSource() = default;
  // The business setting's value text.
  virtual Task<std::optional<std::string>> businessSetting(std::string key) = 0;
  virtual Task<std::optional<CashierPermissionsRecord>> cashier(std::string userId) = 0;
};

struct DiscountCeiling {
  double percent = 100;
  // Why the ceiling could not be read, in words for the operator; then `percent` is 0.
  std::optional<std::string> reason;

  // The business's "max_discount_percent", then the "max_discount_percent" of the signed-in
  // cashier's permissions (not consulted when the business value is unreadable). The smaller of
  // the values present counts; neither gives 100. An unreadable value gives 0 with its reason.
  // Read failures of the source reach the caller.
  static Task<DiscountCeiling> read(std::shared_ptr<DiscountCeilingSource> source,
                                    std::optional<std::string> signedInUserId);

  // Whether `percent` (of the order's gross) goes past the ceiling. A discount at the ceiling is
  // allowed, and so is one that differs from it only by the rounding of a share.
  bool exceededBy(double percent) const { return percent > this->percent + 1e-9; }
  // The operator's words for an order whose discount is `percent` of its gross, when that goes
  // past the ceiling (or the ceiling could not be read); nothing when it is allowed or there is
  // no discount. `withLineDiscounts`: the percent counts the order's line discounts too.
  std::optional<std::string> refusal(double percent, bool withLineDiscounts = false) const;

  bool operator==(const DiscountCeiling&) const = default;
};

// The money off a received order that a manager accepted when this terminal took it in: its line
// discounts, summed by product, and its bill discount. Paying the order takes no more off than
// that without asking for the cashier's limit again.
struct AcceptedDiscounts {
  std::map<std::string, double> lines;  // product id → line discounts accepted on its lines
  double bill = 0;

  // Whether each of the cart's line discounts (by product) and its bill discount stays within
  // what was accepted; a discount that is new, or larger, is not covered.
  bool covers(const CartState& cart) const;
  std::string toJsonText() const;
  // Nothing for a text that is not such a record.
  static std::optional<AcceptedDiscounts> fromJsonText(std::string_view text);

  bool operator==(const AcceptedDiscounts&) const = default;
};

// "Over the <ceiling>% limit — this is <percent>%. The server would refuse the sale." When the
// percent counts the line discounts as well, the message says so, since it is then not the figure
// the operator typed: "... — with the line discounts this order is <percent>% off. ..."
std::string discountCeilingMessage(double ceiling, double percent, bool withLineDiscounts = false);

// What the cashier took off an order, line discounts plus the bill discount, as a share of its
// gross in percent (0 for an order with no gross). Vouchers and membership prices are not the
// cashier's.
double cashierDiscountPercent(const BillTotals& totals);

}  // namespace morvane

#endif  // MORVANE_APP_MODELS_DISCOUNT_CEILING_H_
