// How a stock take and its lines read on the counting screen, and the words of the online
// actions' outcomes. Lines are read leniently: a figure is a number or a numeric text, anything
// else counts as absent.
#ifndef MORVANE_APP_SERVICES_STOCK_STOCK_TAKE_VIEW_H_
#define MORVANE_APP_SERVICES_STOCK_STOCK_TAKE_VIEW_H_

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/utils/input_bounds.h"

namespace morvane {

struct ApiResponse;
struct StockTake;

// One line of a take as the screen shows it.
struct StockTakeLineView {
  std::string id;
  std::string title;  // the item name (else the line id), " — " and the zone
  std::optional<std::string> zone;
  bool countedPresent = false;    // "counted_quantity" is there, whatever its value
  std::optional<double> counted;  // ... and reads as a number
  std::optional<double> system;
  std::optional<std::string> reviewStatus;
  // The counted item: the "product" map, else the "ingredient" map.
  std::optional<std::string> itemId;
  std::string itemName;  // the item's name, else the line id
};

enum class StockTakeAction { submit, recount, approve };

struct StockTakeView {
  static constexpr const char* kBlindNote = "Blind count — system figures are withheld.";
  static constexpr const char* kHeldForReview =
      "Held for review — a manager must approve before the variances post.";
  static constexpr const char* kNotOnCount = "This product is not on the count.";
  static constexpr const char* kUnreachable = "The server could not be reached";

  // Every line of the take, in stored order.
  static std::vector<StockTakeLineView> lines(const std::string& itemsJson);
  // The same, sorted by zone text (unzoned as the empty text, so first); equal zones keep order.
  static std::vector<StockTakeLineView> byZone(const std::string& itemsJson);

  // "<scope> count · <status>" and "<counted> of <lines> counted[ · blind][ · <location>]".
  static std::string cardTitle(const StockTake& take);
  static std::string cardSubtitle(const StockTake& take);
  // "<counted> of <lines> counted · <zones> zone(s)"; only figures that read count here.
  static std::string progress(const std::vector<StockTakeLineView>& lines);
  // System figures are withheld exactly while a blind take is still being counted.
  static bool showsSystemFigures(const StockTake& take);
  static std::string subtitle(const StockTakeLineView& line, bool showSystem);
  // Whether the review buttons are offered: a line "flagged" or "awaiting_recount".
  static bool hasLinesForReview(const std::vector<StockTakeLineView>& lines);
  // The ids sent back for a recount: lines "flagged", "awaiting_recount" or "recounted".
  static std::vector<std::string> recountIds(const std::vector<StockTakeLineView>& lines);
  // The lines that count `itemId` (as product or ingredient), in stored order.
  static std::vector<StockTakeLineView> linesOfItem(const std::vector<StockTakeLineView>& lines,
                                                    const std::string& itemId);

  // The count typed in the dialog, read as every typed number is ("1,500" is 1500): nothing for
  // an empty field, a negative count or anything else.
  static std::optional<double> countFromText(const std::string& text);
  // The most one line can be counted at: a wedge scan typed into the field reads as a count too.
  static constexpr double kCountCeiling = kStockQuantityCeiling;
  static constexpr const char* kCountNotANumber =
      "Nothing was counted: type the count as a number, such as 12 or 1,500.";
  static constexpr const char* kCountBelowZero =
      "Nothing was counted: a count cannot be below 0 — type what is on the shelf.";
  static constexpr const char* kCountPastCeiling =
      "A count above 1,000,000 is not taken — check the figure on the shelf.";

  // The banner after an online action.
  static std::string banner(StockTakeAction action, const ApiResponse& response);
  // Submit refused locally: counts of this take still wait in the stock outbox.
  static std::string countsStillWaiting(int waiting);
};

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_STOCK_STOCK_TAKE_VIEW_H_
