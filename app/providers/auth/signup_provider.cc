/*
 * Runs a sign-up through a service built for that one call, then hands the result to authProvider
 * and has the device registration refreshed. Listeners see a busy state first and one closing
 * state last, with or without an error.
 */
#include "app/providers/auth/signup_provider.h"

#include <memory>

#include "app/core/error_text.h"
#include "app/database/app_database.h"
#include "app/providers/auth/auth_provider.h"
#include "app/providers/auth/device_registration_provider.h"
#include "app/providers/auth/sign_in_providers.h"
#include "app/providers/platform/secure_store_provider.h"
#include "app/services/api/api_client.h"

namespace morvane {

Task<std::optional<SignupResult>> SignupNotifier::registerBusiness(
    std::string businessName, std::string email, std::string password, std::string pin,
    std::string vertical, std::string yourName) {
  setState(SignupState{true, std::nullopt});
  // Stays null on success. The catch only stores the exception; the text and the closing state are
  // made after it, for a throw from any step of the try.
  std::exception_ptr failure;
  std::optional<SignupResult> result;
  try {
    SignupService service(container_.read(databaseProvider), std::make_shared<ApiClient>(),
                          container_.read(secureStoreProvider),
                          *container_.read(initialSyncFactoryProvider));
    result = co_await service.signup(std::move(businessName), std::move(email), std::move(password),
                                     std::move(pin), std::move(vertical), std::move(yourName));
    // Reached only once the sign-up has returned, so a failed one never marks anyone as
    // authenticated.
    container_.read(authProvider)
        ->setAuthenticated(result->businessId, result->businessName, result->businessSlug,
                           result->userId, result->userName, result->userRole, result->vertical,
                           false);
    refreshDeviceRegistration(container_);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    setState(SignupState{false, withoutExceptionPrefix(errorText(failure))});
    co_return std::nullopt;
  }
  setState(SignupState{false, std::nullopt});
  co_return result;
}

void SignupNotifier::clearError() {
  // The busy state carries no error, so a call during a sign-up leaves isLoading alone and
  // notifies nobody.
  if (state().error) setState(SignupState{false, std::nullopt});
}

const Provider<SignupNotifier> signupProvider("signupProvider", [](Ref& ref) {
  return std::make_shared<SignupNotifier>(ref.container());
});

}  // namespace morvane
