/*
 * Signs an operator in by PIN and builds the SignInRecord from the server's answer or from the
 * users cached in the local database. loginWithPin runs onlineLogin and turns to offlineLogin when
 * that throws, except for ForeignBusinessError, which goes on to the caller. An online success
 * leaves behind what a later offline one needs: a user row with a PIN digest and the business
 * keys, which offlineLogin checks against the device registration. The guard hears of accepted
 * PINs from both ways, but of refused ones only from the offline one.
 */
#include "app/services/auth/auth_service.h"

#include <utility>
#include <vector>

#include "app/core/event_loop.h"
#include "app/core/log.h"
#include "app/core/pin_hash.h"
#include "app/database/app_database.h"
#include "app/database/daos/sync_dao.h"
#include "app/services/api/answer_fields.h"
#include "app/services/api/api_client.h"
#include "app/services/auth/offline_sign_in_guard.h"
#include "app/utils/json_fields.h"
#include "database/tables/users_table.h"

namespace morvane {

namespace {

// The server could not be asked, or failed while being asked: offline sign-in decides.
class NoUsableAnswer : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

JsonBody pinLoginRequest(const std::string& pin, const std::string& businessSlug) {
  return JsonBody{{"pin", pin}, {"business_slug", businessSlug}};
}

// The nested "business" object is asked first, then the flat "business_name", and the slug itself
// stands in when neither gives a name.
std::string businessNameOf(const nlohmann::json& answer, const std::string& businessSlug) {
  if (auto it = answer.find("business"); it != answer.end()) {
    if (auto name = jsonText(*it, "name")) return *name;
  }
  return jsonText(answer, "business_name").value_or(businessSlug);
}

// The business slug the answer names, if it names one.
std::optional<std::string> answerSlugOf(const nlohmann::json& answer) {
  if (auto it = answer.find("business"); it != answer.end()) {
    if (auto slug = jsonText(*it, "slug")) return slug;
  }
  return jsonText(answer, "business_slug");
}

std::string verticalOf(const nlohmann::json& answer) {
  if (auto it = answer.find("business"); it != answer.end()) {
    if (auto vertical = jsonText(*it, "vertical")) return *vertical;
  }
  return jsonText(answer, "vertical").value_or("fnb");
}

}  // namespace

nlohmann::ordered_json cachedUserRecord(const std::string& businessId, const std::string& pinDigest,
                                        const nlohmann::json& user) {
  nlohmann::ordered_json record;
  // A user without an id throws here, while the fields in the loop below are left out when absent.
  record["id"] = user.at("id");
  record["business_id"] = businessId;
  for (const char* key : {"name", "email", "role", "permissions"}) {
    if (auto it = user.find(key); it != user.end()) record[key] = *it;
  }
  // offlineLogin reads only active rows that have a PIN, so this digest and the flag below are
  // what make the cached user usable offline.
  record["pin"] = pinDigest;
  record["is_active"] = true;
  return record;
}

AuthService::AuthService(std::shared_ptr<AppDatabase> database, std::shared_ptr<SecureStore> store,
                         std::shared_ptr<OfflineSignInGuard> guard, std::shared_ptr<ApiClient> api)
    : database_(std::move(database)),
      store_(std::move(store)),
      guard_(std::move(guard)),
      api_(std::move(api)) {}

std::string AuthService::hashPin(const std::string& pin) { return PinHash::digest(pin); }

Task<std::optional<SignInRecord>> AuthService::loginWithPin(std::string pin,
                                                            std::string businessSlug) {
  std::optional<SignInRecord> online;
  bool fallBack = false;
  try {
    online = co_await onlineLogin(pin, businessSlug);
  } catch (const ForeignBusinessError&) {
    // This handler must stay ahead of the general one: the error is a std::exception too, and
    // caught there it would lead on to the cached users instead of reaching the caller.
    throw;
  } catch (const std::exception& e) {
    logf("AUTH", "Online sign-in unavailable ({}); trying the cached users", e.what());
    // Only a flag is set here, because a coroutine may not co_await inside a catch handler.
    fallBack = true;
  }
  if (!fallBack) {
    // An empty record without an exception means the server refused the PIN. It is returned as it
    // is: the cached users are not tried and no failure is recorded with the guard.
    if (online) co_await guard_->recordSuccess();
    co_return online;
  }
  co_return co_await offlineLogin(std::move(pin), std::move(businessSlug));
}

Task<std::optional<SignInRecord>> AuthService::onlineLogin(std::string pin,
                                                           std::string businessSlug) {
  std::shared_ptr<ApiClient> api = api_ ? api_ : std::make_shared<ApiClient>();
  Task<ApiResponse> request =
      api->postResult("/auth/pin_login", pinLoginRequest(pin, businessSlug));
  const ApiResponse response = co_await std::move(request);
  // Throwing, not returning nothing, is what makes loginWithPin go offline; an empty result would
  // be taken as a refused PIN.
  if (!response.statusCode) {
    throw NoUsableAnswer(response.message.value_or("no answer from the server"));
  }
  // A failing server says nothing about the PIN.
  if (*response.statusCode >= 500) {
    throw NoUsableAnswer("the server failed with status " + std::to_string(*response.statusCode));
  }
  // A failure below 500, such as 401, counts as a refused PIN, and so does a success with a null
  // body; a 503 has already thrown above.
  if (!response.isSuccess() || response.data.is_null()) co_return std::nullopt;
  const nlohmann::json& answer = response.data;

  const nlohmann::json& user = requiredObject(answer, "user");
  SignInRecord record;
  record.businessId = requiredText(user, "business_id");
  // Checked before anything is stored: a stranger's server must not place its users or tokens.
  const auto registration = co_await database_->syncDao().getDeviceRegistration();
  // The business id must equal the registered one, while the slug is compared only when the answer
  // names one. Without a registration row there is nothing to compare with and the check is
  // skipped.
  if (registration) {
    const std::optional<std::string> slug = answerSlugOf(answer);
    if (record.businessId != registration->businessId ||
        (slug && *slug != registration->businessSlug)) {
      logf("AUTH", "Sign-in answer names business {} not this terminal's {}; refused",
           record.businessId, registration->businessId);
      throw ForeignBusinessError();
    }
  }
  co_await api->saveTokens(optionalText(answer, "token"), optionalText(answer, "refresh_token"),
                           store_);

  record.userId = requiredText(user, "id");
  record.userName = requiredText(user, "name");
  record.userRole = optionalText(user, "role").value_or("");
  record.businessSlug = businessSlug;
  record.businessName = businessNameOf(answer, businessSlug);
  record.vertical = verticalOf(answer);

  // Only a user this terminal does not know yet is cached from the answer. A known row keeps
  // its role and PIN hash until a pull changes them: an answer is only as trustworthy as the
  // server that gave it, and the cached hash approves voids offline.
  const UsersTableTable* users = &database_->usersTable();
  // The lambda holds its own copy of the id, so it does not depend on the record while the query
  // runs.
  auto looking = database_->run([users, id = record.userId](Connection& c) {
    return c.selectFirstRow(*users, "\"id\" = ?", {id}).has_value();
  });
  const bool known = co_await std::move(looking);
  if (!known) {
    Task<void> cache = database_->syncDao().upsertMasterRecord(
        "users", cachedUserRecord(record.businessId, hashPin(pin), user));
    co_await std::move(cache);
  }

  // These keys are what offlineLogin reads: the slug and id decide whether cached users may be
  // tried at all, the name and vertical fill its record.
  co_await store_->write("business_slug", businessSlug);
  co_await store_->write("business_id", record.businessId);
  co_await store_->write("business_name", record.businessName);
  co_await store_->write("vertical", record.vertical);
  co_return record;
}

Task<std::optional<SignInRecord>> AuthService::offlineLogin(std::string pin,
                                                            std::string businessSlug) {
  // Asked first, so that during a lock the call throws before a PIN is compared or another failure
  // is recorded.
  co_await guard_->checkAllowed();
  const std::optional<std::string> storedSlug = co_await store_->read("business_slug");
  const auto registration = co_await database_->syncDao().getDeviceRegistration();
  const std::optional<std::string> storedId = co_await store_->read("business_id");
  std::optional<std::string> businessId;
  // The stored slug must be the one asked for, and the stored id must be the registration's. A
  // missing key compares unequal to a text, so it fails the test too. In each such case no user is
  // read and the attempt ends below as a recorded failure, just like a wrong PIN.
  if (storedSlug == businessSlug && registration && storedId == registration->businessId) {
    businessId = registration->businessId;
  }
  std::optional<LocalUser> match;
  if (businessId) {
    const UsersTableTable* table = &database_->usersTable();
    // Built outside the co_await: GCC 12 destroys a capturing lambda inside one twice.
    auto reading = database_->run([table, id = *businessId](Connection& c) {
      return c.selectRows(*table,
                          "\"is_active\" = 1 AND \"pin\" IS NOT NULL AND \"business_id\" = ?",
                          {id}, "rowid");
    });
    std::vector<LocalUser> users = co_await std::move(reading);
    // The comparison is slow on purpose; it runs off the main loop and the database worker.
    auto compare = background([users = std::move(users), digest = hashPin(pin)] {
      // The first match wins, so if two users have the same PIN, the one that comes earlier in the
      // list is signed in.
      for (const LocalUser& user : users) {
        if (user.pin && PinHash::matches(digest, *user.pin)) return std::optional<LocalUser>(user);
      }
      return std::optional<LocalUser>();
    });
    match = co_await compare;
  }
  if (!match) {
    co_await guard_->recordFailure();
    co_return std::nullopt;
  }
  co_await guard_->recordSuccess();
  SignInRecord record;
  record.userId = match->id;
  record.userName = match->name;
  record.userRole = match->role;
  // A match can only come from the block that needs businessId, so it is set here.
  record.businessId = *businessId;
  record.businessSlug = businessSlug;
  // The cached user row does not hold these two, so they come from the keys that activation or an
  // online sign-in wrote, with a default when a key is absent.
  record.businessName = (co_await store_->read("business_name")).value_or("Business");
  record.vertical = (co_await store_->read("vertical")).value_or("fnb");
  record.isOffline = true;
  co_return record;
}

}  // namespace morvane
