// The start's look at wallet payments left waiting by an earlier run of the terminal.
#ifndef MORVANE_APP_PROVIDERS_SALES_WAITING_WALLET_WATCH_H_
#define MORVANE_APP_PROVIDERS_SALES_WAITING_WALLET_WATCH_H_

#include "app/core/task.h"

namespace morvane {

class ProviderContainer;

// Asks the gateway after every wallet payment still waiting from before this start
// (askAfterWaitingWallets), and again every minute while any is left waiting (no answer yet, or a
// code still running), for as long as a code could still be paid and then some. What it settles
// reaches staff through the bell.
Task<void> askAfterWaitingWalletsAtStart(ProviderContainer* container);

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_SALES_WAITING_WALLET_WATCH_H_
