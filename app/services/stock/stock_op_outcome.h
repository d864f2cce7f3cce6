// Readers of the server's per-operation answers to a stock push, and the operator's texts for the
// operations it refused.
//
// A refusal is either a conflict (the document moved on under the queued work: the operator must
// decide, so the operation waits for review) or a rejection (the operation cannot be applied as
// it stands: it is retried, and given up after ten). The fixed texts for the known codes win over
// the server's own words, because the server's words are written for its logs.
#ifndef MORVANE_APP_SERVICES_STOCK_STOCK_OP_OUTCOME_H_
#define MORVANE_APP_SERVICES_STOCK_STOCK_OP_OUTCOME_H_

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace morvane {

enum class StockOpOutcomeKind { rejection, conflict };

struct StockOpOutcome {
  using Json = nlohmann::ordered_json;

  StockOpOutcomeKind kind = StockOpOutcomeKind::rejection;
  std::string text;                   // the operator's text
  std::optional<std::string> code;    // conflicts only
  Json serverState = Json::object();  // conflicts only; empty when the server sent none

  static StockOpOutcome rejection(const std::optional<std::string>& code,
                                  const std::optional<std::string>& serverText);
  static StockOpOutcome conflict(std::string code, Json serverState);
};

struct StockOps {
  // The operator's text of a conflict; `status` is the document's status as the server sent it.
  static std::string conflictRemedy(const std::string& code, const std::string& status);
};

// One entry of the answer's "succeeded" list as {"client_uuid", "op_type", "server_id", "status",
// "document"}; nothing unless the entry is an object whose "client_uuid" is a text.
std::optional<nlohmann::ordered_json> stockOpSuccess(const nlohmann::ordered_json& entry);

// One refusal ("failed" entry or a duplicate's "result"); nothing when the answer had no status
// or the failure is not an object.
std::optional<StockOpOutcome> parseStockOpFailure(const nlohmann::ordered_json& failure,
                                                  std::optional<int> status);

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_STOCK_STOCK_OP_OUTCOME_H_
