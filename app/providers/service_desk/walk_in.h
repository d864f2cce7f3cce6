// A walk-in put into the server's queue: the request built from the desk's picks, its total, and
// the sending. The server's answer decides what staff are told: only an accepted walk-in is
// reported as created; a refusal shows the server's own text and no answer says so, and both leave
// the picks in place for another try. One walk-in keeps one idempotency key across its tries, so
// a resend after a lost reply does not queue the customer twice.
#ifndef MORVANE_APP_PROVIDERS_SERVICE_DESK_WALK_IN_H_
#define MORVANE_APP_PROVIDERS_SERVICE_DESK_WALK_IN_H_

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "app/core/provider.h"
#include "app/core/task.h"
#include "app/providers/service_desk/service_desk_data.h"

namespace morvane {

class VerticalApiService;

// The sum of the services' "price", an absent or non-numeric price counting 0.
double walkInTotal(const JsonMaps& services);

// {"services":[{"id","name"},…],"staff_id":…} with "entity_id" only when a customer is given;
// a missing value goes as null.
nlohmann::json walkInBody(const JsonMaps& services, const nlohmann::json& staff,
                          const std::optional<nlohmann::json>& customer);

// The key of the walk-in under way: the same request keeps its key until the server accepts it;
// a changed request is another walk-in and gets a new one.
class WalkInKeys {
 public:
  explicit WalkInKeys(std::function<std::string()> newKey);
  std::string keyFor(const nlohmann::json& body);
  void accepted();

 private:
  std::function<std::string()> newKey_;
  std::optional<std::pair<nlohmann::json, std::string>> pending_;
};

enum class WalkInResult { created, refused, unreachable };

struct WalkInOutcome {
  WalkInResult result = WalkInResult::unreachable;
  std::string message;
};

inline constexpr const char* kWalkInCreated = "Walk-in session created";
inline constexpr const char* kWalkInUnreachable =
    "Could not reach the server — the walk-in was not queued. Try again.";

// Sends the walk-in with its key and tells what came of it.
Task<WalkInOutcome> sendWalkIn(std::shared_ptr<VerticalApiService> api,
                               std::shared_ptr<WalkInKeys> keys, nlohmann::json body);

extern const Provider<WalkInKeys> walkInKeysProvider;

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_SERVICE_DESK_WALK_IN_H_
