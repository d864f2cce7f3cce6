/*
 * Binds the terminal to a business and undoes that binding. activate posts the code, writes the
 * answered identity to the registration row and then to the key store, and hands the same client,
 * database and store to the first data load. clearRegistration empties the tables in one
 * transaction and removes the keys only after the commit. A refused reset leaves that transaction
 * as a DeviceResetRefusedError, whose text is put together from the unsent counts and the shift
 * flag.
 */
#include "app/services/auth/device_activation_service.h"

#include <glib.h>

#include <utility>

#include "app/core/log.h"
#include "app/database/app_database.h"
#include "app/database/daos/sync_dao.h"
#include "app/database/daos/unsent_work.h"
#include "app/services/api/answer_fields.h"
#include "app/services/api/api_client.h"
#include "app/services/api/api_exception.h"
#include "app/utils/text.h"

namespace morvane {

namespace {

std::string upperCase(const std::string& text) {
  // GLib upper-cases by character, not by byte, and the result may differ in length from the
  // input. It is a new allocation, so it is copied into the string before g_free releases it.
  gchar* upper = g_utf8_strup(text.c_str(), static_cast<gssize>(text.size()));
  std::string result = upper;
  g_free(upper);
  return result;
}

// Built outside the coroutine (see task.h on JSON literals).
JsonBody activationRequest(const std::string& code, const std::string& deviceName) {
  return JsonBody{
      {"activation_code", code}, {"device_name", deviceName}, {"device_type", "android_tablet"}};
}

}  // namespace

// ---- DeviceResetRefusedError ----

DeviceResetRefusedError::DeviceResetRefusedError(StatusCounts unsent, bool shiftOpen)
    : std::runtime_error(messageFor(unsent, shiftOpen)),
      unsent_(std::move(unsent)),
      shiftOpen_(shiftOpen) {}

std::string DeviceResetRefusedError::messageFor(const StatusCounts& unsent, bool shiftOpen) {
  const std::string work = UnsentWork::describe(unsent);
  std::string lost = work;
  // The joining words depend on whether unsent work was named before: with work the shift is added
  // as " and an open shift", alone it starts the phrase.
  if (shiftOpen) lost += work.empty() ? "an open shift" : " and an open shift";
  std::string advice;
  if (!work.empty() && shiftOpen) {
    advice = "Sync and close the shift first.";
  } else if (!work.empty()) {
    advice = "Sync first, then try again.";
  } else {
    // This branch takes an open shift for granted, so the caller must have at least one reason to
    // refuse. A shift alone gives "Device not reset: an open shift would be lost. Close the shift
    // first."
    advice = "Close the shift first.";
  }
  return "Device not reset: " + lost + " would be lost. " + advice;
}

// ---- DeviceActivationService ----

DeviceActivationService::DeviceActivationService(std::shared_ptr<AppDatabase> database,
                                                 std::shared_ptr<ApiClient> api,
                                                 std::shared_ptr<SecureStore> store,
                                                 InitialSyncFactory initialSync)
    : database_(std::move(database)),
      api_(std::move(api)),
      store_(std::move(store)),
      initialSync_(std::move(initialSync)) {}

const std::vector<std::string>& DeviceActivationService::clearedKeys() {
  // The list holds the four keys that activate writes as well as the shift and token keys. A key
  // added to activate needs an entry here too, or it outlives a reset.
  static const std::vector<std::string> keys{
      "business_slug",   "business_id",           "business_name", "vertical",     "shift_id",
      "shift_opened_at", "shift_opening_balance", "jwt",           "refresh_token"};
  return keys;
}

Task<DeviceRegistrationData> DeviceActivationService::activate(std::string activationCode,
                                                               std::string deviceName) {
  const std::string code = upperCase(trimmedText(activationCode));
  const std::string name = trimmedText(deviceName);
  Task<ApiResponse> request =
      api_->postResult("/auth/activate_device", activationRequest(code, name));
  const ApiResponse response = co_await std::move(request);
  if (!response.isSuccess()) {
    throw ApiException(response.describeFailure(api_->baseUrl()), response.statusCode,
                       response.errorCode());
  }
  // A success may still come without a usable body; it gets its own operator text before a field
  // is read.
  if (!response.data.is_object()) throw ApiException(kNoDataMessage);
  const nlohmann::json& answer = response.data;
  // The fields are all read before the first write, so an answer that lacks a required one fails
  // while the terminal's data is still untouched.
  const std::string deviceId = requiredText(answer, "device_id");
  const std::string businessId = requiredText(answer, "business_id");
  const std::string businessSlug = requiredText(answer, "business_slug");
  const std::string businessName = requiredText(answer, "business_name");
  const std::optional<std::string> locationId = optionalText(answer, "location_id");
  const std::string vertical = optionalText(answer, "vertical").value_or("fnb");

  DeviceRegistrationCompanion row;
  row.deviceId = deviceId;
  row.deviceName = name;
  row.businessId = businessId;
  row.businessSlug = businessSlug;
  row.businessName = businessName;
  row.locationId = locationId;
  row.activationCode = code;
  row.vertical = vertical;
  row.registeredAt = DateTime::fromTimePoint(database_->clock().now());
  co_await database_->syncDao().saveDeviceRegistration(row);

  // The keys repeat values of the row just saved. AuthService's offline sign-in compares the
  // stored business id with that row, so the two must be kept in step.
  co_await store_->write("business_slug", businessSlug);
  co_await store_->write("business_id", businessId);
  co_await store_->write("business_name", businessName);
  co_await store_->write("vertical", vertical);

  logLine("ACTIVATION", "Device activated, starting initial sync...");
  if (initialSync_) {
    std::unique_ptr<InitialSync> sync = initialSync_(api_, database_, store_);
    // The row and the keys are already stored at this point. If the load throws, the error reaches
    // the caller and they stay in place.
    co_await sync->syncAll(businessSlug);
  } else {
    logLine("ACTIVATION", "No initial sync in this build; master data arrives with the next sync");
  }

  // Read back so that the caller gets the row as the database holds it, not the values gathered
  // above.
  std::optional<DeviceRegistrationData> stored =
      co_await database_->syncDao().getDeviceRegistration();
  if (!stored) throw std::runtime_error("The device registration could not be read back");
  co_return std::move(*stored);
}

Task<void> DeviceActivationService::clearRegistration() {
  const std::optional<std::string> shiftId = co_await store_->read("shift_id");
  // The presence of the key is what counts as an open shift; its text is not looked at.
  const bool shiftOpen = shiftId.has_value();
  // Taken here: the descriptors are created on first use, which belongs on this thread.
  const std::vector<const TableDescriptor*> tables = database_->allTables();
  // A named function and a named task: GCC 12 destroys a temporary holding captures twice when
  // the awaited task throws (as the refusal does).
  auto wipe = [tables, shiftOpen](Connection& c) {
    // Counted inside the wiping transaction, so no sale can be stored between check and wipe.
    StatusCounts unsent = UnsentWork::count(c);
    // The throw comes before the first delete and carries the counts with it, so the message tells
    // exactly what this transaction saw.
    if (shiftOpen || UnsentWork::total(unsent) > 0) {
      throw DeviceResetRefusedError(std::move(unsent), shiftOpen);
    }
    // Every table ends empty, so the checks deferred to the commit pass whether enforcement is
    // on or off; the connection's setting itself is never touched.
    c.execute("PRAGMA defer_foreign_keys = ON");
    // The tables go in list order, parents and children alike, which the deferral above permits.
    // SQLite drops that deferral by itself when the transaction ends.
    for (const TableDescriptor* table : tables) c.deleteWhere(*table);
  };
  auto wiping = database_->transaction(std::move(wipe));
  co_await std::move(wiping);
  // A failed or refused wipe throws at the await above, so the keys are removed only once the rows
  // they belong to are gone.
  for (const std::string& key : clearedKeys()) co_await store_->remove(key);
}

}  // namespace morvane
