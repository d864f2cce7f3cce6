// Holds the sync status record and replaces it as a manual sync run goes; an automatic run that
// heard from the server sets its last sync time.
#ifndef MORVANE_APP_PROVIDERS_SYNC_SYNC_NOTIFIER_H_
#define MORVANE_APP_PROVIDERS_SYNC_SYNC_NOTIFIER_H_

#include <memory>
#include <optional>
#include <string>

#include "app/core/clock.h"
#include "app/core/state_notifier.h"
#include "app/core/task.h"
#include "app/providers/sync/sync_state.h"
#include "app/services/sync/sync_bookkeeping.h"
#include "app/services/sync/sync_result.h"

namespace morvane {

class SyncNotifier : public StateNotifier<SyncState> {
 public:
  // `clock` stamps the end of each run.
  explicit SyncNotifier(std::shared_ptr<Clock> clock);

  void setSyncing();
  // Not syncing, everything else kept: a manual run that could not begin.
  void clearSyncing();
  void setPendingCount(int count);
  // A manual run ended: not syncing, the pending count less what it pushed (never below 0); and
  // what the run came to, as `noteRunEnded` says. The failed count and the message are kept.
  void onSyncComplete(const SyncResult& result);
  // What any run came to: one that went through its steps and heard from the server sets the
  // last sync time to now and clears a stop; one stopped at a step records the step and the time;
  // anything else (skipped, failed, never heard) leaves the last sync time as it was.
  void noteRunEnded(const SyncResult& result);
  // An automatic run heard from the server: the last sync time is now and a stop is cleared,
  // everything else kept (those runs count nothing for this record).
  void onAutomaticSyncComplete();
  // The failed count, and the message (emptied when there is none).
  void setSyncHealth(int failedCount, std::optional<std::string> lastError,
                     int failedCatalogCount = 0);
  void setCatalogNotice(std::string text);
  // Counts the failed records of every queue again. The message is that of the oldest failed
  // sale when there is one and it has one, else that of the oldest failed waste record, else that
  // of the first failed record of the other queues. Never throws: a failing read leaves the state
  // as it was.
  Task<void> refreshSyncHealth(std::shared_ptr<SyncBookkeeping> records);

 private:
  std::shared_ptr<Clock> clock_;
};

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_SYNC_SYNC_NOTIFIER_H_
