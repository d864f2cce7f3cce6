// A guest's folio as the server states it: the charges of one stay, what was paid, and the
// charges grouped by the outlet that made them.
#ifndef MORVANE_APP_MODELS_FOLIO_H_
#define MORVANE_APP_MODELS_FOLIO_H_

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace morvane {

struct FolioLineItem {
  std::string outletType = "pos";
  std::string description;  // may be empty
  double quantity = 1;
  double amount = 0;

  // "outlet_type" ("pos" when missing); "description", else "name"; "quantity" (1); "amount" (0).
  // A number given as text is read from it; a text that is no number takes the default.
  static FolioLineItem fromJson(const nlohmann::json& json);
  bool operator==(const FolioLineItem&) const = default;
};

struct FolioData {
  std::string guestName;
  std::string roomName;
  std::vector<FolioLineItem> lines;  // in the server's order
  double totalAmount = 0;
  double amountPaid = 0;
  double balance = 0;  // totalAmount less amountPaid

  // Without "total_amount" the total is the sum of the lines read. A charge that is not an object
  // is left out with a log line; throws std::runtime_error for a "charges" that is not a list.
  static FolioData fromJson(const nlohmann::json& json);

  // Each outlet with the sum of its lines, in the order of each outlet's first line.
  std::vector<std::pair<std::string, double>> outletSubtotals() const;
  // Each outlet with its lines in folio order, in the order of each outlet's first line.
  std::vector<std::pair<std::string, std::vector<FolioLineItem>>> groupedByOutlet() const;
};

// Whether a guest's folio, as the server sent it, holds one charge posted to it. `indistinct`: the
// folio was read, but it names no transactions and holds lines like the charge that another
// charge (of this terminal, another till or the front desk) may equally have put there, so it
// cannot tell; only a resend under the charge's own key, or staff who look at the folio, can.
enum class FolioHolding { holds, lacks, unknown, indistinct };
struct FolioMatch {
  FolioHolding holding = FolioHolding::unknown;
  std::string serverChargeId;  // of the matching line, when it names one
  // The matching line as staff read it on the folio ("Green Tea ×2 · 2,000 K · charge-2"), when
  // one holds the charge.
  std::string line;
};
// Another charge of this terminal to the same stay, as the line count sees it.
struct FolioRival {
  std::string outletType;
  nlohmann::json items;    // as the charge stores them
  bool confirmed = false;  // the server confirmed it: its lines are on the folio
};
// A folio longer than this is not read line by line: a stay never runs to it, and a server that
// sends more would hold the terminal while it is counted.
inline constexpr std::size_t kMaxFolioLines = 20000;

// A folio whose lines name the transaction they were posted under is judged by that name alone
// (`transactionIds`: the ids the charge went out under): only a line naming one holds it.
// Otherwise the lines are only counted, and a count never confirms: every item of the charge
// ("description", "quantity", "unit_price") needs lines of its outlet with the same description,
// quantity and amount beyond those that this terminal's confirmed charges to the stay (`rivals`)
// account for. Fewer than that, it lacks; enough, it is indistinct, as another till's or the
// front desk's identical charge reads the same. A folio that is no object with a "charges" list,
// or longer than kMaxFolioLines, says nothing. Each folio line is read once.
FolioMatch matchFolioCharge(const nlohmann::json& folio,
                            const std::vector<std::string>& transactionIds,
                            const std::string& outletType, const nlohmann::json& items,
                            const std::vector<FolioRival>& rivals = {});

}  // namespace morvane

#endif  // MORVANE_APP_MODELS_FOLIO_H_
