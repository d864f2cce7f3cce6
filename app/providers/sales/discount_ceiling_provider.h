// The signed-in cashier's bill discount ceiling, read from the local settings and users.
#ifndef MORVANE_APP_PROVIDERS_SALES_DISCOUNT_CEILING_PROVIDER_H_
#define MORVANE_APP_PROVIDERS_SALES_DISCOUNT_CEILING_PROVIDER_H_

#include <memory>
#include <optional>
#include <string>

#include "app/core/async_value.h"
#include "app/core/provider.h"
#include "app/core/state_notifier.h"
#include "app/core/task.h"
#include "app/models/cart_state.h"
#include "app/models/discount_ceiling.h"

namespace morvane {

class AppDatabase;
class AuthNotifier;

// Read again whenever the sign-in state changes (another cashier has another limit).
class DiscountCeilingNotifier : public AsyncNotifier<DiscountCeiling> {
 public:
  DiscountCeilingNotifier(std::shared_ptr<AuthNotifier> auth,
                          std::shared_ptr<DiscountCeilingSource> source);

 private:
  std::shared_ptr<AuthNotifier> auth_;
  Subscription authChanges_;
};

// The ceiling a discount is held against now; a reason (and 0) while it is being read or could
// not be read.
DiscountCeiling ceilingIn(const AsyncValue<DiscountCeiling>& state);

// Why the cart's order may not be sold with the discounts it holds: its line discounts and bill
// discount together go past the signed-in cashier's ceiling. Nothing when they may, when there
// is no discount, or when the ceiling could not be read. Nothing either when `accepted` (the
// money off a manager accepted for the order when it was received) covers every discount.
std::optional<std::string> cartDiscountRefusal(
    ProviderContainer& container, const CartState& cart,
    const std::optional<AcceptedDiscounts>& accepted = std::nullopt);
// The money off a manager accepted for the stored order `orderId` when this terminal received
// it; nothing for none (or no order).
Task<std::optional<AcceptedDiscounts>> acceptedDiscountsOf(AppDatabase& db,
                                                           std::optional<std::string> orderId);
// The same for the cart with line `index` given the discount `type` and `value`; a removal is
// always allowed.
std::optional<std::string> lineDiscountRefusal(ProviderContainer& container, CartState cart,
                                               int index, std::optional<std::string> type,
                                               std::optional<double> value);

// The business setting and the users row of the local database.
std::shared_ptr<DiscountCeilingSource> localDiscountCeilingSource(std::shared_ptr<AppDatabase> db);

// Invalidated by name when the registration is cleared.
extern const Provider<DiscountCeilingNotifier> maxDiscountPercentProvider;

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_SALES_DISCOUNT_CEILING_PROVIDER_H_
