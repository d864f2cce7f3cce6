/*
 * Decides whether a PIN belongs to an active manager, admin or owner among the users cached on the
 * terminal. check first asks the guard for a running lock, then has matchesManager compare the PIN
 * with the cached digests, and reports the result back to the guard. The outcome and any lock time
 * travel in a ManagerPinCheck, which operatorText puts into words.
 */
#include "app/services/auth/manager_authorizer.h"

#include <fmt/format.h>

#include <exception>
#include <utility>
#include <vector>

#include "app/core/error_text.h"
#include "app/core/event_loop.h"
#include "app/core/log.h"
#include "app/core/pin_hash.h"
#include "app/database/app_database.h"
#include "app/services/auth/offline_sign_in_guard.h"
#include "database/tables/users_table.h"

namespace morvane {

// An absent role equals none of the texts and gives false. The query in matchesManager spells out
// the same three roles, so the two must change together.
bool isManagerRole(const std::optional<std::string>& role) {
  return role == "manager" || role == "admin" || role == "owner";
}

std::string ManagerPinCheck::operatorText() const {
  switch (outcome) {
    case ManagerPinOutcome::accepted:
      return "";
    case ManagerPinOutcome::refused:
      if (lockedFor.count() > 0) {
        return fmt::format("Invalid PIN. Too many wrong PINs: try again in {} seconds.",
                           lockedFor.count());
      }
      return "Invalid PIN";
    case ManagerPinOutcome::locked:
      break;
  }
  // Only a lock gets here. A count of 1 gives "Try again in 1 second.", 30 gives "30 seconds."
  return fmt::format("Too many wrong PINs. Try again in {} second{}.", lockedFor.count(),
                     lockedFor.count() == 1 ? "" : "s");
}

ManagerAuthorizer::ManagerAuthorizer(std::shared_ptr<AppDatabase> db,
                                     std::shared_ptr<OfflineSignInGuard> guard)
    : db_(std::move(db)), guard_(std::move(guard)) {}

Task<std::optional<std::string>> ManagerAuthorizer::matchesManager(std::string pin) {
  const UsersTableTable* table = &db_->usersTable();
  auto reading = db_->run([table](Connection& c) {
    return c.selectRows(*table,
                        "\"is_active\" = 1 AND \"pin\" IS NOT NULL AND "
                        "\"role\" IN ('manager', 'admin', 'owner')",
                        {}, "rowid");
  });
  std::vector<LocalUser> managers = co_await std::move(reading);
  // The comparison is slow on purpose; it runs off the main loop and the database worker.
  auto compare = background([managers = std::move(managers), digest = PinHash::digest(pin)] {
    for (const LocalUser& user : managers) {
      if (user.pin && PinHash::matches(digest, *user.pin)) return std::optional<std::string>(user.id);
    }
    return std::optional<std::string>();
  });
  co_return co_await compare;
}

Task<ManagerPinCheck> ManagerAuthorizer::check(std::string pin) {
  ManagerPinCheck result;
  result.lockedFor = co_await guard_->remaining();
  // During a lock the PIN is not compared and the attempt is not recorded.
  if (result.lockedFor.count() > 0) {
    result.outcome = ManagerPinOutcome::locked;
    co_return result;
  }
  std::optional<std::string> matched;
  try {
    matched = co_await matchesManager(std::move(pin));
  } catch (...) {
    // An error leaves matched empty, so a PIN that could not be checked takes the same way as a
    // refused one.
    logf("AUTH", "Manager PIN could not be checked: {}", errorText(std::current_exception()));
  }
  if (matched) {
    // A refusal leaves this id alone, so it is the current approver's only after an accepted
    // check.
    lastApprover_ = matched;
    co_await guard_->recordSuccess();
    result.outcome = ManagerPinOutcome::accepted;
    co_return result;
  }
  co_await guard_->recordFailure();
  result.outcome = ManagerPinOutcome::refused;
  // Asked again because the failure just recorded may have started a lock; operatorText then adds
  // the wait to "Invalid PIN".
  result.lockedFor = co_await guard_->remaining();
  co_return result;
}

}  // namespace morvane
