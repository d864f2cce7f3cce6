// Slows down guessing PINs against the users cached on the terminal. Five wrong PINs in a row lock
// offline sign-in for 30 seconds; every further wrong PIN after a lock locks it again for twice
// as long as the last time, up to 15 minutes. A PIN accepted starts everything again. The state
// lives in the key store, so pulling the plug does not clear it. Online sign-in is left to the
// server's own rules.
//
// While the process runs, a lock ends by the monotonic clock, so setting the wall clock forward
// does not end it (nor setting it back lengthen it); a lock read from the store runs at most
// 15 minutes from when it is read.
#ifndef MORVANE_APP_SERVICES_AUTH_OFFLINE_SIGN_IN_GUARD_H_
#define MORVANE_APP_SERVICES_AUTH_OFFLINE_SIGN_IN_GUARD_H_

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/core/clock.h"
#include "app/core/secure_store.h"
#include "app/core/task.h"

namespace morvane {

// An offline sign-in tried while locked; what() tells how long the lock still runs.
class OfflineSignInLockedError : public std::runtime_error {
 public:
  explicit OfflineSignInLockedError(std::chrono::seconds remaining);
  std::chrono::seconds remaining() const { return remaining_; }

 private:
  std::chrono::seconds remaining_;
};

class OfflineSignInGuard {
 public:
  static constexpr int kMaxFailures = 5;
  static constexpr std::chrono::seconds kLockDuration{30};
  static constexpr std::chrono::seconds kLongestLock{15 * 60};
  // The key-store entry holding the state.
  static constexpr const char* kStoreKey = "offline_sign_in_lock";

  // Time since an arbitrary start that only moves forward, whatever the wall clock is set to.
  using Monotonic = std::function<Clock::Duration()>;
  // The steady time that goes with `clock`: the machine's steady clock for the system clock,
  // whose wall time staff can set; any other clock (a test's) moves only as it is told, so its
  // own time is its steady time.
  static Monotonic monotonicFor(const std::shared_ptr<Clock>& clock);

  // `storeKey` names the entry of this guard's state: a guard over another kind of PIN check keeps
  // its own count and lock. `monotonic` is monotonicFor(clock) unless given.
  OfflineSignInGuard(std::shared_ptr<Clock> clock, std::shared_ptr<SecureStore> store,
                     std::string storeKey = kStoreKey, Monotonic monotonic = {})
      : clock_(std::move(clock)),
        store_(std::move(store)),
        storeKey_(std::move(storeKey)),
        monotonic_(monotonic ? std::move(monotonic) : monotonicFor(clock_)) {}

  // Throws OfflineSignInLockedError while locked.
  Task<void> checkAllowed();
  // Whole seconds of lock left (rounded up); 0 when not locked.
  Task<std::chrono::seconds> remaining();
  // A wrong PIN offline.
  Task<void> recordFailure();
  // A PIN accepted (online or offline): no lock, and the count begins again.
  Task<void> recordSuccess();

 private:
  struct State {
    int failures = 0;                    // wrong PINs since the last lock or success
    std::chrono::seconds lastLock{0};    // the length of the last lock; 0 before the first
    std::optional<std::int64_t> lockedUntilMs;  // Unix milliseconds
  };
  Task<State> load();
  Task<void> save(State state);
  std::chrono::seconds remainingOf(const State& state) const;
  // From now on the lock stored as ending at `lockedUntilMs` ends after `left` on the monotonic
  // clock.
  void followLock(std::int64_t lockedUntilMs, Clock::Duration left) const;

  // The lock as this process follows it.
  struct RunningLock {
    std::int64_t lockedUntilMs = 0;  // the stored lock it belongs to
    Clock::Duration deadline{0};     // on the monotonic clock
  };

  std::shared_ptr<Clock> clock_;
  std::shared_ptr<SecureStore> store_;
  std::string storeKey_;
  Monotonic monotonic_;
  mutable std::optional<RunningLock> running_;
};

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_AUTH_OFFLINE_SIGN_IN_GUARD_H_
