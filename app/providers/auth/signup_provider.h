// The sign-up of a new business as the onboarding pages drive it.
#ifndef MORVANE_APP_PROVIDERS_AUTH_SIGNUP_PROVIDER_H_
#define MORVANE_APP_PROVIDERS_AUTH_SIGNUP_PROVIDER_H_

#include <optional>
#include <string>

#include "app/core/provider.h"
#include "app/core/state_notifier.h"
#include "app/core/task.h"
#include "app/services/auth/signup_service.h"

namespace morvane {

struct SignupState {
  bool isLoading = false;
  std::optional<std::string> error;
};

class SignupNotifier : public StateNotifier<SignupState> {
 public:
  explicit SignupNotifier(ProviderContainer& container)
      : StateNotifier<SignupState>(SignupState{}), container_(container) {}

  // Busy while it runs. On success the owner is signed in and the registration is read afresh;
  // on failure the state carries the error text (with every "Exception: " removed) and the result
  // is nothing.
  Task<std::optional<SignupResult>> registerBusiness(std::string businessName, std::string email,
                                                     std::string password, std::string pin,
                                                     std::string vertical, std::string yourName);
  // When the state carries an error: not busy, no error. Otherwise nothing.
  void clearError();

 private:
  ProviderContainer& container_;
};

// One notifier for the life of the container.
extern const Provider<SignupNotifier> signupProvider;

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_AUTH_SIGNUP_PROVIDER_H_
