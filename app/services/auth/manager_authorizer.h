// A manager's approval on this terminal: the four-digit PIN of an active user whose role may
// approve (a void, a reconciliation), checked against the users cached on the terminal the way
// offline sign-in checks a PIN. Wrong PINs are counted by a lock of their own, so guessing a
// manager's PIN from a cashier's session is slowed down as guessing at sign-in is.
#ifndef MORVANE_APP_SERVICES_AUTH_MANAGER_AUTHORIZER_H_
#define MORVANE_APP_SERVICES_AUTH_MANAGER_AUTHORIZER_H_

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "app/core/task.h"

namespace morvane {

class AppDatabase;
class OfflineSignInGuard;

// "manager", "admin" or "owner", exactly; any other text or none is not.
bool isManagerRole(const std::optional<std::string>& role);

enum class ManagerPinOutcome { accepted, refused, locked };

struct ManagerPinCheck {
  ManagerPinOutcome outcome = ManagerPinOutcome::refused;
  // While locked (also right after the wrong PIN that set the lock): how long the lock still runs.
  std::chrono::seconds lockedFor{0};

  bool accepted() const { return outcome == ManagerPinOutcome::accepted; }
  // "Invalid PIN", or the lock and how long it lasts; empty for an accepted PIN.
  std::string operatorText() const;
};

class ManagerAuthorizer {
 public:
  // The key-store entry of its lock, apart from offline sign-in's.
  static constexpr const char* kGuardKey = "manager_pin_lock";

  ManagerAuthorizer(std::shared_ptr<AppDatabase> db, std::shared_ptr<OfflineSignInGuard> guard);

  // While locked the PIN is not looked at. A PIN that matches no active manager, admin or owner
  // counts as a wrong one; so does a PIN that cannot be checked because the users cannot be read.
  Task<ManagerPinCheck> check(std::string pin);
  // The user id of the manager whose PIN was accepted last, for the record of what the approval
  // let through (read by the caller right after its dialog accepted); none before any.
  const std::optional<std::string>& lastApprover() const { return lastApprover_; }

 private:
  // The id of the active manager, admin or owner whose PIN this is, or none.
  Task<std::optional<std::string>> matchesManager(std::string pin);

  std::shared_ptr<AppDatabase> db_;
  std::shared_ptr<OfflineSignInGuard> guard_;
  std::optional<std::string> lastApprover_;
};

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_AUTH_MANAGER_AUTHORIZER_H_
