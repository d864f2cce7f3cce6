/*
 * Keeps the sign-in state as immutable objects that AuthNotifier replaces whole. Loading and error
 * changes derive from the current state through copyWith; signing in builds a new one, and logout
 * goes back to a single shared initial object.
 */
#include "app/providers/auth/auth_provider.h"

namespace morvane {

AuthState AuthState::copyWith(bool loading, std::optional<std::string> errorText) const {
  AuthState next = *this;
  next.isLoading = loading;
  next.error = std::move(errorText);
  return next;
}

std::shared_ptr<const AuthState> AuthState::initial() {
  // A function-local static is built once, so every call returns the same pointer, which
  // comparison by object relies on.
  static const auto state = std::make_shared<const AuthState>();
  return state;
}

AuthNotifier::AuthNotifier() : StateNotifier<AuthState>(AuthState{}) {
  // Start on the shared initial object itself, so that a logout before any sign-in is no change.
  setStateObject(AuthState::initial());
}

// Leaving out the error argument also clears the error of an earlier attempt.
void AuthNotifier::setLoading() { setState(state().copyWith(true)); }

void AuthNotifier::setError(std::string message) {
  setState(state().copyWith(false, std::move(message)));
}

void AuthNotifier::setAuthenticated(std::string businessId, std::string businessName,
                                    std::string businessSlug, std::string userId,
                                    std::string userName, std::string userRole,
                                    std::optional<std::string> vertical, bool isOffline) {
  // Starts from defaults, not the current state, so loading, error and the previous user's values
  // do not carry over.
  AuthState next;
  next.isAuthenticated = true;
  next.businessId = std::move(businessId);
  next.businessName = std::move(businessName);
  next.businessSlug = std::move(businessSlug);
  next.userId = std::move(userId);
  next.userName = std::move(userName);
  next.userRole = std::move(userRole);
  next.vertical = std::move(vertical);
  next.isOffline = isOffline;
  setState(std::move(next));
}

void AuthNotifier::logout() { setStateObject(AuthState::initial()); }

const Provider<AuthNotifier> authProvider("authProvider",
                                          [](Ref&) { return std::make_shared<AuthNotifier>(); });

}  // namespace morvane
