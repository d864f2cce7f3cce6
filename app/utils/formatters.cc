#include "app/utils/formatters.h"

#include <fmt/format.h>

#include <array>
#include <cmath>

namespace morvane {
namespace {

// English month names regardless of the process locale: the terminal always reads "Jan" to "Dec".
constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::tm localParts(std::chrono::system_clock::time_point t) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
  std::tm parts{};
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
  const double rounded = std::round(amount);  // halves away from zero
  // A small negative amount that rounds to nothing is written "0 K", not "-0 K".
  const bool negative = rounded < 0;
  const std::string digits = fmt::format("{:.0f}", std::fabs(rounded));
  std::string out;
  out.reserve(digits.size() + digits.size() / 3 + 4);
  if (negative) out += '-';
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  out += " K";
  return out;
}

std::string Formatters::time(const std::tm& t) {
  return fmt::format("{:02}:{:02}", t.tm_hour, t.tm_min);
}

std::string Formatters::date(const std::tm& t) {
  return fmt::format("{:02} {} {:04}", t.tm_mday, monthName(t.tm_mon), t.tm_year + 1900);
}

std::string Formatters::dateTime(const std::tm& t) { return date(t) + " " + time(t); }

std::string Formatters::time(std::chrono::system_clock::time_point t) {
  return time(localParts(t));
}
std::string Formatters::date(std::chrono::system_clock::time_point t) {
  return date(localParts(t));
}
std::string Formatters::dateTime(std::chrono::system_clock::time_point t) {
  return dateTime(localParts(t));
}

}  // namespace morvane
