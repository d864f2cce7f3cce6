// The building blocks of the generated row and change records: their text forms, JSON forms,
// column maps, hashes and the conversions of result values by column kind. Generated code calls
// these in column order; nothing here knows a particular table.
#ifndef MORVANE_APP_DATABASE_RELATIONAL_RECORD_SUPPORT_H_
#define MORVANE_APP_DATABASE_RELATIONAL_RECORD_SUPPORT_H_

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "app/core/date_time.h"
#include "app/database/relational/column_value.h"
#include "app/database/relational/sql_row.h"
#include "app/database/relational/table.h"

namespace morvane {

// A stored value that its column's kind cannot read (a NULL in a non-nullable column, a text in a
// real column). The query that asked for the row fails with it.
class RowMappingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace record {

// --- Text forms ---------------------------------------------------------------------------------

void appendValue(std::string& out, const std::string& value, RecordRules rules);
void appendValue(std::string& out, std::int64_t value, RecordRules rules);
void appendValue(std::string& out, double value, RecordRules rules);
void appendValue(std::string& out, bool value, RecordRules rules);
void appendValue(std::string& out, const DateTime& value, RecordRules rules);
template <typename T>
void appendValue(std::string& out, const std::optional<T>& value, RecordRules rules) {
  if (value) {
    appendValue(out, *value, rules);
  } else {
    out += "null";
  }
}

// "Class(member: value, ...)"; change record members print as "Value(...)" or "Value.absent()".
class TextBuilder {
 public:
  TextBuilder(std::string_view className, RecordRules rules) : rules_(rules) {
    out_.reserve(256);
    out_ += className;
    out_ += '(';
  }
  template <typename T>
  void field(std::string_view name, const T& value) {
    separate(name);
    appendValue(out_, value, rules_);
  }
  template <typename T>
  void field(std::string_view name, const ColumnValue<T>& value) {
    separate(name);
    if (!value.present()) {
      out_ += "Value.absent()";
      return;
    }
    out_ += "Value(";
    appendValue(out_, value.value(), rules_);
    out_ += ')';
  }
  std::string finish() {
    out_ += ')';
    return std::move(out_);
  }

 private:
  void separate(std::string_view name) {
    if (!first_) out_ += ", ";
    first_ = false;
    out_ += name;
    out_ += ": ";
  }
  RecordRules rules_;
  std::string out_;
  bool first_ = true;
};

// --- Column maps --------------------------------------------------------------------------------

// A row member: always written; a nullable member only when it holds a value.
// The value is built in place: moving a fresh SqlValue trips a false "maybe uninitialized"
// warning in GCC 12.
template <typename T>
void put(ColumnMap& columns, std::string_view name, const T& value) {
  columns.emplace_back(std::piecewise_construct, std::forward_as_tuple(name),
                       std::forward_as_tuple(value));
}
template <typename T>
void put(ColumnMap& columns, std::string_view name, const std::optional<T>& value) {
  if (value) put(columns, name, *value);
}
// A change record member: written only when present; a present null writes NULL.
template <typename T>
void putPresent(ColumnMap& columns, std::string_view name, const ColumnValue<T>& value) {
  if (!value.present()) return;
  if (value.value()) {
    put(columns, name, *value.value());
  } else {
    columns.emplace_back(std::piecewise_construct, std::forward_as_tuple(name),
                         std::forward_as_tuple());
  }
}

// --- JSON ---------------------------------------------------------------------------------------

// Texts, numbers and booleans as themselves, null as null, a date-time as its integer
// milliseconds since the epoch.
inline nlohmann::ordered_json jsonValue(const std::string& value) { return value; }
inline nlohmann::ordered_json jsonValue(std::int64_t value) { return value; }
inline nlohmann::ordered_json jsonValue(double value) { return value; }
inline nlohmann::ordered_json jsonValue(bool value) { return value; }
inline nlohmann::ordered_json jsonValue(const DateTime& value) {
  return value.millisecondsSinceEpoch();
}
template <typename T>
nlohmann::ordered_json jsonValue(const std::optional<T>& value) {
  return value ? jsonValue(*value) : nlohmann::ordered_json(nullptr);
}

// --- Equality and hashes ------------------------------------------------------------------------

// One-at-a-time mixing reduced to 29 bits, from a seed fixed for the run of the program.
class HashMixer {
 public:
  void add(std::size_t hash) {
    value_ = (value_ + static_cast<std::uint32_t>(hash ^ (hash >> 32))) & kMask;
    value_ = (value_ + ((value_ << 10) & kMask)) & kMask;
    value_ ^= value_ >> 6;
  }
  std::size_t finish() const {
    std::uint32_t v = (value_ + ((value_ << 3) & kMask)) & kMask;
    v ^= v >> 11;
    return (v + ((v << 15) & kMask)) & kMask;
  }

 private:
  static constexpr std::uint32_t kMask = 0x1fffffff;
  static constexpr std::uint32_t kSeed = 0x0a5f3c21 & kMask;
  std::uint32_t value_ = kSeed;
};

std::size_t hashValue(const std::string& value);
std::size_t hashValue(std::int64_t value);
std::size_t hashValue(double value);  // 0.0 and -0.0 alike
std::size_t hashValue(bool value);
std::size_t hashValue(const DateTime& value);
template <typename T>
std::size_t hashValue(const std::optional<T>& value) {
  return value ? hashValue(*value) : 0x9e3779b9u;
}
std::size_t hashColumns(const ColumnMap& columns);

// --- Reading result rows ------------------------------------------------------------------------

// Converts the values of one result row by the kinds of a table's columns. Values are read under
// "<prefix>.<column>" when a prefix is given, else under the column's name.
class RowReader {
 public:
  RowReader(const SqlRow& row, const TableSpec& spec, std::optional<std::string_view> prefix)
      : row_(row), spec_(spec), prefix_(prefix) {}

  std::optional<std::string> optionalText(int column) const;
  std::optional<std::int64_t> optionalInteger(int column) const;
  std::optional<double> optionalReal(int column) const;
  std::optional<bool> optionalBoolean(int column) const;
  std::optional<DateTime> optionalDateTime(int column) const;

  std::string text(int column) const { return required(column, optionalText(column)); }
  std::int64_t integer(int column) const { return required(column, optionalInteger(column)); }
  double real(int column) const { return required(column, optionalReal(column)); }
  bool boolean(int column) const { return required(column, optionalBoolean(column)); }
  DateTime dateTime(int column) const { return required(column, optionalDateTime(column)); }

 private:
  const SqlValue* value(int column) const;
  [[noreturn]] void fail(int column, std::string_view problem) const;
  template <typename T>
  T required(int column, std::optional<T> value) const {
    if (!value) fail(column, "is null but the column is not nullable");
    return std::move(*value);
  }

  const SqlRow& row_;
  const TableSpec& spec_;
  std::optional<std::string_view> prefix_;
};

// The conversions of single result values by column kind, as the row mapping applies them.
std::optional<std::string> readText(const SqlValue& value);
std::optional<std::int64_t> readInteger(const SqlValue& value);  // throws std::invalid_argument
std::optional<double> readReal(const SqlValue& value);           // throws std::invalid_argument
std::optional<bool> readBoolean(const SqlValue& value);
std::optional<DateTime> readDateTime(const SqlValue& value);  // throws std::invalid_argument

}  // namespace record
}  // namespace morvane

#endif  // MORVANE_APP_DATABASE_RELATIONAL_RECORD_SUPPORT_H_
