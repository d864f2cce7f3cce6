#include "app/providers/auth/registration_reset.h"

#include "app/providers/auth/device_registration_provider.h"

namespace morvane {

const std::vector<std::string>& registrationDependentProviders() {
  static const std::vector<std::string> names{
      deviceRegistrationProvider.name(), "taxConfigProvider", "maxDiscountPercentProvider",
      "insufficientStockBehaviorProvider", "recipeConsumptionEnabledProvider"};
  return names;
}

void invalidateRegistrationDependents(ProviderContainer& container) {
  // By name: the settings providers belong to other areas and may not exist in this build.
  for (const std::string& name : registrationDependentProviders()) container.invalidate(name);
  container.read(deviceRegistrationProvider);
}

}  // namespace morvane
