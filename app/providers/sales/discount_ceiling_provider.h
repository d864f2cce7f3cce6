// The signed-in cashier's bill discount ceiling, read from the local settings and users.
#ifndef MORVANE_APP_PROVIDERS_SALES_DISCOUNT_CEILING_PROVIDER_H_
#define MORVANE_APP_PROVIDERS_SALES_DISCOUNT_CEILING_PROVIDER_H_

#include <memory>

#include "app/core/async_value.h"
#include "app/core/provider.h"
#include "app/core/state_notifier.h"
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

// The business setting and the users row of the local database.
std::shared_ptr<DiscountCeilingSource> localDiscountCeilingSource(std::shared_ptr<AppDatabase> db);

// Invalidated by name when the registration is cleared.
extern const Provider<DiscountCeilingNotifier> maxDiscountPercentProvider;

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_SALES_DISCOUNT_CEILING_PROVIDER_H_
