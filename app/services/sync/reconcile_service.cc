/*
 * Posts a reconciliation and touches the local sale only after the server has accepted it; a
 * separate call resets a refused sale for another push.
 */
#include "app/services/sync/reconcile_service.h"

#include <utility>

#include "app/database/app_database.h"
#include "app/database/daos/transaction_dao.h"
#include "app/services/api/api_client.h"

namespace morvane {

ReconcileService::ReconcileService(std::shared_ptr<ApiClient> api, std::shared_ptr<AppDatabase> db)
    : api_(std::move(api)), db_(std::move(db)) {}

Task<ApiResponse> ReconcileService::reconcile(std::string clientUuid, double tenderedTotal,
                                              double serverGrandTotal, std::string reason) {
  JsonBody body = JsonBody::object();
  // Copied, not moved, because markReconciled still needs the id after the answer; reason has no
  // later use and is moved.
  body["client_uuid"] = clientUuid;
  body["tendered_total"] = tenderedTotal;
  body["server_grand_total"] = serverGrandTotal;
  body["reason"] = std::move(reason);
  auto posting = api_->postResult(kPath, std::move(body));
  ApiResponse answer = co_await std::move(posting);
  // Any other answer leaves the local row as it was, and the caller learns the outcome from the
  // returned answer.
  if (answer.isSuccess()) {
    auto marking = db_->transactionDao().markReconciled(std::move(clientUuid));
    co_await std::move(marking);
  }
  co_return answer;
}

Task<void> ReconcileService::queueForRetry(std::string clientUuid) {
  auto resetting = db_->transactionDao().resetForRetry(std::move(clientUuid));
  co_await std::move(resetting);
}

}  // namespace morvane
