#include "app/printing/printer_address.h"

#include <charconv>
#include <limits>

namespace morvane {

namespace {

// A decimal integer with an optional sign and surrounding blanks; a number too large for any
// port counts as out of range, not as "no number".
bool readDecimal(std::string_view text, long long* value) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  long long parsed = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (error == std::errc::result_out_of_range) {
    parsed = std::numeric_limits<long long>::max();
  } else if (error != std::errc() || end != text.data() + text.size()) {
    return false;
  }
  *value = negative ? -parsed : parsed;
  return true;
}

}  // namespace

PrinterAddress PrinterAddress::parse(std::string_view address) {
  PrinterAddress result;
  const std::size_t first = address.find(':');
  result.host = std::string(address.substr(0, first));
  if (first == std::string_view::npos) return result;
  std::string_view rest = address.substr(first + 1);
  const std::string_view portText = rest.substr(0, rest.find(':'));
  long long port = 0;
  if (readDecimal(portText, &port)) result.port = port;
  return result;
}

}  // namespace morvane
