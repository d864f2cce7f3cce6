#include "app/providers/router/router_provider.h"

#include <vector>

#include "app/providers/auth/auth_provider.h"
#include "app/providers/auth/registration_status.h"
#include "app/providers/router/after_shift_open.h"
#include "app/providers/router/redirect.h"
#include "app/providers/shifts/shift_status.h"
#include "app/utils/location.h"

namespace morvane {

const Provider<AfterShiftOpen> afterShiftOpenProvider(
    "afterShiftOpenProvider", [](Ref&) { return std::make_shared<AfterShiftOpen>(); });

const Provider<AppRouter> routerProvider("routerProvider", [](Ref& ref) {
  auto auth = ref.read(authProvider);
  auto registration = ref.read(registrationStatusProvider);
  auto shift = ref.read(shiftStatusProvider);
  auto notifier = std::make_shared<RouterNotifier>();

  auto after = ref.read(afterShiftOpenProvider);
  auto redirect = [auth, registration, shift, after](const std::string& location) {
    RedirectInputs inputs;
    inputs.signedIn = auth->state().isAuthenticated;
    inputs.registered = registration->registered();
    inputs.shiftOpen = shift->isOpen();
    auto target = redirectFor(inputs, location);
    // A sale for a chosen table is taken up again once the shift is open.
    if (target && *target == kShiftOpenLocation &&
        Location::parse(location).query.contains("table_id")) {
      after->hold(location);
    }
    return target;
  };
  auto router = std::make_shared<AppRouter>(redirect, kInitialLocation, notifier);

  // The notifier is held by the router; the objects it follows outlive the router in the
  // container, and the subscriptions end when the router is disposed.
  auto subscriptions = std::make_shared<std::vector<Subscription>>();
  RouterNotifier* flags = notifier.get();
  RegistrationStatus* status = registration.get();
  AuthNotifier* signIn = auth.get();
  subscriptions->push_back(signIn->listen([flags, status](const AuthState& s) {
    flags->update(status->registered(), s.isAuthenticated);
  }));
  subscriptions->push_back(status->listen([flags, signIn](const AsyncValue<bool>& s) {
    flags->update(RegistrationStatus::isRegistered(s), signIn->state().isAuthenticated);
  }));
  ref.onDispose([subscriptions] { subscriptions->clear(); });
  router->start();
  return router;
});

}  // namespace morvane
