// The business's tax mode and service charge as every order is priced with them.
#ifndef MORVANE_APP_PROVIDERS_SALES_TAX_CONFIG_PROVIDER_H_
#define MORVANE_APP_PROVIDERS_SALES_TAX_CONFIG_PROVIDER_H_

#include "app/core/async_value.h"
#include "app/core/provider.h"
#include "app/models/tax_config.h"

namespace morvane {

// The one holder: a watched read of the local business settings, so that settings a sync brings
// price the next change of every order; a re-activation invalidates it by name.
extern const Provider<AsyncNotifier<TaxConfig>> taxConfigProvider;

// Prices the cart with the holder from each sign-in on, whichever screen takes the order first (a
// tab closed from the tabs list before the sale screen was ever opened is taxed as from the sale
// screen), and with each change of the settings after it. Read once when the app's window is
// made; it follows the sign-in state from then on.
extern const Provider<bool> taxConfigAtSignInProvider;

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_SALES_TAX_CONFIG_PROVIDER_H_
