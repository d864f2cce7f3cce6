/*
 * Wires the terminal's registration record to the local database: creating the provider builds a
 * notifier around a DAO query and makes the registration status follow it.
 */
#include "app/providers/auth/device_registration_provider.h"

#include <memory>

#include "app/database/app_database.h"
#include "app/database/daos/sync_dao.h"
#include "app/providers/auth/registration_status.h"

namespace morvane {

const Provider<DeviceRegistrationNotifier> deviceRegistrationProvider(
    "deviceRegistrationProvider", [](Ref& ref) {
      // The query lambda below holds its own share of the database, so the object exists as long
      // as the notifier can query it.
      std::shared_ptr<AppDatabase> database = ref.read(databaseProvider);
      auto notifier = std::make_shared<DeviceRegistrationNotifier>(
          [database] { return database->syncDao().getDeviceRegistration(); });
      ref.read(registrationStatusProvider)->follow(*notifier);
      return notifier;
    });

void refreshDeviceRegistration(ProviderContainer& container) {
  container.invalidate(deviceRegistrationProvider);
  container.read(deviceRegistrationProvider);
}

Task<std::optional<DeviceRegistrationData>> readDeviceRegistration(AppDatabase& db) {
  return db.syncDao().getDeviceRegistration();
}

}  // namespace morvane
