// A moment in time that remembers whether it is meant as local time or UTC.
//
// The terminal works in local time; server texts may carry "Z" or an offset and then read as UTC.
// Two values are equal only when they name the same instant (to the microsecond) and have the same
// kind, so a UTC value and the same instant read back from the database as local time differ.
// Broken-down fields and the text forms follow the value's kind: the local time zone of the
// process, or UTC.
#ifndef MORVANE_APP_CORE_DATE_TIME_H_
#define MORVANE_APP_CORE_DATE_TIME_H_

#include <chrono>
#include <compare>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace morvane {

class DateTime {
 public:
  // The range that every reader accepts: 100,000,000 days either side of the epoch.
  static constexpr std::int64_t kMaxMillisecondsSinceEpoch = 8'640'000'000'000'000;
  static constexpr std::int64_t kMicrosecondsPerDay = 86'400'000'000;

  DateTime() = default;  // the epoch, local

  static DateTime fromMicrosecondsSinceEpoch(std::int64_t micros, bool isUtc = false);
  static DateTime fromMillisecondsSinceEpoch(std::int64_t millis, bool isUtc = false);
  // Throws std::out_of_range outside kMaxMillisecondsSinceEpoch.
  static DateTime checkedFromMillisecondsSinceEpoch(std::int64_t millis, bool isUtc = false);
  static DateTime fromTimePoint(std::chrono::system_clock::time_point point, bool isUtc = false);
  // Calendar fields are normalised the usual way (month 13 is January of the next year).
  static DateTime local(int year, int month = 1, int day = 1, int hour = 0, int minute = 0,
                        int second = 0, int millisecond = 0, int microsecond = 0);
  static DateTime utc(int year, int month = 1, int day = 1, int hour = 0, int minute = 0,
                      int second = 0, int millisecond = 0, int microsecond = 0);
  // The current local time.
  static DateTime now();

  // ISO-8601: a date (with or without dashes), optionally "T" or a blank and a time of day (with
  // or without colons, optional fraction), optionally "Z" or an offset. With "Z" or an offset the
  // result is UTC, else local. Nothing when the text does not have that form.
  static std::optional<DateTime> parseIso8601(std::string_view text);

  std::int64_t microsecondsSinceEpoch() const { return micros_; }
  std::int64_t millisecondsSinceEpoch() const { return micros_ / 1000; }
  // Whole seconds, the fraction dropped (toward zero): how the database stores a moment.
  std::int64_t unixSeconds() const { return millisecondsSinceEpoch() / 1000; }
  std::chrono::system_clock::time_point toTimePoint() const;
  bool isUtc() const { return utc_; }

  DateTime toLocal() const { return fromMicrosecondsSinceEpoch(micros_, false); }
  DateTime toUtc() const { return fromMicrosecondsSinceEpoch(micros_, true); }
  DateTime plusMicroseconds(std::int64_t micros) const {
    return fromMicrosecondsSinceEpoch(micros_ + micros, utc_);
  }

  struct Fields {
    int year, month, day, hour, minute, second, millisecond, microsecond;
    int weekday;  // 1 = Monday ... 7 = Sunday
  };
  // The calendar fields in this value's kind.
  Fields fields() const;
  // The same fields as a C broken-down time (for the formatters).
  std::tm toTm() const;
  // Local midnight (or UTC midnight for a UTC value) of this value's day.
  DateTime startOfDay() const;

  // "2024-03-05 14:07:09.000", three more digits when there are microseconds, "Z" when UTC.
  std::string toString() const;
  // "2024-03-05T14:07:09.000", the same additions.
  std::string toIso8601String() const;

  bool operator==(const DateTime& other) const = default;
  bool isBefore(const DateTime& other) const { return micros_ < other.micros_; }
  bool isAfter(const DateTime& other) const { return micros_ > other.micros_; }
  bool isAtSameMomentAs(const DateTime& other) const { return micros_ == other.micros_; }

 private:
  DateTime(std::int64_t micros, bool isUtc) : micros_(micros), utc_(isUtc) {}
  std::string format(char separator) const;
  static std::optional<DateTime> parseWithYearDigits(std::string_view text, int yearDigits);

  std::int64_t micros_ = 0;
  bool utc_ = false;
};

}  // namespace morvane

#endif  // MORVANE_APP_CORE_DATE_TIME_H_
