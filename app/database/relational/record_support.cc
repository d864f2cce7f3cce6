/*
 * Carries column values between the database's loosely typed form and typed record fields, and
 * prints and hashes them. The free read functions turn one stored value into the wanted type: null
 * becomes an empty optional, and a value that cannot be converted raises std::invalid_argument.
 * RowReader finds a column's value in a row, passes it through the matching read function and
 * turns such an error into a RowMappingError naming the table and column.
 */
#include "app/database/relational/record_support.h"

#include <fmt/format.h>

#include <cmath>
#include <functional>

#include "app/database/relational/value_text.h"

namespace morvane::record {

// Text goes in unquoted and unescaped, so the output is for reading and cannot be split back into
// fields reliably.
void appendValue(std::string& out, const std::string& value, RecordRules) { out += value; }

void appendValue(std::string& out, std::int64_t value, RecordRules) {
  out += std::to_string(value);
}

void appendValue(std::string& out, double value, RecordRules) { out += realText(value); }

void appendValue(std::string& out, bool value, RecordRules) { out += value ? "true" : "false"; }

void appendValue(std::string& out, const DateTime& value, RecordRules rules) {
  if (rules == RecordRules::area) {
    out += value.toString();
    return;
  }
  // Core tables print local time to the millisecond, whatever kind the value has.
  const DateTime::Fields f = value.toLocal().fields();
  // Zero padding keeps the width fixed: month 3 prints as 03 and 45 milliseconds as .045. Anything
  // finer than a millisecond is dropped.
  out += fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d}.{:03d}", f.year, f.month, f.day,
                     f.hour, f.minute, f.second, f.millisecond);
}

std::size_t hashValue(const std::string& value) { return std::hash<std::string>()(value); }

std::size_t hashValue(std::int64_t value) { return std::hash<std::int64_t>()(value); }

std::size_t hashValue(double value) {
  if (value == 0) value = 0;  // -0.0 equals 0.0, so they hash alike
  return std::hash<double>()(value);
}

std::size_t hashValue(bool value) { return value ? 1231 : 1237; }

// The UTC flag flips the lowest bit, so the same instant held as UTC and as local time gets two
// different hashes.
std::size_t hashValue(const DateTime& value) {
  return std::hash<std::int64_t>()(value.microsecondsSinceEpoch()) ^ (value.isUtc() ? 1 : 0);
}

// The name is mixed in before its value, and a null still adds a 0, so a null column contributes
// to the hash. The kind is not mixed in: a text and a blob with the same bytes hash alike, and
// only a comparison tells them apart.
std::size_t hashColumns(const ColumnMap& columns) {
  HashMixer mixer;
  for (const auto& [name, value] : columns) {
    mixer.add(std::hash<std::string_view>()(name));
    switch (value.kind()) {
      case SqlValue::Kind::null:
        mixer.add(0);
        break;
      case SqlValue::Kind::integer:
        mixer.add(hashValue(value.integer()));
        break;
      case SqlValue::Kind::real:
        mixer.add(hashValue(value.real()));
        break;
      case SqlValue::Kind::text:
        mixer.add(hashValue(value.text()));
        break;
      case SqlValue::Kind::blob:
        mixer.add(std::hash<std::string_view>()(std::string_view(
            reinterpret_cast<const char*>(value.blob().data()), value.blob().size())));
        break;
    }
  }
  return mixer.finish();
}

std::optional<std::string> readText(const SqlValue& value) {
  switch (value.kind()) {
    case SqlValue::Kind::null:
      return std::nullopt;
    case SqlValue::Kind::integer:
      return std::to_string(value.integer());
    case SqlValue::Kind::real:
      return realText(value.real());
    case SqlValue::Kind::text:
      return value.text();
    case SqlValue::Kind::blob:
      return std::string(value.blob().begin(), value.blob().end());
  }
  // Each case above returns, so this is reached only for a kind without a case.
  return std::nullopt;
}

