/*
 * Turns the stored JSON lines of a stock take into plain view structs, and those into the texts
 * and choices of the counting screen. `lines` parses the items text through viewOf, and byZone and
 * cardSubtitle start from it; the functions that take a vector work on lines already parsed, so a
 * screen can parse once and ask several questions. `banner` stands apart and turns the server's
 * answer to an online action into one sentence. Nothing is kept between calls.
 */
#include "app/services/stock/stock_take_view.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "app/database/stock_payload.h"
#include "app/services/api/api_response.h"
#include "app/services/stock/stock_lines.h"
#include "app/utils/formatters.h"
#include "app/utils/number_text.h"
#include "app/utils/text.h"
#include "database/tables/stock_takes.h"

namespace morvane {
namespace {

using Json = nlohmann::ordered_json;

// A missing field and one that does not read as a number both end as nullopt.
std::optional<double> numberAt(const Json& object, const char* key) {
  const Json* value = stockLineField(object, key);
  return value ? stockNumber(*value) : std::nullopt;
}

StockTakeLineView viewOf(const Json& line) {
  StockTakeLineView view;
  view.id = stockLineText(line, "id").value_or("");
  view.zone = stockLineText(line, "zone");
  // Presence and value are kept apart: a "counted_quantity" of "abc" sets countedPresent but
  // leaves `counted` empty, so cardSubtitle includes the line and `progress` does not.
  view.countedPresent = stockLineField(line, "counted_quantity") != nullptr;
  view.counted = numberAt(line, "counted_quantity");
  view.system = numberAt(line, "system_quantity");
  view.reviewStatus = stockLineText(line, "review_status");
  // Needs view.id and view.zone set above. A line named "Rice" in zone "Bar" reads "Rice — Bar".
  view.title = stockLineText(line, "item_name").value_or(view.id);
  if (view.zone) view.title += " — " + *view.zone;
  const Json* item = stockLineField(line, "product");
  // The ingredient is tried only when there is no product field; a product that is present but not
  // an object is not replaced by it.
  if (item == nullptr) item = stockLineField(line, "ingredient");
  if (item != nullptr && item->is_object()) {
    view.itemId = stockLineText(*item, "id");
    view.itemName = stockLineText(*item, "name").value_or(view.id);
  }
  return view;
}

// A line without a review status belongs to no set, so it is neither offered for review nor sent
// for recount.
bool isOneOf(const std::optional<std::string>& status, std::initializer_list<const char*> set) {
  if (!status) return false;
  return std::any_of(set.begin(), set.end(), [&](const char* s) { return *status == s; });
}

}  // namespace

std::vector<StockTakeLineView> StockTakeView::lines(const std::string& itemsJson) {
  std::vector<StockTakeLineView> out;
  for (const Json& line : stockItemList(itemsJson)) out.push_back(viewOf(line));
  return out;
}

std::vector<StockTakeLineView> StockTakeView::byZone(const std::string& itemsJson) {
  auto out = lines(itemsJson);
  // Zones compare byte by byte, so capitals sort before small letters: "Walk-in" comes before
  // "bar", and "Bar" and "bar" are two zones.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    return a.zone.value_or("") < b.zone.value_or("");
  });
  return out;
}

std::string StockTakeView::cardTitle(const StockTake& take) {
  return take.scopeType + " count · " + take.status;
}

std::string StockTakeView::cardSubtitle(const StockTake& take) {
  const auto all = lines(take.itemsJson);
  const auto counted =
      std::count_if(all.begin(), all.end(), [](const auto& l) { return l.countedPresent; });
  std::string text = std::to_string(counted) + " of " + std::to_string(all.size()) + " counted";
  if (take.blindCount) text += " · blind";
  if (take.locationName) text += " · " + *take.locationName;
  return text;
}

std::string StockTakeView::progress(const std::vector<StockTakeLineView>& lines) {
  std::set<std::string> zones;
  int counted = 0;
  for (const auto& line : lines) {
    // This tests whether a figure exists, not its value: a shelf counted at 0 is counted.
    if (line.counted) ++counted;
    // Lines without a zone share one entry, so lines in "Bar", "Bar" and no zone make 2 zones.
    zones.insert(line.zone.value_or("Unzoned"));
  }
  return std::to_string(counted) + " of " + std::to_string(lines.size()) + " counted · " +
         std::to_string(zones.size()) + " zone(s)";
}

