// The keypad rules of a cash count, the same for the opening float and the closing count: what each
// key does to the selected note's count or to a typed total, and which refusal the keypad shows.
#ifndef MORVANE_APP_SERVICES_SHIFTS_CASH_KEYS_H_
#define MORVANE_APP_SERVICES_SHIFTS_CASH_KEYS_H_

#include <optional>
#include <string>
#include <vector>

#include "app/services/shifts/cash_count.h"

namespace morvane {

// At most this many whole digits in a typed total.
inline constexpr std::size_t kMaxCashWholeDigits = 10;

// One key ("0"-"9", "clear", "backspace"; others do nothing) on the selected note's count; nothing
// without a selection. `replaceNext` is whether the next digit starts a fresh count; it is kept
// when a key is refused. Gives the hint of a refused key.
std::optional<std::string> applyNoteKey(DenominationCountController& count, bool& replaceNext,
                                        const std::string& key);

// One key ("0"-"9", "00", ".", "clear", "backspace") on a total typed with at most `decimals`
// fraction digits. Gives the hint of a refused key, leaving the text as it was.
std::optional<std::string> applyTotalKey(std::string& amountText, const std::string& key,
                                         int decimals);

// The note after `selected` in list order, wrapping from the last to the first; the first when
// nothing (or a note not in the list) is selected; nothing for an empty list.
std::optional<int> nextNoteAfter(const std::vector<int>& notes, const std::optional<int>& selected);

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_SHIFTS_CASH_KEYS_H_
