// PIN sign-in: against the server first, and against the users cached on the terminal when the
// server cannot be reached or fails. Built anew for each attempt; the offline lock it consults
// lives in the container.
#ifndef MORVANE_APP_SERVICES_AUTH_AUTH_SERVICE_H_
#define MORVANE_APP_SERVICES_AUTH_AUTH_SERVICE_H_

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/core/secure_store.h"
#include "app/core/task.h"

namespace morvane {

class ApiClient;
class AppDatabase;
class OfflineSignInGuard;

// An online sign-in answered for a business other than the one this terminal is enrolled with:
// the address may point at a stranger's server. Nothing of the answer is kept.
class ForeignBusinessError : public std::runtime_error {
 public:
  ForeignBusinessError() : std::runtime_error("This server does not know this terminal's business.") {}
};

// The result of a sign-in.
struct SignInRecord {
  std::string userId;
  std::string userName;
  std::string userRole;
  std::string businessId;
  std::string businessSlug;
  std::string businessName;
  std::string vertical;
  bool isOffline = false;
};

// The users row cached after an online sign-in: "id", "business_id", "name", "email", "role",
// "permissions" (each copied from `user` only when there), "pin" (the digest) and "is_active".
nlohmann::ordered_json cachedUserRecord(const std::string& businessId, const std::string& pinDigest,
                                        const nlohmann::json& user);

class AuthService {
 public:
  // Without `api` a client over the current base URL is built per attempt.
  AuthService(std::shared_ptr<AppDatabase> database, std::shared_ptr<SecureStore> store,
              std::shared_ptr<OfflineSignInGuard> guard, std::shared_ptr<ApiClient> api = nullptr);

  // The record, or nothing when the PIN was refused (by the server, or offline by every cached
  // user). Offline sign-in runs when the server gave no answer, answered with a status of 500 or
  // above, or sent an unusable answer. Throws OfflineSignInLockedError when offline sign-in
  // would run while it is locked, and ForeignBusinessError when the server signs the PIN in to
  // another business than the terminal's registration. Offline sign-in matches only users of the
  // registration's business.
  Task<std::optional<SignInRecord>> loginWithPin(std::string pin, std::string businessSlug);

 private:
  Task<std::optional<SignInRecord>> onlineLogin(std::string pin, std::string businessSlug);
  Task<std::optional<SignInRecord>> offlineLogin(std::string pin, std::string businessSlug);
  static std::string hashPin(const std::string& pin);

  std::shared_ptr<AppDatabase> database_;
  std::shared_ptr<SecureStore> store_;
  std::shared_ptr<OfflineSignInGuard> guard_;
  std::shared_ptr<ApiClient> api_;
};

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_AUTH_AUTH_SERVICE_H_
