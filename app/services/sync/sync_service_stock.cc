// The push of stock operations and waste records.
//
// Both are judged by the answer's status. A stock operation is settled only by its own verdict in
// the answer; a 2xx answer without one leaves it "syncing" to be sent again, and a request without
// a usable answer puts every taken operation back without counting an attempt. A request the
// server refused as a whole (any other status) counts one refusal on each operation it gave no
// verdict, so they back off and give up as every queue does, and the hub shows why; refused for
// the terminal's sign-in (401, 403), they only wait for one: a night signed out must not use up
// the attempts of receipts that failed stock ops could never send again. A waste record is
// settled by any 2xx answer and counted as refused by any other; one without an answer is left as
// it was, so an outage never uses up its attempts.
#include <exception>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "app/core/error_text.h"
#include "app/core/log.h"
#include "app/database/daos/material_dao.h"
#include "app/database/daos/sync_retry_policy.h"
#include "app/services/stock/stock_api_service.h"
#include "app/services/stock/stock_op_outcome.h"
#include "app/services/stock/stock_pending_ops.h"
#include "app/services/sync/push_key.h"
#include "app/services/sync/sync_service.h"
#include "database/tables/pending_stock_ops.h"
#include "database/tables/stock_deltas.h"

namespace morvane {
namespace {

using Json = nlohmann::ordered_json;

// The answer's list under `key`; an absent or non-list member counts as empty.
std::vector<Json> answerList(const Json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end() || !it->is_array()) return {};
  return std::vector<Json>(it->begin(), it->end());
}

std::optional<std::string> clientUuidOf(const Json& entry) {
  if (!entry.is_object()) return std::nullopt;
  auto it = entry.find("client_uuid");
  if (it == entry.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::string wholeRefusalText(int status) {
  return fmt::format(
      "The server refused to save this op (error {}). It will be retried automatically.", status);
}

bool refusedForSignIn(int status) { return status == 401 || status == 403; }

std::string signInRefusalText(int status) {
  return fmt::format(
      "The server did not accept this terminal's sign-in (error {}). The op waits and is sent "
      "again once signed in.",
      status);
}

std::vector<JsonBody> wireForms(const std::vector<PendingStockOp>& ops) {
  std::vector<JsonBody> wire;
  wire.reserve(ops.size());
  for (const auto& op : ops) wire.push_back(StockPendingOps::stockOpWire(op));
  return wire;
}

JsonBody wasteBody(const StockDelta& delta) {
  JsonBody record = JsonBody::object();
  // The record's own id in the body as well as in the Idempotency-Key header: a server that reads
  // only the body then books a write-off resent after a lost answer once.
  record["client_uuid"] = delta.id;
  record["ingredient_id"] = delta.ingredientId;
  // Entered as the operator typed it when known; else the base quantity, written as a positive
  // amount (the ledger keeps waste as an outflow).
  record["quantity"] = delta.enteredQuantity ? *delta.enteredQuantity : -delta.quantityBase;
  record["unit"] = delta.enteredUnit ? JsonBody(*delta.enteredUnit) : JsonBody();
  record["reason"] = delta.reason ? JsonBody(*delta.reason) : JsonBody();
  record["notes"] = delta.notes ? JsonBody(*delta.notes) : JsonBody();
  record["recorded_at"] = delta.createdAt.toIso8601String();
  JsonBody body = JsonBody::object();
  body["waste_record"] = std::move(record);
  return body;
}

}  // namespace

Task<int> SyncService::pushStockOps() {
  StockPendingOps outbox(db());
  auto ops = co_await outbox.takePushableOps();
  co_return co_await pushTakenStockOps(std::move(ops));
}

Task<int> SyncService::pushTakenStockOps(std::vector<PendingStockOp> taken) {
  if (taken.empty()) co_return 0;
  StockPendingOps outbox(db());
  StockApiService stockApi(api());

  std::optional<ApiResponse> response;
  try {
    response = co_await stockApi.pushStockOps(wireForms(taken));
  } catch (...) {
    response.reset();
  }
  if (!response || !response->statusCode || !response->data.is_object()) {
    co_await outbox.requeueAll();
    co_return 0;
  }

  std::map<std::string, const PendingStockOp*> sent;
  for (const auto& op : taken) sent[op.clientUuid] = &op;
  const Json body = response->data;
  auto sentOp = [&sent](const Json& entry) -> const PendingStockOp* {
    const auto id = clientUuidOf(entry);
    if (!id) return nullptr;
    auto it = sent.find(*id);
    return it == sent.end() ? nullptr : it->second;
  };

  int handled = 0;
  std::set<std::string> judged;  // ids of the operations the answer gave a verdict
  for (const Json& entry : answerList(body, "succeeded")) {
    const auto success = stockOpSuccess(entry);
    const PendingStockOp* op = success ? sentOp(entry) : nullptr;
    if (op == nullptr) continue;
    judged.insert(op->id);
    std::optional<Json> document;
    if ((*success)["document"].is_object()) document = (*success)["document"];
    co_await outbox.markDone(op->id, std::move(document));
    ++handled;
  }

  for (const Json& entry : answerList(body, "duplicates")) {
    const PendingStockOp* op = sentOp(entry);
    if (op == nullptr) continue;
    auto result = entry.find("result");
    if (result == entry.end() || !result->is_object()) {
      judged.insert(op->id);
      co_await outbox.markDone(op->id);
      continue;
    }
    if (auto document = result->find("document");
        document != result->end() && document->is_object()) {
      judged.insert(op->id);
      co_await outbox.markDone(op->id, *document);
      ++handled;
      continue;
    }
    const auto outcome = parseStockOpFailure(*result, response->statusCode);
    if (!outcome) continue;
    judged.insert(op->id);
    if (outcome->kind == StockOpOutcomeKind::conflict) {
      co_await outbox.markConflict(op->id, outcome->code.value_or(""), outcome->serverState);
    } else {
      // The server refused it the first time and will keep doing so: an attempt like any
      // refusal, so it is given up after ten instead of being sent for ever.
      co_await outbox.recordRejection(op->id, outcome->text);
    }
  }

  for (const Json& entry : answerList(body, "failed")) {
    const PendingStockOp* op = sentOp(entry);
    if (op == nullptr) continue;
    const auto outcome = parseStockOpFailure(entry, response->statusCode);
    if (!outcome) continue;
    judged.insert(op->id);
    if (outcome->kind == StockOpOutcomeKind::conflict) {
      co_await outbox.markConflict(op->id, outcome->code.value_or(""), outcome->serverState);
    } else {
      co_await outbox.recordRejection(op->id, outcome->text);
    }
    ++handled;
  }

  if (!response->isSuccess()) {
    // Refused as a whole (an expired sign-in, a server fault): left "syncing", they would be sent
    // on every sync with no back-off and nothing said.
    const int status = *response->statusCode;
    const bool signIn = refusedForSignIn(status);
    const std::string text = signIn ? signInRefusalText(status) : wholeRefusalText(status);
    logf("SYNC", "The stock push was refused ({}): {}", status, response->answerSummary());
    for (const auto& op : taken) {
      if (judged.count(op.id) > 0) continue;
      if (signIn) {
        co_await outbox.holdForSignIn(op.id, text);
      } else {
        co_await outbox.recordRejection(op.id, text);
      }
    }
  }
  co_return handled;
}

Task<int> SyncService::pushWasteRecords() {
  const auto thisRun = runCancel();
  MaterialDao& materials = db().materialDao();
  const std::vector<StockDelta> due = co_await materials.getPendingWasteDeltas();
  int accepted = 0;
  for (const StockDelta& delta : due) {
    if (runEnded(thisRun)) break;
    std::optional<std::string> failure;
    try {
      JsonBody body = wasteBody(delta);
      std::string key = pushKey(delta.id, body, delta.lastAttemptAt);
      const ApiResponse response =
          co_await api().postResult("/waste_records", std::move(body), std::move(key));
      if (settles(response, "waste record " + delta.id, {delta.id})) {
        co_await materials.markWasteSynced(delta.id);
        ++accepted;
      } else if (isRejected(response)) {
        failure = rejectionText(response, "Waste record");
      }
    } catch (...) {
      failure = errorText(std::current_exception());
    }
    if (failure) co_await materials.recordWasteFailure(delta.id, *failure);
  }
  co_return accepted;
}

}  // namespace morvane
