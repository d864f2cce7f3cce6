// Enrolment of this terminal with its business's server, and the way back (re-activation).
//
// `activate` trades an activation code for the terminal's identity, stores it as the device
// registration row and in the key store, and runs the first data load. `clearRegistration` wipes
// the local database and the enrolment, shift and token keys so the terminal can be enrolled
// again; it refuses while anything the server has not received would be destroyed.
#ifndef MORVANE_APP_SERVICES_AUTH_DEVICE_ACTIVATION_SERVICE_H_
#define MORVANE_APP_SERVICES_AUTH_DEVICE_ACTIVATION_SERVICE_H_

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/core/secure_store.h"
#include "app/core/task.h"
#include "app/models/status_counts.h"
#include "app/services/sync/initial_sync_port.h"
#include "database/tables/device_registration.h"

namespace morvane {

class ApiClient;
class AppDatabase;

// The reset was refused: nothing was deleted. what() is the operator text naming what would have
// been lost.
class DeviceResetRefusedError : public std::runtime_error {
 public:
  DeviceResetRefusedError(StatusCounts unsent, bool shiftOpen);
  const StatusCounts& unsent() const { return unsent_; }
  bool shiftOpen() const { return shiftOpen_; }

  // "Device not reset: 2 unsent sales and an open shift would be lost. Sync and close the
  // shift first."
  static std::string messageFor(const StatusCounts& unsent, bool shiftOpen);

 private:
  StatusCounts unsent_;
  bool shiftOpen_;
};

class DeviceActivationService {
 public:
  static constexpr const char* kNoDataMessage =
      "The server accepted the activation but returned no data. Please try again.";

  // Without `initialSync` the first data load is skipped (with a log line).
  DeviceActivationService(std::shared_ptr<AppDatabase> database, std::shared_ptr<ApiClient> api,
                          std::shared_ptr<SecureStore> store, InitialSyncFactory initialSync = {});

  // Posts the code (upper-cased, trimmed) and the device name (trimmed); stores the registration
  // row and the keys "business_slug", "business_id", "business_name", "vertical"; runs the first
  // data load; returns the stored row. Throws ApiException when the server refuses, cannot be
  // reached or sends no usable body, and other errors when a required field is missing or a
  // local step fails.
  Task<DeviceRegistrationData> activate(std::string activationCode, std::string deviceName);

  // Throws DeviceResetRefusedError, deleting nothing, while a sale, void or outbox row is unsent
  // or a shift is open. Otherwise empties every table in one transaction (foreign key
  // enforcement left as it was) and, once that committed, deletes the keys of clearedKeys(). A
  // failing delete rolls everything back and keeps the keys.
  Task<void> clearRegistration();

  // The keys clearRegistration deletes, in order. The server address, the shift history and the
  // printer choice stay.
  static const std::vector<std::string>& clearedKeys();

 private:
  std::shared_ptr<AppDatabase> database_;
  std::shared_ptr<ApiClient> api_;
  std::shared_ptr<SecureStore> store_;
  InitialSyncFactory initialSync_;
};

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_AUTH_DEVICE_ACTIVATION_SERVICE_H_
