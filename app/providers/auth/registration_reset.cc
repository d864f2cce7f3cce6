/*
 * Wipes a terminal's registration and makes the providers that depend on it load again. The two
 * are separate calls: clearing works through a service on the database and the secure store and
 * invalidates no provider, while invalidation touches only the container.
 */
#include "app/providers/auth/registration_reset.h"

#include <memory>
#include <utility>

#include "app/database/app_database.h"
#include "app/providers/auth/device_registration_provider.h"
#include "app/providers/platform/secure_store_provider.h"
#include "app/services/api/api_client.h"
#include "app/services/auth/device_activation_service.h"

namespace morvane {
namespace {

// A coroutine, so the pointers and the service live in its frame until the clearing has finished.
Task<void> clearWith(std::shared_ptr<AppDatabase> database, std::shared_ptr<SecureStore> store) {
  DeviceActivationService service(std::move(database), std::make_shared<ApiClient>(),
                                  std::move(store));
  auto clearing = service.clearRegistration();
  co_await std::move(clearing);
}

}  // namespace

const std::vector<std::string>& registrationDependentProviders() {
  static const std::vector<std::string> names{
      deviceRegistrationProvider.name(), "taxConfigProvider", "maxDiscountPercentProvider",
      "insufficientStockBehaviorProvider", "recipeConsumptionEnabledProvider"};
  return names;
}

void invalidateRegistrationDependents(ProviderContainer& container) {
  // By name: the settings providers belong to other areas and may not exist in this build.
  for (const std::string& name : registrationDependentProviders()) container.invalidate(name);
  // Read after the loop, so the fresh value is not invalidated again.
  container.read(deviceRegistrationProvider);
}

Task<void> clearDeviceRegistration(ProviderContainer& container) {
  // Not a coroutine: both reads happen during the call, and the task keeps no reference to the
  // container.
  return clearWith(container.read(databaseProvider), container.read(secureStoreProvider));
}

}  // namespace morvane
