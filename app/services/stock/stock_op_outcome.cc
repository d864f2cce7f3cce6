/*
 * Turns the server's answer for each queued stock operation into a form the app can store and
 * show. parseStockOpFailure sorts a refusal into a conflict or a rejection and passes it to the
 * matching factory, which picks the operator's text; conflicts get theirs from conflictRemedy.
 * stockOpSuccess reduces an accepted entry to a fixed set of members. The functions keep no state,
 * and malformed input gives an empty optional or a default value.
 */
#include "app/services/stock/stock_op_outcome.h"

#include <array>
#include <string_view>
#include <utility>

#include "app/database/master_record.h"
#include "app/utils/json_fields.h"

namespace morvane {
namespace {

using Json = nlohmann::ordered_json;

// These codes make a refusal a conflict even when the answer has no "conflict" member. A code
// added here also needs its text in conflictRemedy, or the operator sees the general one.
constexpr std::array<std::string_view, 4> kConflictCodes = {"po_closed", "count_completed",
                                                            "transfer_cancelled", "stale_version"};

// A member as text: a text as it is, another value in its JSON form, empty when absent or null.
std::string textForm(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return {};
  return MasterRecord::textOf(*it);
}

}  // namespace

// The server's own text is used only when the code is missing or not listed here. The code itself
// is not kept in the outcome.
StockOpOutcome StockOpOutcome::rejection(const std::optional<std::string>& code,
                                         const std::optional<std::string>& serverText) {
  StockOpOutcome outcome;
  outcome.kind = StockOpOutcomeKind::rejection;
  const std::string known = code.value_or("");
  if (known == "period_locked") {
    outcome.text =
        "The stock period is closed for this date — this op cannot be applied. See the business "
        "cut-off setting.";
  } else if (known == "negative_stock_blocked") {
    outcome.text =
        "Applying this would take the stock below zero and negative stock is not allowed for "
        "this business.";
  } else if (known == "not_authorized") {
    outcome.text =
        "Your role is not permitted to perform this action — ask someone with inventory rights "
        "to review this op.";
  } else if (known == "document_not_reversible") {
    outcome.text = "The document is in a state that cannot accept this op.";
  } else if (known == "invalid_stock_op") {
    outcome.text = "The queued op was incomplete or malformed — it cannot be applied as queued.";
  } else if (known == "internal_error") {
    outcome.text =
        "The server could not apply this op (its error, not yours). It was recorded and will be "
        "retried.";
  } else {
    outcome.text = serverText.value_or("The server refused this op.");
  }
  return outcome;
}

StockOpOutcome StockOpOutcome::conflict(std::string code, Json serverState) {
  StockOpOutcome outcome;
  outcome.kind = StockOpOutcomeKind::conflict;
  // Anything but an object becomes an empty object, so the lookups below and later readers can
  // rely on its shape. Without a status the text shows "?", as in: The purchase order is "?".
  if (!serverState.is_object()) serverState = Json::object();
  const std::string status = serverState.contains("status") && !serverState["status"].is_null()
                                 ? MasterRecord::textOf(serverState["status"])
                                 : std::string("?");
  // The text must be made before the next line moves `code` away.
  outcome.text = StockOps::conflictRemedy(code, status);
  outcome.code = std::move(code);
  outcome.serverState = std::move(serverState);
  return outcome;
}

std::string StockOps::conflictRemedy(const std::string& code, const std::string& status) {
  if (code == "po_closed") {
    return "The purchase order is \"" + status +
           "\" and can no longer be received against. What you queued was not applied — confirm "
           "it did not reach the server and discard it.";
  }
  if (code == "count_completed") {
    return "The count is \"" + status +
           "\" and no longer accepts new numbers. Your queued count was not applied — discard it "
           "or check the count before deleting anything.";
  }
  if (code == "transfer_cancelled") {
    return "The transfer was cancelled while you were offline. Your queued receipt was not "
           "applied — discard it.";
  }
  if (code == "stale_version") {
    return "The document changed after this tablet mirrored it. Retry so yours applies against "
           "the fresh state, or drop your change.";
  }
  // Reached when the server's "conflict" member names a code not handled above.
  return "Re-read the document and decide.";
}

// The client id ties the answer to the queued operation, so an entry without one is dropped. The
// other members are always set: a server id of 57 becomes "57", a missing one becomes an empty
// text, and a document that is not an object becomes null.
std::optional<Json> stockOpSuccess(const Json& entry) {
  if (!entry.is_object()) return std::nullopt;
  const auto clientUuid = jsonText(entry, "client_uuid");
  if (!clientUuid) return std::nullopt;
  Json success = Json::object();
  success["client_uuid"] = *clientUuid;
  success["op_type"] = jsonText(entry, "op_type").value_or("");
  success["server_id"] = textForm(entry, "server_id");
  success["status"] = textForm(entry, "status");
  auto document = entry.find("document");
  success["document"] = document != entry.end() && document->is_object() ? *document : Json();
  return success;
}

std::optional<StockOpOutcome> parseStockOpFailure(const Json& failure, std::optional<int> status) {
  if (!status || !failure.is_object()) return std::nullopt;
  const auto code = jsonText(failure, "code");
  const auto conflict = jsonText(failure, "conflict");
  Json server = Json::object();
  if (auto it = failure.find("server"); it != failure.end() && it->is_object()) server = *it;
  bool knownConflict = false;
  for (std::string_view known : kConflictCodes) knownConflict |= code && *code == known;
  // A "conflict" text wins over the code: "period_locked" with conflict "po_closed" is a conflict.
  // Past this check either `conflict` is set or `code` matched a known one, which is why `*code`
  // below can be read.
  if (!conflict && !knownConflict) {
    return StockOpOutcome::rejection(code, jsonText(failure, "error"));
  }
  return StockOpOutcome::conflict(conflict ? *conflict : *code, std::move(server));
}

}  // namespace morvane
