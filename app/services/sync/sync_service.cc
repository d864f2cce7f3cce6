#include "app/services/sync/sync_service.h"

#include <fmt/format.h>

#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

#include "app/core/documents_dir.h"
#include "app/core/error_text.h"
#include "app/core/log.h"
#include "app/services/api/http_transport.h"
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

// Runs its function on every way out of a scope, the destruction of a suspended coroutine
// included.
class OnExit {
 public:
  explicit OnExit(std::function<void()> fn) : fn_(std::move(fn)) {}
  ~OnExit() { fn_(); }
  OnExit(const OnExit&) = delete;
  OnExit& operator=(const OnExit&) = delete;

 private:
  std::function<void()> fn_;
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
  if (result.status != SyncStatus::skipped && self->automaticRunEnded_) {
    self->automaticRunEnded_();
  }
}

// Where a run's result is handed over: by the run when it ends, or by the give-up timer first.
struct SyncService::RunWatch {
  std::optional<SyncResult> result;
  std::coroutine_handle<> waiter;

  void finish(SyncResult outcome) {
    if (result) return;
    result = std::move(outcome);
    if (waiter) std::exchange(waiter, {}).resume();
  }
  struct Ended {
    RunWatch* watch;
    bool await_ready() const noexcept { return watch->result.has_value(); }
    void await_suspend(std::coroutine_handle<> h) { watch->waiter = h; }
    void await_resume() const noexcept {}
  };
};

Task<SyncResult> SyncService::fullSync() {
  // The check and the flag come before the first await, so two runs can never both pass.
  if (isSyncing_) co_return SyncResult::skipped();
  // The run owns the service: given up, it may still finish after its awaiter has gone.
  std::shared_ptr<SyncService> self = shared_from_this();
  isSyncing_ = true;
  const std::uint64_t run = ++runNumber_;
  const Clock::Duration limit = runLimit_;
  auto cancel = std::make_shared<RequestCancel>();
  api_.cancelWith(cancel);
  runCancel_ = cancel;
  runUnanswered_ = std::make_shared<int>(0);
  api_.countUnansweredWith(runUnanswered_);
  auto watch = std::make_shared<RunWatch>();
  const Clock::TimerId ending = clock_->schedule(limit, [cancel] { cancel->cancel(); });
  const Clock::TimerId givingUp = clock_->schedule(limit + kRunWindDown, [watch, limit] {
    watch->finish(SyncResult::error(fmt::format(
        "the sync run did not end {} s after its time limit of {} s; it was given up, and what "
        "it had not sent stays queued for the next run",
        std::chrono::duration_cast<std::chrono::seconds>(kRunWindDown).count(),
        std::chrono::duration_cast<std::chrono::seconds>(limit).count())));
  });
  const OnExit release([this, run, ending, givingUp, watch, cancel] {
    clock_->cancel(ending);
    clock_->cancel(givingUp);
    watch->waiter = {};
    if (runNumber_ != run) return;
    isSyncing_ = false;
    cancel->cancel();  // a run whose awaiter went away before its end ends too
    api_.cancelWith(nullptr);
    runCancel_.reset();
    api_.countUnansweredWith(nullptr);
    runUnanswered_.reset();
  });
  spawn(runWatched(std::move(self), watch, cancel), "sync run");
  RunWatch::Ended ended{watch.get()};
  co_await ended;
  SyncResult result = std::move(*watch->result);
  if (result.status == SyncStatus::error) logf("SYNC", "Sync failed: {}", *result.message);
  co_return result;
}

Task<void> SyncService::runWatched(std::shared_ptr<SyncService> self,
                                   std::shared_ptr<RunWatch> watch,
                                   std::shared_ptr<RequestCancel> cancel) {
  std::optional<SyncResult> result;
  try {
    SyncResult stepsResult = co_await self->runSteps(cancel);
    result = std::move(stepsResult);
  } catch (...) {
    result = SyncResult::error(errorText(std::current_exception()));
  }
  if (cancel->cancelled()) {
    result = SyncResult::error(fmt::format(
        "the sync run was ended at its time limit of {} s; what it had not sent stays queued "
        "for the next run",
        std::chrono::duration_cast<std::chrono::seconds>(self->runLimit_).count()));
  }
  watch->finish(std::move(*result));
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

Task<SyncResult> SyncService::runSteps(std::shared_ptr<RequestCancel> cancel) {
  pullAnswered_ = false;
  unansweredSales_ = 0;
  // This run's own count: a run given up late must not read the next one's.
  const std::shared_ptr<const int> unanswered = runUnanswered_;
  SyncSteps& steps = *this;
  // A run past its limit starts no further step; the step under way ends quickly, as its
  // requests now end at once and leave their rows queued.
  const RequestCancel& past = *cancel;
  const int pushed = co_await steps.pushTransactions();
  if (past.cancelled()) co_return SyncResult::skipped();
  co_await steps.pushVoids();
  if (past.cancelled()) co_return SyncResult::skipped();
  co_await steps.pushWasteRecords();
  if (past.cancelled()) co_return SyncResult::skipped();
  co_await steps.pushRoomCharges();
  if (past.cancelled()) co_return SyncResult::skipped();
  co_await steps.pushWalkInReservations();
  if (past.cancelled()) co_return SyncResult::skipped();
  co_await steps.pushHousekeepingUpdates();
  if (past.cancelled()) co_return SyncResult::skipped();
  co_await steps.pushMaintenanceWorkOrders();
  if (past.cancelled()) co_return SyncResult::skipped();
  co_await steps.pushRoomServiceOrders();
  if (past.cancelled()) co_return SyncResult::skipped();
  co_await steps.pushPendingAppointments();
  if (past.cancelled()) co_return SyncResult::skipped();
  co_await steps.pushServiceNotes();
  if (past.cancelled()) co_return SyncResult::skipped();
  co_await steps.pushCatalogOps();
  if (past.cancelled()) co_return SyncResult::skipped();
  co_await steps.attachStagedImages();
  if (past.cancelled()) co_return SyncResult::skipped();
  co_await steps.pushStockOps();
  if (past.cancelled()) co_return SyncResult::skipped();
  const int pulled = co_await steps.pullMasterData();
  if (past.cancelled()) co_return SyncResult::skipped();
  co_await steps.refreshIngredientStock();
  if (past.cancelled()) co_return SyncResult::skipped();
  co_await steps.deviceHeartbeat();
  if (unansweredSales_ > 0) {
    co_return SyncResult::unanswered(
        pulled, pushed,
        fmt::format("Sent, but no answer from the server came through: {} {} for the next sync",
                    unansweredSales_, unansweredSales_ == 1 ? "sale waits" : "sales wait"));
  }
  // Any other record sent blind (a room charge, a booking, a step) waits as well.
  if (unanswered && *unanswered > 0) {
    co_return SyncResult::unanswered(
        pulled, pushed,
        fmt::format("Sent, but no answer from the server came through: {} {} for the next sync",
                    *unanswered, *unanswered == 1 ? "record waits" : "records wait"));
  }
  co_return SyncResult::success(pulled, pushed);
}

}  // namespace morvane
