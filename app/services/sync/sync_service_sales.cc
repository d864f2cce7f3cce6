// The push of sales and voids, and the heartbeat.
//
// The push judges an answer by its status and body. Only a 2xx answer in JSON whose per-sale lists
// name sales of the batch settles them; a sale the answer does not name, and every sale of a 2xx
// answer without those lists (a login page, a stranger's server), stays pending without an
// attempt. A
// refusal of the whole batch counts one failed attempt on each of its sales, so that a batch the
// server keeps refusing is given up after ten attempts and shows in the failed sales, and the
// sales behind it get their turn while its sales wait out their back-off. No answer at all counts
// nothing: the batch goes again with the next run, under the same Idempotency-Key, and the server
// recognises sales it already holds by their client_uuid.
#include <glib.h>

#include <cmath>
#include <exception>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/core/error_text.h"
#include "app/core/log.h"
#include "app/database/daos/sync_dao.h"
#include "app/database/daos/sync_retry_policy.h"
#include "app/database/daos/transaction_dao.h"
#include "app/models/payment_state.h"
#include "app/services/sync/rejection_error.h"
#include "app/services/sync/sale_push_payload.h"
#include "app/services/sync/sync_service.h"
#include "app/utils/json_fields.h"
#include "app/utils/number_text.h"

