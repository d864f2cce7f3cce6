// Who is signed in on the terminal. Kept in memory only: every start of the app begins signed out.
#ifndef MORVANE_APP_PROVIDERS_AUTH_AUTH_PROVIDER_H_
#define MORVANE_APP_PROVIDERS_AUTH_AUTH_PROVIDER_H_

#include <memory>
#include <optional>
#include <string>

#include "app/core/provider.h"
#include "app/core/state_notifier.h"

namespace morvane {

// Immutable. Two states are the same state only when they are the same object: subscribers are
// told of every replacement, even by equal values.
struct AuthState {
  bool isAuthenticated = false;
  bool isLoading = false;
  std::optional<std::string> userId;
  std::optional<std::string> userName;
  std::optional<std::string> userRole;
  std::optional<std::string> businessId;
  std::optional<std::string> businessSlug;
  std::optional<std::string> businessName;
  std::optional<std::string> vertical;
  bool isOffline = false;
  std::optional<std::string> error;  // operator text of the last failed sign-in attempt

  // Everything kept but the loading flag and the error; leaving out the error clears it.
  AuthState copyWith(bool loading, std::optional<std::string> errorText = std::nullopt) const;

  // The one initial state object; the notifier starts with it and logout returns to it.
  static std::shared_ptr<const AuthState> initial();
};

class AuthNotifier : public StateNotifier<AuthState> {
 public:
  AuthNotifier();

  void setLoading();
  // Not loading, with the error; a signed-in user stays signed in.
  void setError(std::string message);
  // A fresh signed-in state built from the arguments alone.
  void setAuthenticated(std::string businessId, std::string businessName, std::string businessSlug,
                        std::string userId, std::string userName, std::string userRole,
                        std::optional<std::string> vertical = std::nullopt, bool isOffline = false);
  // Back to the initial state object; tokens, registration and database are untouched.
  void logout();
};

extern const Provider<AuthNotifier> authProvider;

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_AUTH_AUTH_PROVIDER_H_
