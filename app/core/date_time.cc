/*
 * Converts between a count of microseconds since the epoch, calendar fields and ISO-8601 text. The
 * C library does the calendar work on whole seconds, in local time or UTC according to the value's
 * flag, and the fraction is split off before and added back after. Formatting goes through
 * fields(). Parsing tries several lengths for the year, and each try reads the text from the start
 * with a small cursor that can step back over optional parts.
 */
#include "app/core/date_time.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <stdexcept>

namespace morvane {

namespace {

constexpr int kMaxParsedYear = 280'000;

constexpr std::int64_t kMicrosPerSecond = 1'000'000;

// Rounds down, where C++ division rounds toward zero. For a = -1 and b = 1,000,000 the quotient is
// 0 with a remainder, so it becomes -1: the moment just before the epoch belongs to second -1, not
// 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

std::tm brokenDown(std::int64_t seconds, bool isUtc) {
  std::tm tm{};
  const std::time_t t = static_cast<std::time_t>(seconds);
  if (isUtc) {
    gmtime_r(&t, &tm);
  } else {
    localtime_r(&t, &tm);
  }
  return tm;
}

std::int64_t secondsOf(int year, int month, int day, int hour, int minute, int second, bool isUtc) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // A negative value lets mktime() work out whether daylight saving time applies on that date.
  tm.tm_isdst = -1;
  return isUtc ? static_cast<std::int64_t>(timegm(&tm)) : static_cast<std::int64_t>(mktime(&tm));
}

// The sign is written apart from the digits so that it does not use up padding: 33 gives "0033"
// and -33 gives "-0033".
std::string fourDigits(int n) {
  const int abs = n < 0 ? -n : n;
  const char* sign = n < 0 ? "-" : "";
  if (abs >= 1000) return std::to_string(n);
  return fmt::format("{}{:04d}", sign, abs);
}

// Always carries a sign, also for positive years: 12345 gives "+012345".
std::string sixDigits(int n) {
  const int abs = n < 0 ? -n : n;
  return fmt::format("{}{:06d}", n < 0 ? "-" : "+", abs);
}

// A small cursor over the ISO-8601 text.
struct Cursor {
  std::string_view text;
  std::size_t pos = 0;
  bool atEnd() const { return pos >= text.size(); }
  // At the end this is '\0', so take() of an ordinary character simply fails there.
  char peek() const { return atEnd() ? '\0' : text[pos]; }
  bool take(char c) {
    if (peek() != c) return false;
    ++pos;
    return true;
  }
  // Exactly `count` digits.
  std::optional<int> digits(int count) {
    // All or nothing: `pos` moves only when every digit was read, so a failed try leaves the
    // cursor in place. Callers ask for at most six digits, which fit an int.
    if (pos + count > text.size()) return std::nullopt;
    int value = 0;
    for (int i = 0; i < count; ++i) {
      const char c = text[pos + i];
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    pos += count;
    return value;
  }
  // Counts the digits ahead without moving the cursor.
  int digitRun() const {
    std::size_t end = pos;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    return static_cast<int>(end - pos);
  }
};

}  // namespace

DateTime DateTime::fromMicrosecondsSinceEpoch(std::int64_t micros, bool isUtc) {
  return DateTime(micros, isUtc);
}

DateTime DateTime::fromMillisecondsSinceEpoch(std::int64_t millis, bool isUtc) {
  return DateTime(millis * 1000, isUtc);
}

DateTime DateTime::checkedFromMillisecondsSinceEpoch(std::int64_t millis, bool isUtc) {
  if (millis > kMaxMillisecondsSinceEpoch || millis < -kMaxMillisecondsSinceEpoch) {
    throw std::out_of_range(fmt::format("{} milliseconds since the epoch is out of range", millis));
  }
  return fromMillisecondsSinceEpoch(millis, isUtc);
}

DateTime DateTime::fromTimePoint(std::chrono::system_clock::time_point point, bool isUtc) {
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(point.time_since_epoch()).count();
  return DateTime(micros, isUtc);
}

std::chrono::system_clock::time_point DateTime::toTimePoint() const {
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::microseconds(micros_)));
}

