// Sign-up of a new business: one request creates the business, the owner's account and this
// terminal's enrolment; the answer is stored as the device registration and in the key store, and
// the first data load runs.
#ifndef MORVANE_APP_SERVICES_AUTH_SIGNUP_SERVICE_H_
#define MORVANE_APP_SERVICES_AUTH_SIGNUP_SERVICE_H_

#include <memory>
#include <stdexcept>
#include <string>

#include "app/core/secure_store.h"
#include "app/core/task.h"
#include "app/services/sync/initial_sync_port.h"

namespace morvane {

class ApiClient;
class AppDatabase;

struct SignupResult {
  std::string userId;
  std::string userName;
  std::string userRole;
  std::string businessId;
  std::string businessSlug;
  std::string businessName;
  std::string vertical;
};

// A sign-up the server refused or could not receive; what() is the operator text.
class SignupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SignupService {
 public:
  static constexpr const char* kNoAnswerMessage =
      "Could not register. Check your connection and try again.";
  static constexpr const char* kRefusedMessage = "Registration failed";

  SignupService(std::shared_ptr<AppDatabase> database, std::shared_ptr<ApiClient> api,
                std::shared_ptr<SecureStore> store, InitialSyncFactory initialSync = {});

  // Throws SignupError for a refusal or no answer, AnswerFieldError for an answer without a
  // required text, and the store's or database's own errors.
  Task<SignupResult> signup(std::string businessName, std::string email, std::string password,
                            std::string pin, std::string vertical, std::string yourName);

 private:
  std::unique_ptr<InitialSync> sync() const;

  std::shared_ptr<AppDatabase> database_;
  std::shared_ptr<ApiClient> api_;
  std::shared_ptr<SecureStore> store_;
  InitialSyncFactory initialSync_;
};

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_AUTH_SIGNUP_SERVICE_H_
