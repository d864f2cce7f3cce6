// A member of a change record: absent, or present with a value that may be null.
//
// Absent members are not written: an insert leaves the column to its default (or NULL), an update
// leaves it unchanged. A present null writes NULL, which the integrity check refuses for a
// non-nullable column. A member of any change record can hold a present null, so that check is
// the one place that decides; the type does not.
#ifndef MORVANE_APP_DATABASE_RELATIONAL_COLUMN_VALUE_H_
#define MORVANE_APP_DATABASE_RELATIONAL_COLUMN_VALUE_H_

#include <optional>
#include <type_traits>
#include <utility>

namespace morvane {

template <typename T>
class ColumnValue;

namespace detail {
template <typename U>
struct IsColumnValue : std::false_type {};
template <typename U>
struct IsColumnValue<ColumnValue<U>> : std::true_type {};
template <typename U>
struct IsOptional : std::false_type {};
template <typename U>
struct IsOptional<std::optional<U>> : std::true_type {};
}  // namespace detail

template <typename T>
class ColumnValue {
 public:
  using ValueType = T;

  ColumnValue() = default;  // absent
  // A present value: a T, or a value that converts to T without narrowing ("text" for a text
  // member, 7 for an integer member); a text never turns into a bool, nor a real into an integer.
  template <typename U>
  requires(!std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t> &&
           !std::is_same_v<std::remove_cvref_t<U>, std::nullptr_t> &&
           !detail::IsColumnValue<std::remove_cvref_t<U>>::value &&
           !detail::IsOptional<std::remove_cvref_t<U>>::value &&
           (std::is_same_v<std::remove_cvref_t<U>, T> ||
            (std::is_convertible_v<U&&, T> && requires(U && u) { T{std::forward<U>(u)}; })))
      ColumnValue(U&& value)
      : present_(true), value_(T(std::forward<U>(value))) {}
  // A present null.
  ColumnValue(std::nullopt_t) : present_(true) {}
  // Present, null when the optional is empty.
  ColumnValue(std::optional<T> value) : present_(true), value_(std::move(value)) {}

  static ColumnValue absent() { return ColumnValue(); }
  static ColumnValue null() { return ColumnValue(std::nullopt); }

  bool present() const { return present_; }
  bool isNull() const { return present_ && !value_; }
  // The present value; empty for a present null and for an absent member.
  const std::optional<T>& value() const { return value_; }

  bool operator==(const ColumnValue& other) const = default;

 private:
  bool present_ = false;
  std::optional<T> value_;
};

// An argument of a generated copyWith: not given (keep the copied value), or given as a
// ColumnValue. Given a plain value it is present; given std::nullopt it is a present null.
template <typename T>
class Replace {
 public:
  Replace() = default;
  Replace(ColumnValue<T> value) : given_(true), value_(std::move(value)) {}
  template <typename U>
  requires(std::is_constructible_v<ColumnValue<T>, U&&> &&
           !std::is_same_v<std::remove_cvref_t<U>, Replace> &&
           !std::is_same_v<std::remove_cvref_t<U>, ColumnValue<T>>) Replace(U&& value)
      : given_(true), value_(ColumnValue<T>(std::forward<U>(value))) {}

  bool given() const { return given_; }
  const ColumnValue<T>& value() const { return value_; }

 private:
  bool given_ = false;
  ColumnValue<T> value_;
};

}  // namespace morvane

#endif  // MORVANE_APP_DATABASE_RELATIONAL_COLUMN_VALUE_H_
