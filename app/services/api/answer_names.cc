#include "app/services/api/answer_names.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <utility>

#include "app/services/api/api_response.h"
#include "app/utils/input_bounds.h"

namespace morvane {
namespace {

// A member's value as an id, read as every id from outside is (boundedIdOf).
std::optional<std::string> idText(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  return boundedIdOf(*it);
}

}  // namespace

ActionConfirmation recordWithStatus(std::string id, std::optional<std::string> status) {
  ActionConfirmation expected;
  expected.namedBy.emplace_back("id", std::move(id));
  expected.status = std::move(status);
  return expected;
}

bool answerConfirms(const ApiResponse& response, const ActionConfirmation& expected) {
  if (!response.hasObjectBody()) return false;
  const nlohmann::json* record = &response.data;
  if (expected.envelope) {
    const auto wrapped = record->find(*expected.envelope);
    if (wrapped != record->end() && wrapped->is_object()) record = &*wrapped;
  }
  const bool named = std::any_of(
      expected.namedBy.begin(), expected.namedBy.end(), [record](const auto& member) {
        const std::optional<std::string> value = idText(*record, member.first.c_str());
        return value && (member.second.empty() || *value == member.second);
      });
  if (!named) return false;
  if (!expected.status) return true;
  return std::any_of(expected.statusKeys.begin(), expected.statusKeys.end(),
                     [&](const std::string& key) {
                       const auto it = record->find(key);
                       return it != record->end() && it->is_string() && *it == *expected.status;
                     });
}

bool answerNames(const ApiResponse& response, const AnswerNames& names) {
  if (!response.hasObjectBody()) return false;
  const nlohmann::json& body = response.data;
  if (names.status) {
    const auto status = body.find("status");
    if (status == body.end() || !status->is_string() || *status != *names.status) return false;
  }
  const std::optional<std::string> id = idText(body, "id");
  // Work kept under the sent id is named by it whatever "client_uuid" the record keeps: that is
  // the id it was first created under, on this terminal or another.
  if (names.idIsOurs && id == names.sentId) return true;
  if (body.contains("client_uuid")) return idText(body, "client_uuid") == names.sentId;
  return id && !names.idIsOurs;
}

}  // namespace morvane