namespace morvane {

namespace {

using nlohmann::json;

// An answer in which the server judged the request itself. Missing or expired rights,
// throttling, a timeout and the server's own errors say nothing about the rows sent, so they
// count no attempt.
bool isRefusal(const ApiResponse& response) {
  if (!response.statusCode) return false;
  const int status = *response.statusCode;
  return status >= 400 && status < 500 && status != 401 && status != 403 && status != 408 &&
         status != 429;
}

std::string refusalText(const ApiResponse& response, std::string_view what) {
  if (auto message = response.errorMessage()) return *message;
  return fmt::format("The server refused {} (HTTP {})", what, *response.statusCode);
}

bool hasOutcomeLists(const json& data) {
  return data.is_object() &&
         (data.contains("succeeded") || data.contains("duplicates") || data.contains("failed"));
}

json listOf(const json& data, const char* key) {
  auto it = data.find(key);
  if (it == data.end() || it->is_null()) return json::array();
  if (!it->is_array())
    throw std::runtime_error(fmt::format("sync/push: \"{}\" is not a list", key));
  return *it;
}

std::string clientUuidOf(const json& entry) {
  if (!entry.is_object()) throw std::runtime_error("sync/push: an entry is not an object");
  auto it = entry.find("client_uuid");
  if (it == entry.end() || !it->is_string()) {
    throw std::runtime_error("sync/push: an entry has no text client_uuid");
  }
  return it->get<std::string>();
}

std::optional<double> serverTotalOf(const json& entry) {
  auto it = entry.find("grand_total");
  if (it == entry.end()) return std::nullopt;
  if (it->is_number()) return it->get<double>();
  if (it->is_string()) return parseReal(it->get<std::string>());
  return std::nullopt;
}

std::optional<std::string> serverStatusOf(const json& entry) {
  auto it = entry.find("status");
  if (it == entry.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::string failureTextOf(const json& entry) {
  auto it = entry.find("error");
  if (it == entry.end() || it->is_null()) return "Unknown error";
  if (it->is_string()) return it->get<std::string>();
  return it->dump();
}

// Stable while the batch, its body and its sales' attempt counts stay the same: a batch re-sent
// after a lost answer carries the same key, and a batch sent again after a counted refusal, or
// with a sale adjusted since, does not, so a server that remembers its answers by key replays the
// former and judges the latter anew.
std::string batchKey(const std::vector<Transaction>& batch, const JsonBody& body) {
  std::string material;
  for (const Transaction& sale : batch) {
    material += fmt::format("{}|{}|{}\n", sale.id, sale.syncAttempts, realText(sale.grandTotal));
  }
  material += body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, material.c_str(),
                                                static_cast<gssize>(material.size()));
  std::string key = std::string("sales-") + digest;
  g_free(digest);
  return key;
}

// The database jobs are built outside the coroutines that await them: a lambda with captures
// inside a co_await expression is destroyed twice by GCC 12.
Task<JsonBody> readSaleWires(AppDatabase& db, std::vector<Transaction> batch,
                             std::optional<std::string> location) {
  TransactionDao& sales = db.transactionDao();
  return db.run([&sales, batch = std::move(batch), location = std::move(location)](Connection& c) {
    JsonBody list = JsonBody::array();
    for (const Transaction& sale : batch) {
      list.push_back(saleWire(sale, sales.getItemsForTransaction(c, sale.id),
                              sales.getPaymentsForTransaction(c, sale.id), location));
    }
    return list;
  });
}

Task<void> bumpSaleFailures(AppDatabase& db, std::vector<std::string> ids, std::string error,
                            DateTime now) {
  return db.transaction([ids = std::move(ids), error = std::move(error), now](Connection& c) {
    for (const std::string& id : ids) {
      SyncRetryPolicy::bumpFailure(c, "transactions", id, error, now);
    }
  });
}

Task<void> bumpVoidFailure(AppDatabase& db, std::string id, std::string error, DateTime now) {
  return db.run([id = std::move(id), error = std::move(error), now](Connection& c) {
    SyncRetryPolicy::bumpVoidFailure(c, id, error, now);
  });
}

// Marks the accepted sales (with their warnings) and counts the refused ones, in one transaction.
// A sale the server took before whose payments were changed here since (a hand-back from the
// drawer written into it): "already held" says the server keeps its first copy, not these
// payments, so the books disagree until staff settle it. None when nothing was changed so.
std::optional<std::string> changedSinceAccepted(Connection& c, const TransactionDao& sales,
                                                const std::string& id) {
  for (const TransactionPayment& p : sales.getPaymentsForTransaction(c, id)) {
    if (p.gatewayStatus != kHandedBackFromDrawer) continue;
    const json held = {
        {"code", "changed_since_accepted"},
        {"error",
         "The server already holds this sale as it was first sent and did not take the payments "
         "changed here since (a hand-back from the drawer). Check the drawer and the guest's "
         "folio, then void and reconcile it."}};
    return held.dump();
  }
  return std::nullopt;
}

Task<void> storeOutcome(AppDatabase& db, SyncService::PushOutcome outcome, DateTime now) {
  TransactionDao& sales = db.transactionDao();
  return db.transaction([&sales, outcome = std::move(outcome), now](Connection& c) {
    for (const auto& mark : outcome.marks) {
      sales.markTransactionSynced(c, mark.id, mark.serverId, mark.serverTxnNumber, now);
      if (mark.warning) sales.recordSyncWarning(c, mark.id, *mark.warning);
      std::optional<std::string> refusal = mark.refusal;
      if (!refusal && mark.heldAsFirstSent) refusal = changedSinceAccepted(c, sales, mark.id);
      if (refusal) sales.holdSyncedForReview(c, mark.id, *refusal);
    }
    for (const auto& [id, error] : outcome.failures) {
      SyncRetryPolicy::bumpFailure(c, "transactions", id, error, now);
    }
  });
}

// The refusal that keeps a sale before staff when the server answered a retry of a sale whose
// totals disagreed without naming its total: its figures stand as first booked, and the words say
// the retry could not settle it. None for a sale held for any other reason.
std::optional<std::string> stillDisagreeing(const std::optional<std::string>& refusal) {
  const RejectionError earlier = RejectionError::parse(refusal);
  if (earlier.code() != "totals_disagree" || !earlier.payload()) return std::nullopt;
  const std::optional<double> server = earlier.serverGrandTotal();
  const std::optional<double> tendered = jsonNumber(*earlier.payload(), "tendered_total");
  if (!server || !tendered) return earlier.raw();
  const json held = {
      {"code", "totals_disagree"},
      {"error", fmt::format("Sent again, the server answered that it holds this sale without "
                            "naming its total. This till took {} and the server booked {}. "
                            "Check what the customer paid, then void and reconcile it.",
                            RejectionError::formatMoney(*tendered),
                            RejectionError::formatMoney(*server))},
      {"payload", *earlier.payload()}};
  return held.dump();
}

JsonBody pushBody(const std::string& deviceId, JsonBody transactions) {
  JsonBody body = JsonBody::object();
  body["device_id"] = deviceId;
  body["transactions"] = std::move(transactions);
  return body;
}

}  // namespace

Task<std::pair<std::string, std::optional<std::string>>> SyncService::currentDevice() {
  auto registration = co_await db().syncDao().getDeviceRegistration();
  if (!registration) co_return std::make_pair(deviceId_, std::optional<std::string>());
  co_return std::make_pair(registration->deviceId, registration->locationId);
}

Task<int> SyncService::pushTransactions() {
  // A run that has ended (given up while this push waited) leaves the count to the run after it.
  const auto thisRun = runCancel();
  TransactionDao& sales = db().transactionDao();
  const std::vector<Transaction> batch = co_await sales.getUnsyncedTransactions();
  if (batch.empty()) co_return 0;

  const auto device = co_await currentDevice();
  JsonBody wire = co_await readSaleWires(db(), batch, device.second);

  JsonBody body = pushBody(device.first, std::move(wire));
  std::string key = batchKey(batch, body);
  const ApiResponse response =
      co_await api().postResult("/sync/push", std::move(body), std::move(key));
  if (!response.isSuccess()) {
    if (isRefusal(response)) {
      std::vector<std::string> ids;
      for (const Transaction& sale : batch) ids.push_back(sale.id);
      const std::string text = refusalText(response, "the batch of sales");
      logf("SYNC", "Sale batch of {} refused: {}", batch.size(), text);
      co_await countBatchRefusal(std::move(ids), text);
    } else if (!runEnded(thisRun)) {
      noteUnansweredSales(static_cast<int>(batch.size()));
    }
    co_return 0;
  }

  // What the answer says is gathered first and stored in one transaction: one commit per batch
  // rather than one per sale.
  PushOutcome outcome;
  std::exception_ptr fault;
  const json& data = response.data;
  if (!response.hasObjectBody() || !hasOutcomeLists(data)) {
    logf("SYNC", "No usable answer to the sale push: {}", response.answerSummary());
    noteUnansweredSales(static_cast<int>(batch.size()));
    co_return 0;
  }
  try {
    readOutcome(data, batch, outcome);
  } catch (...) {
    // The entries read before the fault are still stored; the fault then ends the run.
    fault = std::current_exception();
  }
  const DateTime now = DateTime::fromTimePoint(db().clock().now());
  const int count = static_cast<int>(outcome.marks.size());
  // Sales the answer does not name stay queued as if it had not come.
  const std::size_t named = outcome.marks.size() + outcome.failures.size();
  if (named < batch.size()) noteUnansweredSales(static_cast<int>(batch.size() - named));
  co_await storeOutcome(db(), std::move(outcome), now);
  if (fault) std::rethrow_exception(fault);
  co_return count;
}

void SyncService::readOutcome(const nlohmann::json& data, const std::vector<Transaction>& batch,
                              PushOutcome& outcome) {
  std::unordered_map<std::string, const Transaction*> byId;
  for (const Transaction& sale : batch) byId[sale.id] = &sale;

  // Each sale is settled by the first entry naming it; an entry naming anything else settles
  // nothing.
  const auto take = [&byId](const json& entry) -> const Transaction* {
    const std::string id = clientUuidOf(entry);
    auto found = byId.find(id);
    if (found == byId.end()) {
      logf("SYNC", "sync/push answer names sale {} that was not in the batch; ignored", id);
      return nullptr;
    }
    const Transaction* sale = found->second;
    byId.erase(found);
    return sale;
  };
  for (const json& entry : listOf(data, "succeeded")) {
    const auto serverId = jsonTextOrThrow(entry, "server_id", "sync/push: ");
    const auto number = jsonTextOrThrow(entry, "txn_number", "sync/push: ");
    const Transaction* sale = take(entry);
    if (sale == nullptr) continue;
    SaleMark mark{sale->id, serverId, number, {}, {}};
    reconcileServerTotals(sale->stampCardId, serverStatusOf(entry), serverTotalOf(entry),
                          sale->grandTotal, mark);
    outcome.marks.push_back(std::move(mark));
  }
  for (const json& entry : listOf(data, "duplicates")) {
    const Transaction* sale = take(entry);
    if (sale == nullptr) continue;
    SaleMark mark{sale->id, {}, {}, {}, {}};
    const std::optional<double> serverTotal = serverTotalOf(entry);
    reconcileServerTotals(sale->stampCardId, serverStatusOf(entry), serverTotal, sale->grandTotal,
                          mark);
    // A sale held before staff because the server booked another total is settled only by the
    // server's figure: "already held" alone does not say the two books now agree.
    if (!serverTotal) mark.refusal = stillDisagreeing(sale->lastSyncError);
    mark.heldAsFirstSent = sale->syncedAt.has_value();
    outcome.marks.push_back(std::move(mark));
  }
  for (const json& entry : listOf(data, "failed")) {
    if (const Transaction* sale = take(entry)) {
      outcome.failures.emplace_back(sale->id, failureTextOf(entry));
    }
  }
}

Task<void> SyncService::countBatchRefusal(std::vector<std::string> ids, std::string error) {
  const DateTime now = DateTime::fromTimePoint(db().clock().now());
  co_await bumpSaleFailures(db(), std::move(ids), std::move(error), now);
}

// A sale whose total the server booked otherwise is not settled quietly: the customer paid what
// this till asked, and the books must hold the same. It stays the server's (its id is kept, so a
// retry is a duplicate) and goes to the failed sales, where staff check it and reconcile it.
void SyncService::reconcileServerTotals(const std::optional<std::string>& stampCardId,
                                        const std::optional<std::string>& serverStatus,
                                        std::optional<double> serverTotal, double localTotal,
                                        SaleMark& mark) {
  if (!serverTotal) return;
  const bool totalsAgree = std::fabs(*serverTotal - localTotal) <= 0.01;
  const bool statusFine = !serverStatus || *serverStatus == "completed";
  if (totalsAgree && statusFine) return;

  if (totalsAgree) {
    mark.warning = fmt::format("Server holds this sale as \"{}\", not completed", *serverStatus);
    logf("SYNC", "{} — {}", mark.id, *mark.warning);
    return;
  }
  const std::string local = RejectionError::formatMoney(localTotal);
  const std::string server = RejectionError::formatMoney(*serverTotal);
  std::string text = fmt::format(
      "This till took {} for this sale and the server booked {}{}. Check what the customer "
      "paid, then retry it or void and reconcile it.",
      local, server, stampCardId ? " (a stamp-card reward is on it)" : "");
  nlohmann::json refusal = {{"code", "totals_disagree"},
                            {"error", text},
                            {"payload",
                             {{"server_grand_total", *serverTotal},
                              {"tendered_total", localTotal},
                              {"server_status", serverStatus ? json(*serverStatus) : json()}}}};
  mark.refusal = refusal.dump();
  logf("SYNC", "{} — totals disagree: this till {}, the server {} (status {})", mark.id, local,
       server, serverStatus.value_or("unknown"));
}

Task<int> SyncService::pushVoids() {
  const auto thisRun = runCancel();
  TransactionDao& sales = db().transactionDao();
  const std::vector<Transaction> batch = co_await sales.getVoidPendingTransactions();
  int count = 0;
  for (const Transaction& sale : batch) {
    if (runEnded(thisRun)) break;
    std::optional<std::string> failure;
    try {
      const ApiResponse response = co_await api().postResult("/sync/voids", voidWire(sale));
      if (settles(response, "the void of " + sale.id, {sale.id, false, "voided"})) {
        co_await sales.markVoidSynced(sale.id);
        ++count;
      } else if (isRefusal(response)) {
        failure = refusalText(response, "the void");
      }
    } catch (...) {
      failure = errorText(std::current_exception());
    }
    if (failure) {
      logf("SYNC", "Void of {} not accepted: {}", sale.id, *failure);
      const DateTime now = DateTime::fromTimePoint(db().clock().now());
      const std::string id = sale.id;
      const std::string text = *failure;
      co_await bumpVoidFailure(db(), id, text, now);
    }
  }
  co_return count;
}

Task<void> SyncService::deviceHeartbeat() {
  // The answer is not used and a failure only matters to the log.
  std::optional<std::string> failure;
  try {
    const auto device = co_await currentDevice();
    co_await api().patch("/devices/" + encodePathSegment(device.first) + "/heartbeat");
  } catch (...) {
    failure = errorText(std::current_exception());
  }
  if (failure) logf("SYNC", "Heartbeat failed: {}", *failure);
}

}  // namespace morvane
