// The terminal's enrolment record, read once from the local database.
//
// The provider does not watch the table: whoever changes the registration refreshes the provider
// afterwards (activation, re-activation, sign-up). Creating it makes the registration status that
// the router and start-up read follow it, so the redirect sees each new read.
#ifndef MORVANE_APP_PROVIDERS_AUTH_DEVICE_REGISTRATION_PROVIDER_H_
#define MORVANE_APP_PROVIDERS_AUTH_DEVICE_REGISTRATION_PROVIDER_H_

#include <optional>

#include "app/core/async_value.h"
#include "app/core/provider.h"
#include "app/core/task.h"
#include "database/tables/device_registration.h"

namespace morvane {

using DeviceRegistrationNotifier = AsyncNotifier<std::optional<DeviceRegistrationData>>;

// Loading, then the one row or none (an empty table), or the read's error (for example more than
// one row). Reads databaseProvider without watching it.
extern const Provider<DeviceRegistrationNotifier> deviceRegistrationProvider;

// Invalidates the provider and starts its new read at once. The registration status keeps the
// previous answer until the new read delivers.
void refreshDeviceRegistration(ProviderContainer& container);

// The row as stored now, read afresh rather than from the provider's last answer: for a screen
// about to stamp the terminal's business and location on a document, or sign a transfer with
// its device id.
Task<std::optional<DeviceRegistrationData>> readDeviceRegistration(ProviderContainer& container);

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_AUTH_DEVICE_REGISTRATION_PROVIDER_H_
