// Closes the case of a sale the server keeps refusing: the terminal tells the server that the
// money was collected, with both totals, and the server records the sale as reconciled with a
// known discrepancy.
#ifndef MORVANE_APP_SERVICES_SYNC_RECONCILE_SERVICE_H_
#define MORVANE_APP_SERVICES_SYNC_RECONCILE_SERVICE_H_

#include <memory>
#include <string>

#include "app/core/task.h"
#include "app/services/api/api_response.h"

namespace morvane {

class ApiClient;

class ReconcileService {
 public:
  static constexpr const char* kPath = "/sync/reconcile";

  explicit ReconcileService(std::shared_ptr<ApiClient> api);

  // POST {"client_uuid", "tendered_total", "server_grand_total", "reason"}; the answer as it came
  // (no status when none came).
  Task<ApiResponse> reconcile(std::string clientUuid, double tenderedTotal,
                              double serverGrandTotal, std::string reason);

 private:
  std::shared_ptr<ApiClient> api_;
};

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_SYNC_RECONCILE_SERVICE_H_
