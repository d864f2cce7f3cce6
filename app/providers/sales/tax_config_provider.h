// The business's tax mode as the cart prices with it.
#ifndef MORVANE_APP_PROVIDERS_SALES_TAX_CONFIG_PROVIDER_H_
#define MORVANE_APP_PROVIDERS_SALES_TAX_CONFIG_PROVIDER_H_

#include "app/core/async_value.h"
#include "app/core/provider.h"
#include "app/models/tax_config.h"

namespace morvane {

// Read once from the local business settings; settings that a later sync brings reach the cart
// after a restart or a re-activation (which invalidates it by name).
extern const Provider<AsyncNotifier<TaxConfig>> taxConfigProvider;

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_SALES_TAX_CONFIG_PROVIDER_H_
