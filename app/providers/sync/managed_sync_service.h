// The sync service as the screens see it: "Sync Now" and the retry of a failed sale run a sync
// through here, which keeps the sync status record up to date; of the automatic runs, only those
// the server answered touch it, with their time.
#ifndef MORVANE_APP_PROVIDERS_SYNC_MANAGED_SYNC_SERVICE_H_
#define MORVANE_APP_PROVIDERS_SYNC_MANAGED_SYNC_SERVICE_H_

#include <memory>

#include "app/core/task.h"
#include "app/providers/sync/sync_notifier.h"
#include "app/services/sync/sync_bookkeeping.h"
#include "app/services/sync/sync_service.h"

namespace morvane {

class ManagedSyncService {
 public:
  ManagedSyncService(std::shared_ptr<SyncService> service, std::shared_ptr<SyncNotifier> notifier,
                     std::shared_ptr<SyncBookkeeping> records);

  // Marks the record as syncing, counts the waiting sales, runs one full sync (after the one under
  // way, if any, has ended; an error result on a fault), records what it came to and counts the
  // failures again: only a run that went through its steps and heard from the server moves the
  // time of the last sync.
  // Returns what the run came to, so that "Sync Now" can say so. Throws only when counting the
  // waiting sales fails; the record is then no longer syncing.
  Task<SyncResult> runSync();
  void startAutoSync() { service_->startAutoSync(); }
  void stopAutoSync() { service_->stopAutoSync(); }

  SyncService& service() { return *service_; }

 private:
  static Task<SyncResult> run(std::shared_ptr<SyncService> service,
                              std::shared_ptr<SyncNotifier> notifier,
                              std::shared_ptr<SyncBookkeeping> records);

  std::shared_ptr<SyncService> service_;
  std::shared_ptr<SyncNotifier> notifier_;
  std::shared_ptr<SyncBookkeeping> records_;
};

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_SYNC_MANAGED_SYNC_SERVICE_H_
