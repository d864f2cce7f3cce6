/*
 * Registers a business with one request and turns the answer into the terminal's local state. The
 * order is fixed: the answer is checked for refusal, the tokens are saved, the device registration
 * goes into the database, the business's texts go into the key store, and only then does the first
 * sync run. The sync gets the same client, database and store that the earlier steps have just
 * filled. A step that throws ends the sign-up there, and what earlier steps stored is not rolled
 * back.
 */
#include "app/services/auth/signup_service.h"

#include <glib.h>

#include <utility>

#include "app/core/log.h"
#include "app/database/app_database.h"
#include "app/database/daos/sync_dao.h"
#include "app/services/api/answer_fields.h"
#include "app/services/api/api_client.h"
#include "database/tables/device_registration.h"

namespace morvane {

namespace {

std::string trimmedLower(const std::string& text) {
  std::string_view view = text;
  while (!view.empty() && g_ascii_isspace(view.front())) view.remove_prefix(1);
  while (!view.empty() && g_ascii_isspace(view.back())) view.remove_suffix(1);
  // The view need not end at a null byte, so its length goes along. GLib allocates the result,
  // which is copied before it is freed.
  gchar* lower = g_utf8_strdown(view.data(), static_cast<gssize>(view.size()));
  std::string result = lower;
  g_free(lower);
  return result;
}

JsonBody signupRequest(const std::string& businessName, const std::string& yourName,
                       const std::string& email, const std::string& password,
                       const std::string& vertical, const std::string& pin) {
  // Only the email is normalised; the password and the names go out exactly as typed.
  JsonBody body{{"business_name", businessName},  {"your_name", yourName},
                {"email", trimmedLower(email)},   {"password", password},
                {"vertical", vertical},           {"device_name", "POS Terminal"},
                {"device_type", "android_tablet"}};
  // Without a PIN the key is left out rather than sent as an empty text.
  if (!pin.empty()) body["pin"] = pin;
  return body;
}

}  // namespace

SignupService::SignupService(std::shared_ptr<AppDatabase> database, std::shared_ptr<ApiClient> api,
                             std::shared_ptr<SecureStore> store, InitialSyncFactory initialSync)
    : database_(std::move(database)),
      api_(std::move(api)),
      store_(std::move(store)),
      initialSync_(std::move(initialSync)) {}

// Gives null when no factory was passed to the constructor; signup then skips the first load and
// still succeeds.
std::unique_ptr<InitialSync> SignupService::sync() const {
  if (!initialSync_) return nullptr;
  return initialSync_(api_, database_, store_);
}

Task<SignupResult> SignupService::signup(std::string businessName, std::string email,
                                         std::string password, std::string pin,
                                         std::string vertical, std::string yourName) {
  Task<ApiResponse> request = api_->postResult(
      "/auth/signup", signupRequest(businessName, yourName, email, password, vertical, pin));
  const ApiResponse response = co_await std::move(request);
  // No status means that no answer came, which has its own message; the test comes first because
  // the later ones judge an answer.
  if (!response.statusCode) throw SignupError(kNoAnswerMessage);
  // An object with an "error" key counts as a refusal even under a success status.
  const bool refused = response.data.is_object() && response.data.contains("error");
  if (!response.isSuccess() || refused) {
    throw SignupError(response.errorMessage().value_or(kRefusedMessage));
  }
  // These references point into response, which must therefore outlive every read of them below.
  const nlohmann::json& answer = response.data;
  // Looked up before the tokens are saved, so an answer without a user object leaves nothing
  // stored.
  const nlohmann::json& user = requiredObject(answer, "user");
  co_await api_->saveTokens(optionalText(answer, "token"), optionalText(answer, "refresh_token"),
                            store_);

  SignupResult result;
  // The required business and device texts are all read before the registration is written, so a
  // missing one throws before a partial row could exist.
  result.businessId = requiredText(answer, "business_id");
  result.businessSlug = requiredText(answer, "business_slug");
  result.businessName = requiredText(answer, "business_name");
  result.vertical = optionalText(answer, "vertical").value_or("fnb");
  const std::optional<std::string> locationId = optionalText(answer, "location_id");
  const std::string deviceId = requiredText(answer, "device_id");
  optionalText(answer, "currency");  // not used, but must be a text when sent
  optionalText(answer, "plan");

  DeviceRegistrationCompanion row;
  row.deviceId = deviceId;
  row.deviceName = std::string("POS Terminal");
  row.businessId = result.businessId;
  row.businessSlug = result.businessSlug;
  row.businessName = result.businessName;
  // A business without a location is stored with an empty text here, not with null.
  row.locationId = locationId.value_or("");
  row.activationCode = std::string();
  row.vertical = result.vertical;
  row.registeredAt = DateTime::fromTimePoint(database_->clock().now());
  co_await database_->syncDao().saveDeviceRegistration(row);

  co_await store_->write("business_slug", result.businessSlug);
  co_await store_->write("business_id", result.businessId);
  co_await store_->write("business_name", result.businessName);
  co_await store_->write("vertical", result.vertical);

  if (std::unique_ptr<InitialSync> initial = sync()) {
    // Runs last because it needs the slug and works on the database and store filled above.
    co_await initial->syncAll(result.businessSlug);
  } else {
    logLine("SYNC", "No initial sync in this build; master data arrives with the next sync");
  }

  result.userId = requiredText(user, "id");
  result.userName = requiredText(user, "name");
  result.userRole = optionalText(user, "role").value_or("owner");
  co_return result;
}

}  // namespace morvane