DateTime DateTime::local(int year, int month, int day, int hour, int minute, int second,
                         int millisecond, int microsecond) {
  const std::int64_t seconds = secondsOf(year, month, day, hour, minute, second, false);
  return DateTime(seconds * kMicrosPerSecond + std::int64_t{millisecond} * 1000 + microsecond,
                  false);
}

DateTime DateTime::utc(int year, int month, int day, int hour, int minute, int second,
                       int millisecond, int microsecond) {
  const std::int64_t seconds = secondsOf(year, month, day, hour, minute, second, true);
  return DateTime(seconds * kMicrosPerSecond + std::int64_t{millisecond} * 1000 + microsecond,
                  true);
}

DateTime DateTime::now() { return fromTimePoint(std::chrono::system_clock::now(), false); }

std::tm DateTime::toTm() const { return brokenDown(floorDiv(micros_, kMicrosPerSecond), utc_); }

DateTime::Fields DateTime::fields() const {
  const std::int64_t seconds = floorDiv(micros_, kMicrosPerSecond);
  // Never negative, because the seconds were rounded down: -1 microsecond gives second -1 and
  // fraction 999,999, which is 23:59:59.999999 on the day before the epoch in UTC.
  const std::int64_t fraction = micros_ - seconds * kMicrosPerSecond;
  const std::tm tm = brokenDown(seconds, utc_);
  Fields f{};
  f.year = tm.tm_year + 1900;
  f.month = tm.tm_mon + 1;
  f.day = tm.tm_mday;
  f.hour = tm.tm_hour;
  f.minute = tm.tm_min;
  f.second = tm.tm_sec;
  f.millisecond = static_cast<int>(fraction / 1000);
  f.microsecond = static_cast<int>(fraction % 1000);
  // The C library counts Sunday as 0; here it is 7, and Monday to Saturday keep 1 to 6.
  f.weekday = tm.tm_wday == 0 ? 7 : tm.tm_wday;
  return f;
}

DateTime DateTime::startOfDay() const {
  const Fields f = fields();
  // Rebuilt from the calendar date, not by subtracting hours, since a local day can last 23 or 25
  // hours when the clocks change.
  return utc_ ? utc(f.year, f.month, f.day) : local(f.year, f.month, f.day);
}

std::string DateTime::format(char separator) const {
  const Fields f = fields();
  // Only the "T" form uses six signed digits for years beyond four: 12345 is "+012345" there but
  // plain "12345" in toString().
  const std::string year = (separator == 'T' && (f.year < -9999 || f.year > 9999))
                               ? sixDigits(f.year)
                               : fourDigits(f.year);
  std::string out = fmt::format("{}-{:02d}-{:02d}{}{:02d}:{:02d}:{:02d}.{:03d}", year, f.month,
                                f.day, separator, f.hour, f.minute, f.second, f.millisecond);
  // Follows the three millisecond digits directly: 7 ms and 5 µs read ".007005".
  if (f.microsecond != 0) out += fmt::format("{:03d}", f.microsecond);
  if (utc_) out += 'Z';
  return out;
}

std::string DateTime::toString() const { return format(' '); }

std::string DateTime::toIso8601String() const { return format('T'); }

std::optional<DateTime> DateTime::parseIso8601(std::string_view text) {
  // Like the pattern it implements, the year takes as many digits (six down to four) as leave a
  // valid rest: "20240305" is 2024-03-05.
  std::size_t afterSign = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
  Cursor probe{text, afterSign};
  const int run = probe.digitRun();
  // For "20240305" a six-digit year leaves only "05" and a five-digit year leaves "305", both too
  // short for month and day; four digits leave "0305", which fits. Fewer than four leading digits
  // never enter the loop.
  for (int yearDigits = std::min(run, 6); yearDigits >= 4; --yearDigits) {
    if (auto parsed = parseWithYearDigits(text, yearDigits)) return parsed;
  }
  return std::nullopt;
}

