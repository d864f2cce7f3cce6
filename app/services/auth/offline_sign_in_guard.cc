#include "app/services/auth/offline_sign_in_guard.h"

#include <fmt/format.h>

namespace morvane {

OfflineSignInLockedError::OfflineSignInLockedError(std::chrono::seconds remaining)
    : std::runtime_error(
          fmt::format("Too many wrong PINs. Offline sign-in is locked for {} more second{}.",
                      remaining.count(), remaining.count() == 1 ? "" : "s")),
      remaining_(remaining) {}

std::chrono::seconds OfflineSignInGuard::remaining() const {
  if (!lockedUntil_) return std::chrono::seconds(0);
  const auto left = *lockedUntil_ - clock_->now();
  if (left <= Clock::Duration::zero()) return std::chrono::seconds(0);
  return std::chrono::ceil<std::chrono::seconds>(left);
}

void OfflineSignInGuard::checkAllowed() const {
  const auto left = remaining();
  if (left.count() > 0) throw OfflineSignInLockedError(left);
}

void OfflineSignInGuard::recordFailure() {
  if (++failures_ < kMaxFailures) return;
  failures_ = 0;
  lockedUntil_ = clock_->now() + kLockDuration;
}

void OfflineSignInGuard::recordSuccess() {
  failures_ = 0;
  lockedUntil_.reset();
}

}  // namespace morvane
