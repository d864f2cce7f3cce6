#include "app/services/sync/reconcile_service.h"

#include <utility>

#include "app/services/api/api_client.h"

namespace morvane {

ReconcileService::ReconcileService(std::shared_ptr<ApiClient> api) : api_(std::move(api)) {}

Task<ApiResponse> ReconcileService::reconcile(std::string clientUuid, double tenderedTotal,
                                              double serverGrandTotal, std::string reason) {
  JsonBody body = JsonBody::object();
  body["client_uuid"] = std::move(clientUuid);
  body["tendered_total"] = tenderedTotal;
  body["server_grand_total"] = serverGrandTotal;
  body["reason"] = std::move(reason);
  co_return co_await api_->postResult(kPath, std::move(body));
}

}  // namespace morvane
