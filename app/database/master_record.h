// Lenient typed reads of one pulled server row. Each read accepts a fixed set of forms and throws
// MasterRecordFormatException, naming the table, the key and the offending value, for anything
// else. A key that is absent and a key holding null are the same to every read.
#ifndef MORVANE_APP_DATABASE_MASTER_RECORD_H_
#define MORVANE_APP_DATABASE_MASTER_RECORD_H_

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/core/date_time.h"

namespace morvane {

class MasterRecordFormatException : public std::runtime_error {
 public:
  // The text is "MasterRecordFormatException: <table>.<key> <message> (got <kind>: <value>)".
  MasterRecordFormatException(std::string table, std::string key, std::string message,
                              nlohmann::ordered_json value);
  const std::string& table() const { return table_; }
  const std::string& key() const { return key_; }
  const std::string& message() const { return message_; }
  // The offending value as it was in the row (null when absent).
  const nlohmann::ordered_json& value() const { return value_; }

 private:
  std::string table_;
  std::string key_;
  std::string message_;
  nlohmann::ordered_json value_;
};

class MasterRecord {
 public:
  MasterRecord(std::string table, nlohmann::ordered_json row)
      : table_(std::move(table)), row_(std::move(row)) {}

  const std::string& table() const { return table_; }
  const nlohmann::ordered_json& row() const { return row_; }

  // A text unchanged, any other value as its text; absent or null fails.
  std::string string(std::string_view key) const;
  std::optional<std::string> stringOrNull(std::string_view key) const;
  // An integer; a real or a text of one truncated toward zero; absent or null gives `orValue`.
  std::int64_t integer(std::string_view key, std::int64_t orValue = 0) const;
  double number(std::string_view key, double orValue = 0.0) const;
  std::optional<double> numberOrNull(std::string_view key) const;
  // A boolean, a number (0 is false) or a word ("true", "t", "1", "yes" / "false", "f", "0", "no",
  // ""), compared lower-cased; absent or null gives `fallback`.
  bool boolean(std::string_view key, bool fallback) const;
  // An ISO-8601 text (UTC with "Z" or an offset, else local); absent or null gives nothing.
  std::optional<DateTime> dateTimeOrNull(std::string_view key) const;
  // A text unchanged (the empty text as "{}"), an object or list as compact JSON; absent or null
  // gives "{}".
  std::string json(std::string_view key) const;
  bool has(std::string_view key) const;

  // A value's text: integers in decimal, reals in their shortest form with ".0" when whole,
  // booleans as "true"/"false", objects and lists as compact JSON.
  static std::string textOf(const nlohmann::ordered_json& value);

 private:
  const nlohmann::ordered_json* find(std::string_view key) const;
  [[noreturn]] void fail(std::string_view key, std::string message) const;

  std::string table_;
  nlohmann::ordered_json row_;
};

}  // namespace morvane

#endif  // MORVANE_APP_DATABASE_MASTER_RECORD_H_
