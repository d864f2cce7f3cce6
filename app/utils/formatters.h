// The one way the screens write money and times.
#ifndef MORVANE_APP_UTILS_FORMATTERS_H_
#define MORVANE_APP_UTILS_FORMATTERS_H_

#include <chrono>
#include <ctime>
#include <string>

namespace morvane {

class Formatters {
 public:
  // Whole units with comma thousands grouping, then " K": 12500 -> "12,500 K". Rounds to the
  // nearest whole number, halves away from zero.
  static std::string currency(double amount);
  // Comma thousands grouping and exactly `decimals` fraction digits after a ".": 12500.5 with 2
  // gives "12,500.50". A negative value starts with "-", unless it rounds to zero.
  static std::string grouped(double value, int decimals);
  // A stock quantity: a whole number without a decimal part ("4"), any other number as the
  // shortest decimal text that reads back as the same number ("2.5").
  static std::string trim(double value);
  // An age in whole minutes: "59m" below an hour, else hours and minutes, "2h 5m".
  static std::string minutesAge(long long minutes);

  // The broken-down forms are written as they are, without any time-zone conversion; a time point
  // is first broken down in local time.
  static std::string time(const std::tm& t);      // "HH:mm"
  static std::string date(const std::tm& t);      // "dd MMM yyyy"
  static std::string dateTime(const std::tm& t);  // "dd MMM yyyy HH:mm"
  static std::string monthDay(const std::tm& t);  // "MMM d": "Jan 5"
  static std::string weekdayDate(const std::tm& t);  // "EEE, d MMM yyyy": "Thu, 5 Mar 2026"
  static std::string weekdayDay(const std::tm& t);   // "EEE d": "Thu 5"
  static std::string time(std::chrono::system_clock::time_point t);
  static std::string date(std::chrono::system_clock::time_point t);
  static std::string dateTime(std::chrono::system_clock::time_point t);
};

}  // namespace morvane

#endif  // MORVANE_APP_UTILS_FORMATTERS_H_
