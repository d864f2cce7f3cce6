// Slows down guessing PINs against the users cached on the terminal: after five wrong PINs in a
// row offline sign-in is locked for 30 seconds. Online sign-in is left to the server's own rules.
#ifndef MORVANE_APP_SERVICES_AUTH_OFFLINE_SIGN_IN_GUARD_H_
#define MORVANE_APP_SERVICES_AUTH_OFFLINE_SIGN_IN_GUARD_H_

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/core/clock.h"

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

  explicit OfflineSignInGuard(std::shared_ptr<Clock> clock) : clock_(std::move(clock)) {}

  // Throws OfflineSignInLockedError while locked.
  void checkAllowed() const;
  // Whole seconds of lock left (rounded up); 0 when not locked.
  std::chrono::seconds remaining() const;
  // A wrong PIN; the fifth in a row starts the lock and the count begins again.
  void recordFailure();
  // A PIN accepted (online or offline): the count begins again.
  void recordSuccess();
  int failures() const { return failures_; }

 private:
  std::shared_ptr<Clock> clock_;
  int failures_ = 0;
  std::optional<Clock::TimePoint> lockedUntil_;
};

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_AUTH_OFFLINE_SIGN_IN_GUARD_H_
