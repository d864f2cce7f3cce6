// Closes the case of a sale the server keeps refusing: the terminal tells the server that the
// money was collected, with both totals, and the server records the sale as reconciled with a
// known discrepancy. The local row follows the server's answer here, not on the screen that asked,
// so that a screen closed while the call runs cannot leave a reconciled sale marked as failed.
#ifndef MORVANE_APP_SERVICES_SYNC_RECONCILE_SERVICE_H_
#define MORVANE_APP_SERVICES_SYNC_RECONCILE_SERVICE_H_

#include <memory>
#include <string>

#include "app/core/task.h"
#include "app/services/api/api_response.h"

namespace morvane {

class ApiClient;
class AppDatabase;

class ReconcileService {
 public:
  static constexpr const char* kPath = "/sync/reconcile";

  ReconcileService(std::shared_ptr<ApiClient> api, std::shared_ptr<AppDatabase> db);

  // POST {"client_uuid", "tendered_total", "server_grand_total", "reason"}; the answer as it came
  // (no status when none came). An accepted reconciliation marks the local sale "reconciled".
  Task<ApiResponse> reconcile(std::string clientUuid, double tenderedTotal, double serverGrandTotal,
                              std::string reason);

  // Puts a refused sale back in the push queue with its retry count cleared.
  Task<void> queueForRetry(std::string clientUuid);

 private:
  std::shared_ptr<ApiClient> api_;
  std::shared_ptr<AppDatabase> db_;
};

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_SYNC_RECONCILE_SERVICE_H_
