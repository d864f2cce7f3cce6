// The shared pieces of sign-in and enrolment that outlive one screen: the lock on offline
// sign-in, the manager's approval, and the factory of the first data load.
#ifndef MORVANE_APP_PROVIDERS_AUTH_SIGN_IN_PROVIDERS_H_
#define MORVANE_APP_PROVIDERS_AUTH_SIGN_IN_PROVIDERS_H_

#include "app/core/provider.h"
#include "app/services/auth/manager_authorizer.h"
#include "app/services/auth/offline_sign_in_guard.h"
#include "app/services/sync/initial_sync_port.h"

namespace morvane {

// Over clockProvider; lives as long as the container, so the count survives the sign-in screen.
extern const Provider<OfflineSignInGuard> offlineSignInGuardProvider;

// The one check of a manager's PIN (voids, reconciliations), with its own lock; lives as long as
// the container, so closing a dialog does not reset the count.
extern const Provider<ManagerAuthorizer> managerAuthorizerProvider;

// The initial sync that activation, sign-up and online PIN sign-in run: the sync engine's
// InitialSyncService over the caller's client, database and key store (in a build without it, a
// step that only logs that master data comes with the next sync). Tests override it.
extern const Provider<InitialSyncFactory> initialSyncFactoryProvider;

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_AUTH_SIGN_IN_PROVIDERS_H_
