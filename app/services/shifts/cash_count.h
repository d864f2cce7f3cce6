// Counting cash in the business's currency: by note (a count per denomination) or as a typed
// total. The notes of each currency, its decimals and the money text of a counted amount.
#ifndef MORVANE_APP_SERVICES_SHIFTS_CASH_COUNT_H_
#define MORVANE_APP_SERVICES_SHIFTS_CASH_COUNT_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/core/state_notifier.h"

namespace morvane {

enum class CashCountMode { notes, total };

// Denomination (whole main units) to number of notes, in the order the counts were first made.
using DenominationCounts = std::vector<std::pair<int, int>>;

// Blanks around removed, upper case; nothing left gives "MMK".
std::string normalizeCurrencyCode(std::string_view code);

// The currency's notes, largest first (the order of the rows on screen). A code the table does not
// know counts with 1000, 500, 100, 50, 20, 10, 5 and 1.
std::vector<int> denominationsFor(std::string_view code);

// The currency's fraction digits as the CLDR currency data gives them; 2 for a code without an
// entry. MMK, JPY, LAK and KRW have none.
int cashDecimalDigits(std::string_view code);

// The amount grouped with "," and exactly the currency's decimals, then a blank and the code:
// "10,000 MMK", "12.50 USD".
std::string formatCashAmount(double amount, std::string_view code);

// The count of notes that the open and close screens edit. Holds only counts from 1 to
// kMaxCount; listeners are told after every change it reports.
class DenominationCountController {
 public:
  static constexpr int kMaxCount = 99'999;

  Subscription addListener(std::function<void()> listener) { return listeners_.add(listener); }

  const std::optional<int>& selected() const { return selected_; }
  // A copy: later changes do not show in it.
  DenominationCounts counts() const { return counts_; }
  int countOf(int denomination) const;
  long long noteCount() const;
  // The sum of denomination times count; whole in every currency.
  double total() const;

  void select(int denomination);
  // A count outside 0 to kMaxCount is ignored without telling anyone; 0 removes the entry.
  void setCount(int denomination, int count);
  // The selected count loses its last digit (345 becomes 34, 7 becomes no entry). Nothing, and
  // nobody told, without a selection or without a count for it.
  void backspace();
  // Removes the selected count; nothing without a selection.
  void clearSelected();
  // All counts go, the selection stays.
  void clearAll();
  // All counts and the selection go.
  void reset();

 private:
  void notify() { listeners_.notify(); }

  DenominationCounts counts_;
  std::optional<int> selected_;
  ListenerList<> listeners_;
};

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_SHIFTS_CASH_COUNT_H_
