#include "app/services/api/answer_names.h"

#include <nlohmann/json.hpp>

#include "app/services/api/api_response.h"

namespace morvane {
namespace {

// A member's value as an id: a non-empty text, or an integer written out; nothing otherwise.
std::optional<std::string> idText(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  if (it->is_string() && !it->get_ref<const std::string&>().empty()) return it->get<std::string>();
  if (it->is_number_integer() || it->is_number_unsigned()) return it->dump();
  return std::nullopt;
}

}  // namespace

bool answerNames(const ApiResponse& response, const AnswerNames& names) {
  if (!response.hasObjectBody()) return false;
  const nlohmann::json& body = response.data;
  if (names.status) {
    const auto status = body.find("status");
    if (status == body.end() || !status->is_string() || *status != *names.status) return false;
  }
  if (body.contains("client_uuid")) return idText(body, "client_uuid") == names.sentId;
  const std::optional<std::string> id = idText(body, "id");
  if (!id) return false;
  return !names.idIsOurs || *id == names.sentId;
}

}  // namespace morvane
