/*
 * Reads typed values out of one JSON row, converting leniently and throwing when a value that is
 * there does not fit. Each read goes through find, which folds a missing key, a null and a row
 * that is not an object into one null pointer; the read then gives its default or an empty result,
 * and string() alone fails. A value with no accepted form ends in fail, which looks it up again
 * for the exception. The row is never changed, so reads can come in any order.
 */
#include "app/database/master_record.h"

#include <algorithm>
#include <cctype>

#include "app/database/relational/value_text.h"

namespace morvane {

namespace {

std::string kindName(const nlohmann::ordered_json& value) {
  switch (value.type()) {
    case nlohmann::ordered_json::value_t::null:
      return "Null";
    case nlohmann::ordered_json::value_t::boolean:
      return "bool";
    case nlohmann::ordered_json::value_t::number_integer:
    case nlohmann::ordered_json::value_t::number_unsigned:
      return "int";
    case nlohmann::ordered_json::value_t::number_float:
      return "double";
    case nlohmann::ordered_json::value_t::string:
      return "String";
    case nlohmann::ordered_json::value_t::array:
      return "List";
    case nlohmann::ordered_json::value_t::object:
      return "Map";
    default:
      return "Object";
  }
}

// The library's is_number_integer is also true for unsigned values, so the first test has to
// exclude them. 9223372036854775808, one above INT64_MAX, gives nothing instead of wrapping to a
// negative number.
std::optional<std::int64_t> integerOf(const nlohmann::ordered_json& value) {
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  if (value.is_number_unsigned()) {
    const auto unsignedValue = value.get<std::uint64_t>();
    if (unsignedValue > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(unsignedValue);
  }
  return std::nullopt;
}

}  // namespace

// The base class is initialised before the members, so the text is built while the parameters
// still hold their values; the moves come after.
MasterRecordFormatException::MasterRecordFormatException(std::string table, std::string key,
                                                         std::string message,
                                                         nlohmann::ordered_json value)
    : std::runtime_error("MasterRecordFormatException: " + table + "." + key + " " + message +
                         " (got " + kindName(value) + ": " + MasterRecord::textOf(value) + ")"),
      table_(std::move(table)),
      key_(std::move(key)),
      message_(std::move(message)),
      value_(std::move(value)) {}

std::string MasterRecord::textOf(const nlohmann::ordered_json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return "null";
  if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
  if (value.is_number_float()) return realText(value.get<double>());
  // Must come before the signed test, which unsigned values also pass: 18446744073709551615 would
  // otherwise print as -1.
  if (value.is_number_unsigned()) return std::to_string(value.get<std::uint64_t>());
  if (value.is_number_integer()) return std::to_string(value.get<std::int64_t>());
  return value.dump();
}

// The pointer leads into row_, so it must not outlive this record.
const nlohmann::ordered_json* MasterRecord::find(std::string_view key) const {
  if (!row_.is_object()) return nullptr;
  auto it = row_.find(std::string(key));
  if (it == row_.end() || it->is_null()) return nullptr;
  return &*it;
}

// An absent key is reported with a default JSON value, which is null, so the text ends in "(got
// Null: null)".
void MasterRecord::fail(std::string_view key, std::string message) const {
  const nlohmann::ordered_json* value = find(key);
  throw MasterRecordFormatException(table_, std::string(key), std::move(message),
                                    value ? *value : nlohmann::ordered_json());
}

std::string MasterRecord::string(std::string_view key) const {
  const auto* value = find(key);
  if (value == nullptr) fail(key, "is required but was absent or null");
  return textOf(*value);
}

// An empty text counts as present and comes back as an empty string, not as nothing.
std::optional<std::string> MasterRecord::stringOrNull(std::string_view key) const {
  const auto* value = find(key);
  if (value == nullptr) return std::nullopt;
  return textOf(*value);
}

std::int64_t MasterRecord::integer(std::string_view key, std::int64_t orValue) const {
  const auto* value = find(key);
  if (value == nullptr) return orValue;
  if (auto whole = integerOf(*value)) return *whole;
  if (value->is_number_float()) {
    if (auto truncated = truncateToInteger(value->get<double>())) return *truncated;
  } else if (value->is_string()) {
    const auto& text = value->get_ref<const std::string&>();
    // Whole numbers are tried before reals to keep every digit: through a double,
    // "9007199254740993" would become 9007199254740992.
    if (auto whole = parseInteger(text, /*allowHex=*/true)) return *whole;
    if (auto real = parseReal(text)) {
      if (auto truncated = truncateToInteger(*real)) return *truncated;
    }
  }
  fail(key, "is not an integer");
}

// The default covers only an absent or null value; one that is not a number still throws.
double MasterRecord::number(std::string_view key, double orValue) const {
  return numberOrNull(key).value_or(orValue);
}

std::optional<double> MasterRecord::numberOrNull(std::string_view key) const {
  const auto* value = find(key);
  if (value == nullptr) return std::nullopt;
  if (value->is_number()) return value->get<double>();
  if (value->is_string()) {
    if (auto real = parseReal(value->get_ref<const std::string&>())) return *real;
  }
  fail(key, "is not a number");
}

bool MasterRecord::boolean(std::string_view key, bool fallback) const {
  const auto* value = find(key);
  if (value == nullptr) return fallback;
  if (value->is_boolean()) return value->get<bool>();
  if (value->is_number()) return value->get<double>() != 0;
  if (value->is_string()) {
    std::string word = value->get<std::string>();
    // The cast to unsigned char matters because tolower is undefined for negative values, which
    // bytes of non-ASCII text can be. Nothing is trimmed, so " true" fails.
    std::transform(word.begin(), word.end(), word.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (word == "true" || word == "t" || word == "1" || word == "yes") return true;
    if (word == "false" || word == "f" || word == "0" || word == "no" || word.empty()) {
      return false;
    }
  }
  fail(key, "is not a boolean");
}

std::optional<DateTime> MasterRecord::dateTimeOrNull(std::string_view key) const {
  const auto* value = find(key);
  if (value == nullptr) return std::nullopt;
  if (!value->is_string()) fail(key, "is not a timestamp");
  if (auto parsed = DateTime::parseIso8601(value->get_ref<const std::string&>())) {
    // Years past 9999 overflow the calendar conversion and would be stored as some date BC.
    const int year = parsed->fields().year;
    if (year < 1 || year > 9999) fail(key, "is outside the years 1 to 9999");
    return parsed;
  }
  // A year of five or more digits, or one before year 0, is a timestamp of another range, not
  // malformed text.
  const auto& text = value->get_ref<const std::string&>();
  // The index of the first character after the optional sign and the digits: 5 for "12024-01-05"
  // and for "-0044-03-15". With digits alone it is npos, which also passes "> 4", so npos is ruled
  // out before text[digits] is read.
  const std::size_t digits = text.find_first_not_of("0123456789", text[0] == '-' ? 1 : 0);
  if (text.size() > 4 && (text[0] == '-' || digits > 4) && digits != std::string::npos &&
      text[digits] == '-') {
    fail(key, "is outside the years 1 to 9999");
  }
  fail(key, "is not an ISO-8601 timestamp");
}

std::string MasterRecord::json(std::string_view key) const {
  const auto* value = find(key);
  if (value == nullptr) return "{}";
  // A text is taken as JSON already serialised and is not parsed here; dumping it would quote it a
  // second time.
  if (value->is_string()) {
    const auto& text = value->get_ref<const std::string&>();
    return text.empty() ? "{}" : text;
  }
  if (value->is_object() || value->is_array()) return value->dump();
  fail(key, "is not a JSON object, list or string");
}

// True promises only a value that is not null; a typed read of it can still throw.
bool MasterRecord::has(std::string_view key) const { return find(key) != nullptr; }

}  // namespace morvane
