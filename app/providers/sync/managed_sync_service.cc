#include "app/providers/sync/managed_sync_service.h"

#include <exception>
#include <memory>
#include <utility>

#include "app/core/task.h"

namespace morvane {

namespace {
// Holds the notifier and the records for as long as the count takes.
Task<void> refreshHealth(std::shared_ptr<SyncNotifier> notifier,
                         std::shared_ptr<SyncBookkeeping> records) {
  co_await notifier->refreshSyncHealth(records);
}
}  // namespace

ManagedSyncService::ManagedSyncService(std::shared_ptr<SyncService> service,
                                       std::shared_ptr<SyncNotifier> notifier,
                                       std::shared_ptr<SyncBookkeeping> records)
    : service_(std::move(service)), notifier_(std::move(notifier)), records_(std::move(records)) {
  std::weak_ptr<SyncNotifier> record = notifier_;
  service_->setAutomaticRunSynced([record] {
    if (auto notifier = record.lock()) notifier->onAutomaticSyncComplete();
  });
  service_->setCatalogWentBack([record](std::string text) {
    if (auto notifier = record.lock()) notifier->setCatalogNotice(std::move(text));
  });
  std::weak_ptr<SyncBookkeeping> store = records_;
  service_->setAutomaticRunEnded([record, store](const SyncResult& result) {
    auto notifier = record.lock();
    auto records = store.lock();
    if (notifier) notifier->noteRunEnded(result);
    if (notifier && records) spawn(refreshHealth(notifier, records), "sync health");
  });
}

Task<SyncResult> ManagedSyncService::runSync() { return run(service_, notifier_, records_); }

// Holds its collaborators itself, so a screen that awaits it may go away meanwhile.
Task<SyncResult> ManagedSyncService::run(std::shared_ptr<SyncService> service,
                                         std::shared_ptr<SyncNotifier> notifier,
                                         std::shared_ptr<SyncBookkeeping> records) {
  notifier->setSyncing();
  int pending = 0;
  std::exception_ptr countFailure;
  try {
    pending = co_await records->unsyncedSaleCount();
  } catch (...) {
    countFailure = std::current_exception();
  }
  if (countFailure) {
    // Nothing runs now: a record left "syncing" would show a sync that never ends.
    notifier->clearSyncing();
    std::rethrow_exception(countFailure);
  }
  notifier->setPendingCount(pending);
  const SyncResult result = co_await service->syncNow();
  notifier->onSyncComplete(result);
  co_await notifier->refreshSyncHealth(records);
  co_return result;
}

}  // namespace morvane