std::optional<std::int64_t> readInteger(const SqlValue& value) {
  switch (value.kind()) {
    case SqlValue::Kind::null:
      return std::nullopt;
    case SqlValue::Kind::integer:
      return value.integer();
    case SqlValue::Kind::real:
      if (auto truncated = truncateToInteger(value.real())) return truncated;
      throw std::invalid_argument("the real " + realText(value.real()) + " is not an integer");
    case SqlValue::Kind::text:
      if (auto parsed = parseInteger(value.text())) return parsed;
      throw std::invalid_argument("the text \"" + value.text() + "\" is not an integer");
    case SqlValue::Kind::blob:
      break;
  }
  throw std::invalid_argument("a blob is not an integer");
}

// Stricter than readInteger about text: even "1.5" is refused here, never parsed. An integer
// beyond 2^53 may be rounded to the nearest double.
std::optional<double> readReal(const SqlValue& value) {
  switch (value.kind()) {
    case SqlValue::Kind::null:
      return std::nullopt;
    case SqlValue::Kind::integer:
      return static_cast<double>(value.integer());
    case SqlValue::Kind::real:
      return value.real();
    case SqlValue::Kind::text:
      throw std::invalid_argument("the text \"" + value.text() + "\" is not a real");
    case SqlValue::Kind::blob:
      break;
  }
  throw std::invalid_argument("a blob is not a real");
}

std::optional<bool> readBoolean(const SqlValue& value) {
  switch (value.kind()) {
    case SqlValue::Kind::null:
      return std::nullopt;
    case SqlValue::Kind::integer:
      return value.integer() != 0;
    case SqlValue::Kind::real:
      return value.real() != 0;
    // Text and blobs come here without being looked at, so even the text "0" reads as true.
    default:
      return true;  // only a stored 0 (or false) is false
  }
}

std::optional<DateTime> readDateTime(const SqlValue& value) {
  auto seconds = readInteger(value);
  if (!seconds) return std::nullopt;
  constexpr std::int64_t kMaxSeconds = DateTime::kMaxMillisecondsSinceEpoch / 1000;
  // Checked before the multiplication by 1000 below, which could otherwise overflow on a large
  // stored number.
  if (*seconds > kMaxSeconds || *seconds < -kMaxSeconds) {
    throw std::invalid_argument(std::to_string(*seconds) + " seconds is out of the date range");
  }
  return DateTime::fromMillisecondsSinceEpoch(*seconds * 1000, false);
}

// With the prefix "o", column "id" is looked up as "o.id"; a prefix that is set but empty still
// adds the dot. The index is not checked against the column list.
const SqlValue* RowReader::value(int column) const {
  const std::string_view name = spec_.columns[column].sqlName;
  if (!prefix_) return row_.find(name);
  std::string key;
  key.reserve(prefix_->size() + 1 + name.size());
  key.append(*prefix_).append(".").append(name);
  return row_.find(key);
}

// Gives messages such as "Cannot read orders.total: a blob is not a real". The table's own name is
// used, not the row prefix.
void RowReader::fail(int column, std::string_view problem) const {
  throw RowMappingError(
      fmt::format("Cannot read {}.{}: {}", spec_.sqlName, spec_.columns[column].sqlName, problem));
}

namespace {
// Afterwards a missing key and a stored null look the same to the caller. Exceptions from `read`
// pass through, so that the calling method can add the column.
template <typename F>
auto convert(const SqlValue* value, F read) -> decltype(read(*value)) {
  if (value == nullptr) return std::nullopt;  // a missing key reads as null
  return read(*value);
}
}  // namespace

// Needs no handler, unlike the integer, real and date readers: readText has a conversion for every
// kind and refuses none.
std::optional<std::string> RowReader::optionalText(int column) const {
  return convert(value(column), readText);
}

std::optional<std::int64_t> RowReader::optionalInteger(int column) const {
  try {
    return convert(value(column), readInteger);
  } catch (const std::invalid_argument& e) {
    // Always throws, so the function never ends without a value.
    fail(column, e.what());
  }
}

std::optional<double> RowReader::optionalReal(int column) const {
  try {
    return convert(value(column), readReal);
  } catch (const std::invalid_argument& e) {
    fail(column, e.what());
  }
}

std::optional<bool> RowReader::optionalBoolean(int column) const {
  return convert(value(column), readBoolean);
}

std::optional<DateTime> RowReader::optionalDateTime(int column) const {
  try {
    return convert(value(column), readDateTime);
  } catch (const std::invalid_argument& e) {
    fail(column, e.what());
  }
}

}  // namespace morvane::record
