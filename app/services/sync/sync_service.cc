#include "app/services/sync/sync_service.h"

#include <exception>
#include <optional>
#include <utility>

#include "app/core/documents_dir.h"
#include "app/core/error_text.h"
#include "app/core/log.h"
#include "app/services/stock/stock_pending_ops.h"
#include "database/tables/pending_stock_ops.h"

namespace morvane {

namespace {
// Clears the running flag on every way out of a run, the destruction of a suspended run included.
class RunningFlag {
 public:
  explicit RunningFlag(bool& flag) : flag_(flag) { flag_ = true; }
  ~RunningFlag() { flag_ = false; }
  RunningFlag(const RunningFlag&) = delete;
  RunningFlag& operator=(const RunningFlag&) = delete;

 private:
  bool& flag_;
};
}  // namespace

SyncService::SyncService(ApiClient api, std::shared_ptr<AppDatabase> db, std::string deviceId,
                         IsOnline isOnline, std::shared_ptr<Clock> clock)
    : api_(std::move(api)),
      catalogApi_(api_),
      documents_(std::make_shared<UserDocumentsDir>()),
      db_(std::move(db)),
      deviceId_(std::move(deviceId)),
      isOnline_(std::move(isOnline)),
      clock_(std::move(clock)) {}

SyncService::~SyncService() = default;

bool SyncService::settles(const ApiResponse& response, std::string_view what,
                          const AnswerNames& names) {
  if (answerNames(response, names)) return true;
  if (response.isSuccess()) {
    logf("SYNC", "No usable answer to {}: {}", what, response.answerSummary());
  }
  return false;
}

void SyncService::setDocumentsDir(std::shared_ptr<const DocumentsDir> documents) {
  documents_ = std::move(documents);
}

void SyncService::startAutoSync() {
  timer_.stop();
  startRun();
  std::weak_ptr<SyncService> weak = weak_from_this();
  timer_ = Timer::periodic(*clock_, kAutoSyncInterval, [weak] {
    if (auto self = weak.lock()) self->startRun();
  });
}

void SyncService::stopAutoSync() { timer_.stop(); }

bool SyncService::isAutoSyncRunning() const { return timer_.active(); }

void SyncService::startRun() { spawn(runAndRelease(shared_from_this()), "sync"); }

Task<void> SyncService::runAndRelease(std::shared_ptr<SyncService> self) {
  // Automatic runs leave the sync status record alone but for the time they last heard from the
  // server; their result only matters to the log.
  const SyncResult result = co_await self->fullSync();
  if (result.status == SyncStatus::success && self->pullAnswered_ && self->automaticRunSynced_) {
    self->automaticRunSynced_();
  }
}

Task<SyncResult> SyncService::fullSync() {
  // The check and the flag come before the first await, so two runs can never both pass.
  if (isSyncing_) co_return SyncResult::skipped();
  RunningFlag running(isSyncing_);
  std::optional<SyncResult> result;
  try {
    result = co_await runSteps();
  } catch (...) {
    result = SyncResult::error(errorText(std::current_exception()));
  }
  if (result->status == SyncStatus::error) logf("SYNC", "Sync failed: {}", *result->message);
  co_return std::move(*result);
}

Task<int> SyncService::pushStockOpsOf(std::string documentId) {
  StockPendingOps outbox(db());
  if (!isSyncing_) {
    RunningFlag running(isSyncing_);
    auto ops = co_await outbox.takePushableOps(documentId);
    co_await pushTakenStockOps(std::move(ops));
  }
  co_return co_await outbox.countOpsOf(std::move(documentId));
}

Task<SyncResult> SyncService::runSteps() {
  pullAnswered_ = false;
  SyncSteps& steps = *this;
  const int pushed = co_await steps.pushTransactions();
  co_await steps.pushVoids();
  co_await steps.pushWasteRecords();
  co_await steps.pushRoomCharges();
  co_await steps.pushWalkInReservations();
  co_await steps.pushHousekeepingUpdates();
  co_await steps.pushMaintenanceWorkOrders();
  co_await steps.pushRoomServiceOrders();
  co_await steps.pushPendingAppointments();
  co_await steps.pushServiceNotes();
  co_await steps.pushCatalogOps();
  co_await steps.attachStagedImages();
  co_await steps.pushStockOps();
  const int pulled = co_await steps.pullMasterData();
  co_await steps.refreshIngredientStock();
  co_await steps.deviceHeartbeat();
  co_return SyncResult::success(pulled, pushed);
}

}  // namespace morvane
