// What must be read afresh after the device registration changed (activation, re-activation):
// the registration itself and the settings that came with the business.
#ifndef MORVANE_APP_PROVIDERS_AUTH_REGISTRATION_RESET_H_
#define MORVANE_APP_PROVIDERS_AUTH_REGISTRATION_RESET_H_

#include <string>
#include <vector>

#include "app/core/provider.h"
#include "app/core/task.h"

namespace morvane {

// "deviceRegistrationProvider", "taxConfigProvider", "maxDiscountPercentProvider",
// "insufficientStockBehaviorProvider", "recipeConsumptionEnabledProvider".
const std::vector<std::string>& registrationDependentProviders();

// Invalidates those providers in that order (a provider never read is skipped) and starts the
// registration's new read at once.
void invalidateRegistrationDependents(ProviderContainer& container);

// Wipes this terminal's data and enrolment for re-activation, over the container's database and
// key store. Throws DeviceResetRefusedError, deleting nothing, while work the server has not
// received would be lost.
Task<void> clearDeviceRegistration(ProviderContainer& container);

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_AUTH_REGISTRATION_RESET_H_
