/*
 * Counts wrong PINs and times the resulting lock, keeping both in one key-store entry. Every
 * public call reads that entry first; recordFailure writes it back and recordSuccess removes it,
 * while remaining and checkAllowed leave it as it is. The entry holds the lock's end in wall-clock
 * time, which remainingOf turns once into a deadline on the monotonic clock and from then on
 * judges by that deadline. recordFailure does not look whether a lock is running, so a caller asks
 * checkAllowed before it tests a PIN.
 */
#include "app/services/auth/offline_sign_in_guard.h"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "app/core/log.h"
#include "app/utils/bounded_json.h"

namespace morvane {

namespace {

std::int64_t unixMillis(Clock::TimePoint at) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
}

}  // namespace

OfflineSignInLockedError::OfflineSignInLockedError(std::chrono::seconds remaining)
    : std::runtime_error(
          fmt::format("Too many wrong PINs. Offline sign-in is locked for {} more second{}.",
                      remaining.count(), remaining.count() == 1 ? "" : "s")),
      remaining_(remaining) {}

Task<OfflineSignInGuard::State> OfflineSignInGuard::load() {
  State state;
  const std::optional<std::string> text = co_await store_->read(storeKey_);
  if (!text) co_return state;
  const nlohmann::json stored = parseBoundedJson(*text);
  try {
    state.failures = stored.at("failures").get<int>();
    state.lastLock = std::chrono::seconds(stored.at("last_lock_s").get<std::int64_t>());
    if (const auto& until = stored.at("locked_until_ms"); !until.is_null()) {
      state.lockedUntilMs = until.get<std::int64_t>();
    }
  } catch (const nlohmann::json::exception&) {
    // Damaged: lock as after five wrong PINs rather than forget the guesses.
    logLine("AUTH", "Offline sign-in lock state unreadable; locking");
    // A field may already have been filled before a later one threw, so nothing read so far is
    // kept. With lastLock at 30 seconds, the next wrong PIN locks for 60.
    state = State{};
    state.lastLock = kLockDuration;
    state.lockedUntilMs =
        unixMillis(clock_->now()) +
        std::chrono::duration_cast<std::chrono::milliseconds>(kLockDuration).count();
  }
  co_return state;
}

Task<void> OfflineSignInGuard::save(State state) {
  // load() demands all three keys, so an absent lock is written as null; leaving the key out would
  // read as damage.
  nlohmann::json stored = {{"failures", state.failures},
                           {"last_lock_s", state.lastLock.count()},
                           {"locked_until_ms", nullptr}};
  if (state.lockedUntilMs) stored["locked_until_ms"] = *state.lockedUntilMs;
  co_await store_->write(storeKey_, stored.dump());
}

OfflineSignInGuard::Monotonic OfflineSignInGuard::monotonicFor(
    const std::shared_ptr<Clock>& clock) {
  if (clock.get() == &systemClock()) {
    return [] {
      return std::chrono::duration_cast<Clock::Duration>(
          std::chrono::steady_clock::now().time_since_epoch());
    };
  }
  return [clock] {
    return std::chrono::duration_cast<Clock::Duration>(clock->now().time_since_epoch());
  };
}

void OfflineSignInGuard::followLock(std::int64_t lockedUntilMs, Clock::Duration left) const {
  running_ = RunningLock{lockedUntilMs, monotonic_() + left};
}

std::chrono::seconds OfflineSignInGuard::remainingOf(const State& state) const {
  if (!state.lockedUntilMs) return std::chrono::seconds(0);
  // The stored end identifies the lock: a different value means another lock, which needs its own
  // deadline.
  if (!running_ || running_->lockedUntilMs != *state.lockedUntilMs) {
    // A lock this process has not followed yet: the wall clock says how long, up to the longest
    // lock there is.
    const std::chrono::milliseconds byWallClock(*state.lockedUntilMs - unixMillis(clock_->now()));
    // An end 20 seconds ahead gives 20 seconds, one two hours ahead is cut to 900, and one already
    // past gives 0.
    followLock(*state.lockedUntilMs,
               std::clamp<Clock::Duration>(byWallClock, Clock::Duration::zero(),
                                           std::chrono::duration_cast<Clock::Duration>(
                                               kLongestLock)));
  }
  const Clock::Duration left = running_->deadline - monotonic_();
  if (left <= Clock::Duration::zero()) return std::chrono::seconds(0);
  // Rounding down would turn the last 200 ms into 0, and checkAllowed would let a PIN through
  // early.
  return std::chrono::ceil<std::chrono::seconds>(left);
}

Task<std::chrono::seconds> OfflineSignInGuard::remaining() {
  const State state = co_await load();
  co_return remainingOf(state);
}

Task<void> OfflineSignInGuard::checkAllowed() {
  const State state = co_await load();
  const auto left = remainingOf(state);
  if (left.count() > 0) throw OfflineSignInLockedError(left);
}

Task<void> OfflineSignInGuard::recordFailure() {
  State state = co_await load();
  ++state.failures;
  // Wrong PINs one to four only raise the count. Once there has been a lock, lastLock is not 0 and
  // a single wrong PIN goes on to the next lock.
  if (state.lastLock.count() == 0 && state.failures < kMaxFailures) {
    co_await save(state);
    co_return;
  }
  // Successive locks run 30, 60, 120, 240, 480 and then 900 seconds, as 960 exceeds the longest.
  state.lastLock = state.lastLock.count() == 0 ? kLockDuration
                                               : std::min(state.lastLock * 2, kLongestLock);
  state.failures = 0;
  state.lockedUntilMs =
      unixMillis(clock_->now()) +
      std::chrono::duration_cast<std::chrono::milliseconds>(state.lastLock).count();
  followLock(*state.lockedUntilMs, state.lastLock);
  co_await save(state);
}

Task<void> OfflineSignInGuard::recordSuccess() {
  const std::optional<std::string> stored = co_await store_->read(storeKey_);
  // With the entry gone, load() gives a fresh State without a lock, so a leftover running_ has no
  // effect.
  if (stored) co_await store_->remove(storeKey_);
}

}  // namespace morvane
