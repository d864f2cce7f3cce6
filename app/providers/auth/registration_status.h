// Whether the terminal is enrolled, as the router and the start-up sequence see it.
//
// The enrolment record itself comes from the device registration provider over the local
// database; this notifier follows that provider's async state and reduces it to "registered":
// the current value is a row. While the first read runs, and whenever a read failed, the terminal
// counts as not registered; while a re-read runs, the previous answer stays.
#ifndef MORVANE_APP_PROVIDERS_AUTH_REGISTRATION_STATUS_H_
#define MORVANE_APP_PROVIDERS_AUTH_REGISTRATION_STATUS_H_

#include <optional>

#include "app/core/async_value.h"
#include "app/core/provider.h"
#include "app/core/state_notifier.h"

namespace morvane {

class RegistrationStatus : public StateNotifier<AsyncValue<bool>> {
 public:
  RegistrationStatus() : StateNotifier<AsyncValue<bool>>(AsyncValue<bool>::loading()) {}

  static bool isRegistered(const AsyncValue<bool>& state) {
    return !state.hasError() && state.value.value_or(false);
  }
  bool registered() const { return isRegistered(state()); }

  // Installs a new state; every call notifies, as each new value of the registration does.
  void update(AsyncValue<bool> next) { setState(std::move(next)); }

  // Follows a registration source (an async value of an optional row) from now on, in place of
  // any source followed before. A source that is still on its first read (loading, nothing yet)
  // does not hide the answer already known: that is how a re-read after invalidation looks.
  template <typename Row>
  void follow(StateNotifier<AsyncValue<std::optional<Row>>>& source) {
    following_ = source.listen(
        [this](const AsyncValue<std::optional<Row>>& s) { update(reduce(s, state())); }, true);
  }

 private:
  template <typename Row>
  static AsyncValue<bool> reduce(const AsyncValue<std::optional<Row>>& s,
                                 const AsyncValue<bool>& previous) {
    AsyncValue<bool> next;
    next.isLoading = s.isLoading;
    next.error = s.error;
    if (s.value) {
      next.value = s.value->has_value();
    } else if (s.isLoading && !s.error) {
      next.value = previous.value;
    }
    return next;
  }

  Subscription following_;
};

// Lives as long as the container. Until a registration source is followed it stays loading, so
// the terminal counts as not registered.
extern const Provider<RegistrationStatus> registrationStatusProvider;

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_AUTH_REGISTRATION_STATUS_H_
