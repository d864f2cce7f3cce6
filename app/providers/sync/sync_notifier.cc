/*
 * Keeps the sync status record by copying the current state, changing some fields and publishing
 * the copy. A manual run goes from setSyncing through setPendingCount to onSyncComplete, which
 * also applies the bookkeeping shared with automatic runs. The failure figures come separately,
 * from a recount of the stored records.
 */
#include "app/providers/sync/sync_notifier.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "app/core/error_text.h"
#include "app/core/log.h"

namespace morvane {

SyncNotifier::SyncNotifier(std::shared_ptr<Clock> clock)
    : StateNotifier<SyncState>(SyncState{}), clock_(std::move(clock)) {}

void SyncNotifier::setSyncing() { setState(state().copyWith(true)); }

void SyncNotifier::clearSyncing() { setState(state().copyWith(false)); }

// The empty first argument leaves the syncing flag as it is.
void SyncNotifier::setPendingCount(int count) { setState(state().copyWith(std::nullopt, count)); }

void SyncNotifier::onSyncComplete(const SyncResult& result) {
  SyncState next = state();
  next.isSyncing = false;
  // Sales completed between the count and the push can make the difference negative; a count of
  // waiting sales is never below nothing.
  next.pendingCount = std::max(0, next.pendingCount - result.pushed);
  // This must be published before noteRunEnded, which starts from state() again and would
  // otherwise carry on the old flag and count. With 5 waiting and 3 pushed, listeners see 2.
  setState(std::move(next));
  noteRunEnded(result);
}

void SyncNotifier::noteRunEnded(const SyncResult& result) {
  SyncState next = state();
  // A run that counts as a sync clears any stop, even if its result names one; the stop is
  // recorded only otherwise.
  if (result.countsAsLastSync()) {
    next.lastSyncTime = DateTime::fromTimePoint(clock_->now());
    next.stoppedAt.reset();
    next.stoppedTime.reset();
  } else if (result.stoppedAt) {
    next.stoppedAt = result.stoppedAt;
    next.stoppedTime = DateTime::fromTimePoint(clock_->now());
  }
  // Only a run that went through its pages knows whether the server's answer still holds what
  // it refused.
  if (result.status == SyncStatus::success) next.pullNotice = result.pullNotice;
  setState(std::move(next));
}

void SyncNotifier::onAutomaticSyncComplete() {
  SyncState next = state();
  next.lastSyncTime = DateTime::fromTimePoint(clock_->now());
  next.stoppedAt.reset();
  next.stoppedTime.reset();
  setState(std::move(next));
}

void SyncNotifier::setCatalogNotice(std::string text) {
  SyncState next = state();
  next.catalogNotice = std::move(text);
  setState(std::move(next));
}

void SyncNotifier::setSyncHealth(int failedCount, std::optional<std::string> lastError,
                                 int failedCatalogCount) {
  // An empty optional alone would mean "keep the old message" to copyWith, so the flag says that
  // the message is to be removed.
  const bool clear = !lastError.has_value();
  SyncState next =
      state().copyWith(std::nullopt, std::nullopt, failedCount, std::move(lastError), clear);
  next.failedCatalogCount = failedCatalogCount;
  setState(std::move(next));
}

Task<void> SyncNotifier::refreshSyncHealth(std::shared_ptr<SyncBookkeeping> records) {
  // The reads collect into locals, and nothing is published until all have succeeded, so a failure
  // halfway cannot mix new counts with old ones.
  int failedSales = 0;
  std::vector<std::optional<std::string>> waste;
  std::vector<std::optional<std::string>> catalog;
  std::vector<std::optional<std::string>> queues;
  std::optional<std::string> text;
  bool readAll = false;
  try {
    failedSales = co_await records->failedSaleCount();
    waste = co_await records->failedWasteErrors();
    // This may still come back empty, in which case the lists below are tried in turn for a
    // message.
    if (failedSales >= 1) text = co_await records->oldestFailedSaleError();
    catalog = co_await records->failedCatalogOpErrors();
    queues = co_await records->failedQueueErrors();
    // Only the first entry of each list is looked at: if it has no text, the search moves on to
    // the next list, not to the second entry.
    if (!text && !waste.empty()) text = waste.front();
    if (!text && !catalog.empty()) text = catalog.front();
    if (!text && !queues.empty()) text = queues.front();
    readAll = true;
  } catch (...) {
    logf("SYNC", "Could not count failed records: {}", errorText(std::current_exception()));
  }
  if (readAll) {
    // With 2 failed sales, 1 waste record, 3 catalog operations and no other queue entries, the
    // total is 6 and the catalog count 3; catalog failures are in both.
    setSyncHealth(failedSales + static_cast<int>(waste.size() + catalog.size() + queues.size()),
                  std::move(text), static_cast<int>(catalog.size()));
  }
}

}  // namespace morvane
