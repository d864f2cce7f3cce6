/*
 * Reads members of a JSON answer with type checks, so that a wrong answer becomes an
 * `AnswerFieldError` naming the key. `requiredText` relies on `optionalText` and adds only the
 * refusal of an absent or null member.
 */
#include "app/services/api/answer_fields.h"

namespace morvane {

namespace {

std::string typeName(const nlohmann::json& value) {
  return value.is_null() ? "nothing" : std::string(value.type_name());
}

}  // namespace

std::string requiredText(const nlohmann::json& answer, const std::string& key) {
  std::optional<std::string> text = optionalText(answer, key);
  if (!text) throw AnswerFieldError("The server's answer has no \"" + key + "\"");
  return std::move(*text);
}

std::optional<std::string> optionalText(const nlohmann::json& answer, const std::string& key) {
  if (!answer.is_object()) throw AnswerFieldError("The server's answer is not an object");
  const auto it = answer.find(key);
  // Null counts as absent and is tested before the type, so {"note": null} gives nothing and no
  // error.
  if (it == answer.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) {
    throw AnswerFieldError("The server's answer has \"" + key + "\" as " + typeName(*it) +
                           " where a text belongs");
  }
  return it->get<std::string>();
}

const nlohmann::json& requiredObject(const nlohmann::json& answer, const std::string& key) {
  if (!answer.is_object()) throw AnswerFieldError("The server's answer is not an object");
  const auto it = answer.find(key);
  if (it == answer.end() || !it->is_object()) {
    throw AnswerFieldError("The server's answer has no \"" + key + "\" object");
  }
  // The reference points into `answer`, which must outlive its use.
  return *it;
}

}  // namespace morvane
