/*
 * Writes amounts and times as screen text. Money goes through one grouping routine that works on
 * the digits of the absolute value and adds the sign separately. The time-point forms break the
 * moment down into local calendar fields and pass them to the std::tm form of the same name, so
 * both write alike.
 */
#include "app/utils/formatters.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "app/utils/number_text.h"

namespace morvane {
namespace {

// English month names regardless of the process locale: the terminal always reads "Jan" to "Dec".
constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

constexpr std::array<const char*, 7> kWeekdays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

const char* weekdayName(int tmWeekday) {
  return tmWeekday >= 0 && tmWeekday < 7 ? kWeekdays[static_cast<std::size_t>(tmWeekday)] : "???";
}

std::tm localParts(std::chrono::system_clock::time_point t) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
  std::tm parts{};
  // Fills a buffer of its own, where std::localtime would share a static one between threads.
  localtime_r(&seconds, &parts);
  return parts;
}

const char* monthName(int tmMonth) {
  return tmMonth >= 0 && tmMonth < 12 ? kMonths[static_cast<std::size_t>(tmMonth)] : "???";
}

}  // namespace

std::string Formatters::currency(double amount) {
  if (std::isnan(amount)) return "NaN K";
  if (std::isinf(amount)) return amount < 0 ? "-∞ K" : "∞ K";
  // Rounded before formatting, because fixed formatting sends an exact half to the even digit: 2.5
  // gives "3 K", not "2 K".
  return grouped(std::round(amount), 0) + " K";  // halves away from zero
}

std::string Formatters::grouped(double value, int decimals) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-∞" : "∞";
  decimals = std::max(decimals, 0);
  const std::string digits = fmt::format("{:.{}f}", std::fabs(value), decimals);
  // A small negative value that rounds to nothing is written "0", not "-0".
  const bool negative = value < 0 && digits.find_first_not_of("0.") != std::string::npos;
  const std::size_t point = digits.find('.');
  const std::size_t whole = point == std::string::npos ? digits.size() : point;
  std::string out;
  out.reserve(digits.size() + whole / 3 + 2);
  if (negative) out += '-';
  for (std::size_t i = 0; i < whole; ++i) {
    // A comma goes in where the count of digits left is a multiple of three: in 12500 that is at i
    // = 2, giving 12,500. The test i > 0 keeps 500 from becoming ,500.
    if (i > 0 && (whole - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  out.append(digits, whole, std::string::npos);
  return out;
}

std::string Formatters::time(const std::tm& t) {
  return fmt::format("{:02}:{:02}", t.tm_hour, t.tm_min);
}

std::string Formatters::date(const std::tm& t) {
  // std::tm counts months from 0 and years from 1900, so a tm_year of 126 is written 2026.
  return fmt::format("{:02} {} {:04}", t.tm_mday, monthName(t.tm_mon), t.tm_year + 1900);
}

std::string Formatters::dateTime(const std::tm& t) { return date(t) + " " + time(t); }

std::string Formatters::monthDay(const std::tm& t) {
  return fmt::format("{} {}", monthName(t.tm_mon), t.tm_mday);
}

std::string Formatters::weekdayDate(const std::tm& t) {
  // The weekday is read from tm_wday, not worked out from the date, so a std::tm filled by hand
  // needs it set; left at 0 it reads "Sun".
  return fmt::format("{}, {} {} {:04}", weekdayName(t.tm_wday), t.tm_mday, monthName(t.tm_mon),
                     t.tm_year + 1900);
}

std::string Formatters::weekdayDay(const std::tm& t) {
  return fmt::format("{} {}", weekdayName(t.tm_wday), t.tm_mday);
}

std::string Formatters::time(std::chrono::system_clock::time_point t) {
  return time(localParts(t));
}
std::string Formatters::date(std::chrono::system_clock::time_point t) {
  return date(localParts(t));
}
std::string Formatters::dateTime(std::chrono::system_clock::time_point t) {
  return dateTime(localParts(t));
}

std::string Formatters::trim(double value) {
  std::string text = realText(value);
  // The size test keeps size() - 2 from wrapping on a one-character text. "4.0" becomes "4";
  // "-0.0" becomes "-0" and then "0".
  if (text.size() > 2 && text.compare(text.size() - 2, 2, ".0") == 0) text.resize(text.size() - 2);
  return text == "-0" ? "0" : text;
}

std::string Formatters::minutesAge(long long minutes) {
  if (minutes < 60) return std::to_string(minutes) + "m";
  // Hours are not split into days: 1500 gives "25h 0m".
  return std::to_string(minutes / 60) + "h " + std::to_string(minutes % 60) + "m";
}

}  // namespace morvane
