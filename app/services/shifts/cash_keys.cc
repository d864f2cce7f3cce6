/*
 * Turns one keypad press at a time into a change of caller-owned state: a selected note's count,
 * or the text of a typed total. For digits and the decimal point the result is worked out in a
 * local first and stored only after the limit checks, so the returned hint goes with unchanged
 * state. Neither function remembers earlier keys, so the caller has to pass the same `replaceNext`
 * or text back in each time.
 */
#include "app/services/shifts/cash_keys.h"

#include <algorithm>

namespace morvane {

std::optional<std::string> applyNoteKey(DenominationCountController& count, bool& replaceNext,
                                        const std::string& key) {
  const auto selected = count.selected();
  if (!selected) return std::nullopt;
  if (key == "clear") {
    replaceNext = true;
    count.clearSelected();
  } else if (key == "backspace") {
    replaceNext = false;
    count.backspace();
  } else if (key.size() == 1 && key[0] >= '0' && key[0] <= '9') {
    const long long digit = key[0] - '0';
    // With 12 counted, key 5 gives 12 * 10 + 5 = 125, or just 5 when a fresh count is due. The
    // arithmetic is in long long so that the limit is checked before anything is narrowed to int.
    const long long next = replaceNext ? digit : count.countOf(*selected) * 10LL + digit;
    if (next > DenominationCountController::kMaxCount) return "Count limit: 99,999";
    replaceNext = false;
    count.setCount(*selected, static_cast<int>(next));
  }
  return std::nullopt;
}

std::optional<std::string> applyTotalKey(std::string& amountText, const std::string& key,
                                         int decimals) {
  if (key == "clear") {
    amountText = "0";
    return std::nullopt;
  }
  if (key == "backspace") {
    // Deleting the last character leaves "0" rather than an empty text.
    amountText = amountText.size() <= 1 ? "0" : amountText.substr(0, amountText.size() - 1);
    return std::nullopt;
  }
  const std::string useDecimals = "Use " + std::to_string(decimals) + " decimals";
  if (key == "." && decimals == 0) return "No decimals";
  if (key == "." && amountText.find('.') != std::string::npos) return useDecimals;
  // A lone "0" gives way to a digit, so "0" then "5" is "5", but it stays before a point: "0" then
  // "." is "0.".
  const std::string candidate = amountText == "0" && key != "." ? key : amountText + key;
  const auto point = candidate.find('.');
  const std::size_t whole = point == std::string::npos ? candidate.size() : point;
  if (whole > kMaxCashWholeDigits) return "Amount limit reached";
  // With 2 decimals, "12.5" and key "00" would make "12.500", three fraction digits, so the whole
  // key is refused rather than half of it taken.
  if (point != std::string::npos &&
      candidate.size() - point - 1 > static_cast<std::size_t>(decimals)) {
    return useDecimals;
  }
  amountText = candidate;
  return std::nullopt;
}

std::optional<int> nextNoteAfter(const std::vector<int>& notes,
                                 const std::optional<int>& selected) {
  if (notes.empty()) return std::nullopt;
  const auto at = selected ? std::find(notes.begin(), notes.end(), *selected) : notes.end();
  // The test for end() must come first: `at + 1` is not valid on the end iterator.
  return at == notes.end() || at + 1 == notes.end() ? notes.front() : *(at + 1);
}

}  // namespace morvane
