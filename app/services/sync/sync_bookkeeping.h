// What the sync status record counts of the local database: sales waiting for the server, and
// the records of every queue that the server kept refusing, with their last failure texts.
#ifndef MORVANE_APP_SERVICES_SYNC_SYNC_BOOKKEEPING_H_
#define MORVANE_APP_SERVICES_SYNC_SYNC_BOOKKEEPING_H_

#include <optional>
#include <string>
#include <vector>

#include "app/core/task.h"

namespace morvane {

class SyncBookkeeping {
 public:
  virtual ~SyncBookkeeping() = default;
  // Completed sales whose sync status is "pending", due or not.
  virtual Task<int> unsyncedSaleCount() = 0;
  // Sales whose sync status is "failed".
  virtual Task<int> failedSaleCount() = 0;
  // The `last_sync_error` of the oldest failed sale; nothing when there is none or it has none.
  virtual Task<std::optional<std::string>> oldestFailedSaleError() = 0;
  // The `last_sync_error` of every failed waste record, oldest first.
  virtual Task<std::vector<std::optional<std::string>>> failedWasteErrors() = 0;
  // The `last_error` of every catalog operation given up ("failed"), oldest first.
  virtual Task<std::vector<std::optional<std::string>>> failedCatalogOpErrors() {
    co_return std::vector<std::optional<std::string>>();
  }
  // The `last_error` / `last_sync_error` of every record of the other queues (stock operations,
  // hotel and service-desk records) that the server refused ten times, oldest first in each.
  virtual Task<std::vector<std::optional<std::string>>> failedQueueErrors() {
    co_return std::vector<std::optional<std::string>>{};
  }
};

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_SYNC_SYNC_BOOKKEEPING_H_
