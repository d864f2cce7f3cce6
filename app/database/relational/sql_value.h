// One value bound to or read from a statement: the five storage classes of SQLite.
//
// Booleans bind as 1 or 0 and date-times as whole Unix seconds (the fraction dropped), the same
// rule the table records follow, so hand-written statements and generated ones agree.
#ifndef MORVANE_APP_DATABASE_RELATIONAL_SQL_VALUE_H_
#define MORVANE_APP_DATABASE_RELATIONAL_SQL_VALUE_H_

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/core/date_time.h"

namespace morvane {

using Blob = std::vector<std::uint8_t>;

class SqlValue {
 public:
  enum class Kind { null, integer, real, text, blob };

  SqlValue() = default;
  SqlValue(std::nullptr_t) {}
  SqlValue(std::nullopt_t) {}
  template <std::integral I>
  requires(!std::same_as<I, bool> && !std::same_as<I, char>) SqlValue(I value)
      : value_(static_cast<std::int64_t>(value)) {}
  SqlValue(bool value) : value_(std::int64_t{value ? 1 : 0}) {}
  SqlValue(double value) : value_(value) {}
  SqlValue(std::string value) : value_(std::move(value)) {}
  SqlValue(std::string_view value) : value_(std::string(value)) {}
  SqlValue(const char* value) : value_(std::string(value)) {}
  SqlValue(Blob value) : value_(std::move(value)) {}
  SqlValue(const DateTime& value) : value_(value.unixSeconds()) {}
  template <typename T>
  SqlValue(const std::optional<T>& value) {
    if (value) *this = SqlValue(*value);
  }

  Kind kind() const { return static_cast<Kind>(value_.index()); }
  bool isNull() const { return kind() == Kind::null; }
  // Each accessor expects its kind; check kind() first.
  std::int64_t integer() const { return std::get<std::int64_t>(value_); }
  double real() const { return std::get<double>(value_); }
  const std::string& text() const { return std::get<std::string>(value_); }
  const Blob& blob() const { return std::get<Blob>(value_); }

  // Same kind and equal value (reals by ==).
  bool operator==(const SqlValue& other) const = default;

  // For messages and tests: NULL, 12, 2.5, 'text', x'0a0b'.
  std::string debugText() const;

 private:
  std::variant<std::monostate, std::int64_t, double, std::string, Blob> value_;
};

using SqlArgs = std::vector<SqlValue>;

}  // namespace morvane

#endif  // MORVANE_APP_DATABASE_RELATIONAL_SQL_VALUE_H_
