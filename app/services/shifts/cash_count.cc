/*
 * Answers currency questions from two fixed tables and keeps the note count that staff edit. The
 * currency functions normalize the code first, so " usd " and "USD" give the same result and a
 * blank code counts as MMK. The controller keeps its counts as a short list without zero entries,
 * and its totals are computed from that list at each call, so no stored sum can go stale. Changes
 * end in one notification, after the state is complete.
 */
#include "app/services/shifts/cash_count.h"

#include <algorithm>
#include <map>

#include "app/utils/formatters.h"
#include "app/utils/text.h"

namespace morvane {
namespace {

// Built at the first call and kept until the program ends, so the reference stays valid.
const std::map<std::string, std::vector<int>, std::less<>>& noteTable() {
  static const std::map<std::string, std::vector<int>, std::less<>> kNotes{
      {"MMK", {10000, 5000, 1000, 500, 200, 100, 50}},
      {"THB", {1000, 500, 100, 50, 20}},
      {"USD", {100, 50, 20, 10, 5, 1}},
      {"EUR", {500, 200, 100, 50, 20, 10, 5}},
      {"SGD", {1000, 100, 50, 10, 5, 2}},
      {"CNY", {100, 50, 20, 10, 5, 1}},
      {"JPY", {10000, 5000, 1000, 500}},
      {"LAK", {100000, 50000, 20000, 10000, 5000}},
      {"KRW", {50000, 10000, 5000, 1000, 100}},
  };
  return kNotes;
}

// The currencies whose CLDR fraction digits are not the default 2.
struct Fraction {
  const char* code;
  int digits;
};
constexpr Fraction kFractions[] = {
    {"ADP", 0}, {"AFN", 0}, {"ALL", 0}, {"BHD", 3}, {"BIF", 0}, {"BYR", 0}, {"CLF", 4}, {"CLP", 0},
    {"DJF", 0}, {"ESP", 0}, {"GNF", 0}, {"IQD", 0}, {"IRR", 0}, {"ISK", 0}, {"ITL", 0}, {"JOD", 3},
    {"JPY", 0}, {"KMF", 0}, {"KPW", 0}, {"KRW", 0}, {"KWD", 3}, {"LAK", 0}, {"LBP", 0}, {"LUF", 0},
    {"LYD", 3}, {"MGA", 0}, {"MGF", 0}, {"MMK", 0}, {"MRO", 0}, {"OMR", 3}, {"PYG", 0}, {"RSD", 0},
    {"RWF", 0}, {"SLL", 0}, {"SOS", 0}, {"STD", 0}, {"SYP", 0}, {"TMM", 0}, {"TND", 3}, {"TRL", 0},
    {"UGX", 0}, {"UYI", 0}, {"UYW", 4}, {"VND", 0}, {"VUV", 0}, {"XAF", 0}, {"XOF", 0}, {"XPF", 0},
    {"YER", 0}, {"ZMK", 0}, {"ZWD", 0},
};

}  // namespace

std::string normalizeCurrencyCode(std::string_view code) {
  std::string normalized(trimmed(code));
  // Only a to z are changed, whatever the locale; other bytes pass through as they are.
  std::transform(normalized.begin(), normalized.end(), normalized.begin(),
                 [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; });
  return normalized.empty() ? "MMK" : normalized;
}

std::vector<int> denominationsFor(std::string_view code) {
  const auto& table = noteTable();
  const auto it = table.find(normalizeCurrencyCode(code));
  if (it != table.end()) return it->second;
  return {1000, 500, 100, 50, 20, 10, 5, 1};
}

int cashDecimalDigits(std::string_view code) {
  const std::string normalized = normalizeCurrencyCode(code);
  for (const auto& f : kFractions) {
    if (normalized == f.code) return f.digits;
  }
  return 2;
}

std::string formatCashAmount(double amount, std::string_view code) {
  const std::string normalized = normalizeCurrencyCode(code);
  return Formatters::grouped(amount, cashDecimalDigits(normalized)) + " " + normalized;
}

int DenominationCountController::countOf(int denomination) const {
  const auto it = std::find_if(counts_.begin(), counts_.end(),
                               [denomination](const auto& e) { return e.first == denomination; });
  return it == counts_.end() ? 0 : it->second;
}

long long DenominationCountController::noteCount() const {
  long long notes = 0;
  for (const auto& [denomination, count] : counts_) notes += count;
  return notes;
}

double DenominationCountController::total() const {
  double sum = 0;
  for (const auto& [denomination, count] : counts_) {
    // The cast comes before the product: 99,999 notes of 100,000 LAK make 9,999,900,000, more than
    // a 32-bit int holds.
    sum += static_cast<double>(denomination) * count;
  }
  return sum;
}

void DenominationCountController::select(int denomination) {
  selected_ = denomination;
  notify();
}

void DenominationCountController::setCount(int denomination, int count) {
  if (count < 0 || count > kMaxCount) return;
  auto it = std::find_if(counts_.begin(), counts_.end(),
                         [denomination](const auto& e) { return e.first == denomination; });
  if (count == 0) {
    // Erasing at zero keeps the list free of empty entries. A note counted again later goes to the
    // end, while a changed count keeps its place.
    if (it != counts_.end()) counts_.erase(it);
  } else if (it != counts_.end()) {
    it->second = count;
  } else {
    counts_.emplace_back(denomination, count);
  }
  // Told even when the value is the same as before, or when 0 met no entry.
  notify();
}

void DenominationCountController::backspace() {
  if (!selected_) return;
  const int count = countOf(*selected_);
  if (count == 0) return;
  // setCount does the rest: it removes the entry when the quotient is 0 and tells the listeners,
  // so there is no notify here.
  setCount(*selected_, count / 10);
}

void DenominationCountController::clearSelected() {
  if (!selected_) return;
  // The selection stays, so typing can go on for the same note. Unlike backspace, this tells the
  // listeners even if the note had no count.
  std::erase_if(counts_, [this](const auto& e) { return e.first == *selected_; });
  notify();
}

void DenominationCountController::clearAll() {
  counts_.clear();
  notify();
}

void DenominationCountController::reset() {
  counts_.clear();
  // Both are cleared before the single notify, so no listener sees a selection left over from the
  // old count.
  selected_.reset();
  notify();
}

}  // namespace morvane
