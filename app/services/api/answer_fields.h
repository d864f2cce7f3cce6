// Reading the members of a server answer that a caller relies on. A required member that is
// missing, or a member of another type, is a fault of the answer: AnswerFieldError names it.
#ifndef MORVANE_APP_SERVICES_API_ANSWER_FIELDS_H_
#define MORVANE_APP_SERVICES_API_ANSWER_FIELDS_H_

#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>

namespace morvane {

class AnswerFieldError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The text under `key`; throws AnswerFieldError when `answer` is not an object or the member is
// absent, null or not a text.
std::string requiredText(const nlohmann::json& answer, const std::string& key);
// The text under `key`, nothing when absent or null; throws AnswerFieldError for another type.
std::optional<std::string> optionalText(const nlohmann::json& answer, const std::string& key);
// The object under `key`; throws AnswerFieldError when absent or not an object.
const nlohmann::json& requiredObject(const nlohmann::json& answer, const std::string& key);

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_API_ANSWER_FIELDS_H_
