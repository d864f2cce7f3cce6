#include "app/providers/service_desk/walk_in.h"

#include <exception>
#include <utility>

#include "app/core/error_text.h"
#include "app/providers/hospitality/vertical_api_provider.h"
#include "app/services/api/api_response.h"
#include "app/services/hospitality/vertical_api_service.h"
#include "app/utils/uuid.h"

namespace morvane {

using nlohmann::json;

namespace {

json valueOrNull(const json& map, const char* key) {
  if (!map.is_object()) return json();
  const auto it = map.find(key);
  return it == map.end() ? json() : *it;
}

}  // namespace

double walkInTotal(const JsonMaps& services) {
  double total = 0;
  for (const json& service : services) total += mapNumber(service, "price").value_or(0);
  return total;
}

json walkInBody(const JsonMaps& services, const json& staff, const std::optional<json>& customer) {
  json list = json::array();
  for (const json& service : services) {
    list.push_back({{"id", valueOrNull(service, "id")}, {"name", valueOrNull(service, "name")}});
  }
  json body = {{"services", std::move(list)}, {"staff_id", valueOrNull(staff, "id")}};
  if (customer) body["entity_id"] = valueOrNull(*customer, "id");
  return body;
}

WalkInKeys::WalkInKeys(std::function<std::string()> newKey) : newKey_(std::move(newKey)) {}

std::string WalkInKeys::keyFor(const json& body) {
  if (!pending_ || pending_->first != body) pending_.emplace(body, newKey_());
  return pending_->second;
}

void WalkInKeys::accepted() { pending_.reset(); }

Task<WalkInOutcome> sendWalkIn(std::shared_ptr<VerticalApiService> api,
                               std::shared_ptr<WalkInKeys> keys, json body) {
  const std::string key = keys->keyFor(body);
  ApiResponse answer;
  std::exception_ptr failure;
  try {
    auto sent = api->createWalkIn(std::move(body), key);
    answer = co_await std::move(sent);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    co_return WalkInOutcome{WalkInResult::unreachable,
                            "Failed to create session: " + errorText(failure)};
  }
  if (answer.isSuccess()) {
    keys->accepted();
    co_return WalkInOutcome{WalkInResult::created, kWalkInCreated};
  }
  if (answer.statusCode) {
    co_return WalkInOutcome{
        WalkInResult::refused,
        answer.errorMessage().value_or("Walk-in refused by the server (" +
                                       std::to_string(*answer.statusCode) + ")")};
  }
  co_return WalkInOutcome{WalkInResult::unreachable, kWalkInUnreachable};
}

const Provider<WalkInKeys> walkInKeysProvider("walkInKeysProvider", [](Ref&) {
  return std::make_shared<WalkInKeys>(&newUuidV4);
});

}  // namespace morvane
