// Reading one field of a JSON object that came from the server or was stored: each reader says
// what it does with a field that is absent, null or of another type, so a caller picks the one its
// data needs instead of writing the lookup again. A value that is not an object has no fields.
#ifndef MORVANE_APP_UTILS_JSON_FIELDS_H_
#define MORVANE_APP_UTILS_JSON_FIELDS_H_

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/utils/text.h"

namespace morvane {

// The field when it is present and not null; null otherwise.
template <typename Json>
const Json* jsonMember(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

// The field's text; nothing when it is absent or not a text.
template <typename Json>
std::optional<std::string> jsonText(const Json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->template get<std::string>();
}

// The field as text whatever its type, for fields a sender writes as texts or numbers (ids,
// codes): a text as it is, anything else in its JSON form ("12", "true"); nothing when it is absent
// or null.
template <typename Json>
std::optional<std::string> jsonTextForm(const Json& object, std::string_view key) {
  const Json* value = jsonMember(object, key);
  if (value == nullptr) return std::nullopt;
  return value->is_string() ? value->template get<std::string>() : value->dump();
}

// The field's number; nothing when it is absent or not a number (a text "12" is not).
template <typename Json>
std::optional<double> jsonNumber(const Json& object, std::string_view key) {
  const Json* value = jsonMember(object, key);
  if (value == nullptr || !value->is_number()) return std::nullopt;
  return value->template get<double>();
}

// The value as a whole number a signed 64-bit integer holds; nothing for any other value (a
// fraction, a text "12", or an unsigned number past that range, which would otherwise wrap).
template <typename Json>
std::optional<std::int64_t> jsonIntegerValue(const Json& value) {
  if (value.is_number_unsigned()) {
    const auto number = value.template get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return std::nullopt;
    }
    return static_cast<std::int64_t>(number);
  }
  if (value.is_number_integer()) return value.template get<std::int64_t>();
  return std::nullopt;
}

// The field's whole number, as jsonIntegerValue reads it; nothing when it is absent or null. Any
// other value is a fault of the sender: std::runtime_error with `what` followed by
// "\"<key>\" is not an integer".
template <typename Json>
std::optional<std::int64_t> jsonIntegerOrThrow(const Json& object, std::string_view key,
                                               std::string_view what = {}) {
  const Json* value = jsonMember(object, key);
  if (value == nullptr) return std::nullopt;
  const std::optional<std::int64_t> number = jsonIntegerValue(*value);
  if (!number) {
    throw std::runtime_error(std::string(what) + "\"" + std::string(key) + "\" is not an integer");
  }
  return number;
}

// The field's text when it holds more than white space; nothing otherwise.
template <typename Json>
std::optional<std::string> jsonNonBlankText(const Json& object, std::string_view key) {
  auto text = jsonText(object, key);
  if (!text || trimmed(*text).empty()) return std::nullopt;
  return text;
}

// The field's text; nothing when it is absent or null. Any other type is a fault of the sender:
// std::runtime_error with `what` followed by "\"<key>\" is not a text".
template <typename Json>
std::optional<std::string> jsonTextOrThrow(const Json& object, std::string_view key,
                                           std::string_view what = {}) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) {
    throw std::runtime_error(std::string(what) + "\"" + std::string(key) + "\" is not a text");
  }
  return it->template get<std::string>();
}

// Whether the field is the boolean true (a text "true" or a 1 is not).
template <typename Json>
bool jsonFlag(const Json& object, std::string_view key) {
  if (!object.is_object()) return false;
  const auto it = object.find(key);
  return it != object.end() && it->is_boolean() && it->template get<bool>();
}

}  // namespace morvane

#endif  // MORVANE_APP_UTILS_JSON_FIELDS_H_