std::optional<DateTime> DateTime::parseWithYearDigits(std::string_view text, int yearDigits) {
  Cursor c{text};
  int sign = 1;
  if (c.take('-')) {
    sign = -1;
  } else {
    c.take('+');
  }
  auto year = c.digits(yearDigits);
  if (!year) return std::nullopt;
  // Each dash is optional by itself, so "2024-0305" is read too.
  c.take('-');
  auto month = c.digits(2);
  if (!month) return std::nullopt;
  c.take('-');
  auto day = c.digits(2);
  if (!day) return std::nullopt;

  int hour = 0, minute = 0, second = 0;
  std::int64_t fractionMicros = 0;
  bool isUtc = false;
  int offsetMinutes = 0;
  if (!c.atEnd()) {
    // Whatever follows the date must begin a time of day, so a date directly followed by "Z" is
    // refused.
    if (!c.take('T') && !c.take(' ')) return std::nullopt;
    auto h = c.digits(2);
    if (!h) return std::nullopt;
    hour = *h;
    // Minutes are optional. If two digits do not follow, the cursor returns here, which also gives
    // back a colon already taken. "T14+02" thus reads hour 14 and leaves "+02" for the zone.
    const std::size_t beforeMinutes = c.pos;
    c.take(':');
    if (auto m = c.digits(2)) {
      minute = *m;
      const std::size_t beforeSeconds = c.pos;
      c.take(':');
      if (auto s = c.digits(2)) {
        second = *s;
        if (c.take('.') || c.take(',')) {
          const int run = c.digitRun();
          if (run == 0) return std::nullopt;
          // The first fraction digit is worth 100,000 microseconds, the next a tenth of that: ".5"
          // gives 500,000. Digits after the sixth are consumed but dropped, so ".1234567" gives
          // 123,456.
          std::int64_t scale = 100'000;
          for (int i = 0; i < run; ++i) {
            const int digit = c.text[c.pos + i] - '0';
            if (i < 6) fractionMicros += digit * scale;
            scale /= 10;
          }
          c.pos += run;
        }
      } else {
        c.pos = beforeSeconds;
      }
    } else {
      c.pos = beforeMinutes;
    }
    // Zone: "Z" or an offset, optionally after a blank.
    const std::size_t beforeZone = c.pos;
    // If no zone follows the blank, it is given back and the check for leftover text refuses the
    // input.
    c.take(' ');
    if (c.take('Z') || c.take('z')) {
      isUtc = true;
    } else if (c.peek() == '+' || c.peek() == '-') {
      const int offsetSign = c.peek() == '-' ? -1 : 1;
      ++c.pos;
      auto oh = c.digits(2);
      if (!oh) return std::nullopt;
      int om = 0;
      const std::size_t beforeOffsetMinutes = c.pos;
      c.take(':');
      if (auto m = c.digits(2)) {
        om = *m;
      } else {
        c.pos = beforeOffsetMinutes;
      }
      isUtc = true;
      // Minutes east of UTC: "+05:30" gives 330 and "-03" gives -180.
      offsetMinutes = offsetSign * (*oh * 60 + om);
    } else {
      c.pos = beforeZone;
    }
  }
  if (!c.atEnd()) return std::nullopt;

  const int fullYear = sign * *year;
  // Beyond the accepted range the calendar arithmetic below would overflow 64 bits: the range is
  // about 273,790 years either side of 1970, so any year past 280,000 is outside it.
  if (*year > kMaxParsedYear) return std::nullopt;
  // The fields were checked only for being digits; the calendar functions normalise them, so 30
  // February 2024 becomes 1 March.
  DateTime base = isUtc ? utc(fullYear, *month, *day, hour, minute, second)
                        : local(fullYear, *month, *day, hour, minute, second);
  // The text gives the time at the offset, so the offset is subtracted to reach UTC: 14:07 at
  // "+06:30" is 390 minutes less, 07:37. Without a zone the offset is 0.
  const std::int64_t micros =
      base.micros_ + fractionMicros - std::int64_t{offsetMinutes} * 60 * kMicrosPerSecond;
  if (micros / 1000 > kMaxMillisecondsSinceEpoch || micros / 1000 < -kMaxMillisecondsSinceEpoch) {
    return std::nullopt;
  }
  return DateTime(micros, isUtc);
}

}  // namespace morvane