bool StockTakeView::showsSystemFigures(const StockTake& take) {
  return !(take.blindCount && take.status == "in_progress");
}

// A dash means no readable count and differs from "counted: 0". This function does not know the
// take, so the caller has to work out `showSystem` with showsSystemFigures, or a blind count would
// reveal its figures.
std::string StockTakeView::subtitle(const StockTakeLineView& line, bool showSystem) {
  std::string text = "counted: " + (line.counted ? Formatters::trim(*line.counted) : "—");
  if (line.reviewStatus) text += " · " + *line.reviewStatus;
  if (showSystem && line.system) text += " · system: " + Formatters::trim(*line.system);
  return text;
}

// Narrower than the set in recountIds: when every line is "recounted" this is false, though
// recountIds still lists them all.
bool StockTakeView::hasLinesForReview(const std::vector<StockTakeLineView>& lines) {
  return std::any_of(lines.begin(), lines.end(), [](const auto& l) {
    return isOneOf(l.reviewStatus, {"flagged", "awaiting_recount"});
  });
}

std::vector<std::string> StockTakeView::recountIds(const std::vector<StockTakeLineView>& lines) {
  std::vector<std::string> ids;
  for (const auto& line : lines) {
    if (isOneOf(line.reviewStatus, {"flagged", "awaiting_recount", "recounted"})) {
      ids.push_back(line.id);
    }
  }
  return ids;
}

std::vector<StockTakeLineView> StockTakeView::linesOfItem(
    const std::vector<StockTakeLineView>& lines, const std::string& itemId) {
  std::vector<StockTakeLineView> out;
  for (const auto& line : lines) {
    // A line without an item id equals no text, so it is never matched, not even by an empty
    // `itemId`.
    if (line.itemId == itemId) out.push_back(line);
  }
  return out;
}

std::optional<double> StockTakeView::countFromText(const std::string& text) {
  // A count has no default: an empty field counts nothing.
  const TypedField field = readTypedField(text);
  // 0 is a valid count and passes; "" and "-2" give nothing. The ceiling is not tested here.
  if (field.state != TypedField::State::number || field.value < 0) return std::nullopt;
  return field.value;
}

// The order decides the wording: success and the known error codes first, then no answer, then the
// server's own message, and last the bare status. A submit refused with "count_pending_review"
// thus gets the sentence below even if the server sent a message too.
std::string StockTakeView::banner(StockTakeAction action, const ApiResponse& response) {
  const auto code = response.errorCode();
  switch (action) {
    case StockTakeAction::submit:
      if (response.isSuccess()) return "Count submitted — variances posted on the server.";
      if (code == "count_pending_review") {
        return "Flagged variances — the count is held for a manager to approve or recount.";
      }
      break;
    case StockTakeAction::recount:
      if (response.isSuccess()) {
        return "Flagged lines sent back for a second count (the first count is kept).";
      }
      break;
    case StockTakeAction::approve:
      if (response.isSuccess()) return "Approved — variances posted.";
      if (code == "approver_conflict") {
        return "You counted on this count — a second user must approve.";
      }
      if (code == "recount_required") return "Some flagged lines still need a second count first.";
      break;
  }
  // No answer at all: a status would only say "null" to the operator.
  if (!response.statusCode) {
    switch (action) {
      case StockTakeAction::submit:
        return std::string(kUnreachable) + " — the count was not submitted.";
      case StockTakeAction::recount:
        return std::string(kUnreachable) + " — nothing was sent for recount.";
      case StockTakeAction::approve:
        return std::string(kUnreachable) + " — the count was not approved.";
    }
  }
  if (auto message = response.errorMessage()) return *message;
  // The status can be read without a test because each action has already returned above when
  // there was none.
  const std::string status = std::to_string(*response.statusCode);
  switch (action) {
    case StockTakeAction::submit:
      return "The server refused to submit the count (error " + status + ").";
    case StockTakeAction::recount:
      return "Recount refused (error " + status + ").";
    case StockTakeAction::approve:
      return "Approval refused (error " + status + ").";
  }
  // Reached only by a value outside the enum, since each action returns in the switch.
  return {};
}

std::string StockTakeView::countsStillWaiting(int waiting) {
  return std::to_string(waiting) +
         " count(s) still waiting to reach the server — the count was not submitted. "
         "Submit again once they have synced.";
}

}  // namespace morvane
