#include "app/services/sync/sync_service.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

#include "app/core/documents_dir.h"
#include "app/core/error_text.h"
#include "app/core/event_loop.h"
#include "app/core/log.h"
#include "app/services/api/api_error_kind.h"
#include "app/services/api/http_transport.h"
#include "app/services/stock/stock_pending_ops.h"
#include "database/tables/pending_stock_ops.h"

namespace morvane {

namespace {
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
  // server and where one stopped; their result otherwise only matters to the log.
  const SyncResult result = co_await self->fullSync();
  if (result.countsAsLastSync() && self->automaticRunSynced_) self->automaticRunSynced_();
  if (result.status != SyncStatus::skipped && self->automaticRunEnded_) {
    self->automaticRunEnded_(result);
  }
}

void SyncService::becameIdle() {
  // Resumed from the loop, not from inside the run's own way out.
  for (std::coroutine_handle<> waiter : std::exchange(idleWaiters_, {})) {
    postToMain([waiter] { waiter.resume(); });
  }
}

namespace {
bool isTimeout(const std::optional<ApiErrorKind>& kind) {
  return kind == ApiErrorKind::connectionTimeout || kind == ApiErrorKind::sendTimeout ||
         kind == ApiErrorKind::receiveTimeout;
}

long long secondsOf(Clock::Duration d) {
  return std::chrono::duration_cast<std::chrono::seconds>(d).count();
}
}  // namespace

// One run as it goes: the step it is in, that step's deadline, and where its result is handed
// over (by the run when it ends, or first by a deadline).
struct SyncService::RunWatch {
  std::shared_ptr<Clock> clock;
  std::shared_ptr<RequestCancel> cancel;
  Clock::Duration quietLimit{};    // the terminal's own work between requests
  Clock::Duration requestLimit{};  // a request out
  std::string step = "the start of the run";
  int attemptsOut = 0;
  // A request of the step that ran out of time: its words.
  std::optional<std::string> stall;
  bool pastRunLimit = false;
  Clock::TimerId deadline = 0;
  std::optional<SyncResult> result;
  std::coroutine_handle<> waiter;

  void finish(SyncResult outcome) {
    if (result) return;
    disarm();
    result = std::move(outcome);
    if (waiter) std::exchange(waiter, {}).resume();
  }
  // The run ends at the step it is in: its requests end at once and nothing more is sent.
  void stop(const std::string& reason) {
    if (result) return;
    logf("SYNC", "Sync stopped at {}: {}", step, reason);
    cancel->cancel();
    finish(SyncResult::stopped(step, reason));
  }
  void enter(std::string next) {
    step = std::move(next);
    arm();
  }
  // The step's deadline from now: a request's while one is out, the quiet limit otherwise.
  void arm() {
    if (result) return;
    disarm();
    const bool waitingOnServer = attemptsOut > 0;
    const Clock::Duration limit = waitingOnServer ? requestLimit : quietLimit;
    std::weak_ptr<RunWatch> weak = self;
    deadline = clock->schedule(limit, [weak, waitingOnServer, limit] {
      auto watch = weak.lock();
      if (!watch) return;
      watch->deadline = 0;
      if (watch->stall) {
        watch->stop(*watch->stall);
      } else if (waitingOnServer) {
        watch->stop(fmt::format("a request had no end within {} s", secondsOf(limit)));
      } else {
        watch->stop(
            fmt::format("the terminal's own work did not end within {} s", secondsOf(limit)));
      }
    });
  }
  void disarm() {
    if (deadline != 0) clock->cancel(deadline);
    deadline = 0;
  }
  std::weak_ptr<RunWatch> self;

  struct Ended {
    RunWatch* watch;
    bool await_ready() const noexcept { return watch->result.has_value(); }
    void await_suspend(std::coroutine_handle<> h) { watch->waiter = h; }
    void await_resume() const noexcept {}
  };
};

// Follows the run's requests: each one out or back starts the step's deadline again, and one
// that ran out of time ends the run at its step once the step has handled it.
class SyncService::RunObserver : public RequestObserver {
 public:
  explicit RunObserver(std::shared_ptr<RunWatch> watch) : watch_(std::move(watch)) {}
  void attemptStarted() override {
    ++watch_->attemptsOut;
    watch_->arm();
  }
  void attemptEnded() override {
    watch_->attemptsOut = std::max(0, watch_->attemptsOut - 1);
    watch_->arm();
  }
  void callEnded(const ApiResponse& response) override {
    if (!isTimeout(response.errorType) || watch_->stall || watch_->result) return;
    watch_->stall = response.message.value_or("the server did not answer in time");
    watch_->cancel->cancel();
  }

 private:
  std::shared_ptr<RunWatch> watch_;
};

void SyncService::enterStep(const std::shared_ptr<const RequestCancel>& run, std::string step) {
  if (runWatch_ && run && runWatch_->cancel == run) runWatch_->enter(std::move(step));
}

Task<SyncResult> SyncService::syncNow() {
  // A run (or a document's stock push) under way is let end first: what it reads of the queues
  // was read before this press, and what was queued since goes with the run that follows.
  while (isSyncing_) {
    struct Idle {
      SyncService* service;
      bool await_ready() const noexcept { return !service->isSyncing_; }
      void await_suspend(std::coroutine_handle<> h) { service->idleWaiters_.push_back(h); }
      void await_resume() const noexcept {}
    };
    Idle idle{this};
    co_await idle;
  }
  SyncResult result = co_await fullSync();
  co_return result;
}

Task<SyncResult> SyncService::fullSync() {
  // The check and the flag come before the first await, so two runs can never both pass.
  if (isSyncing_) co_return SyncResult::skipped();
  // The run owns the service: given up, it may still finish after its awaiter has gone.
  std::shared_ptr<SyncService> self = shared_from_this();
  isSyncing_ = true;
  const std::uint64_t run = ++runNumber_;
  const Clock::Duration limit = runLimit_;
  auto cancel = std::make_shared<RequestCancel>();
  auto watch = std::make_shared<RunWatch>();
  watch->self = watch;
  watch->clock = clock_;
  watch->cancel = cancel;
  watch->quietLimit = stepQuietLimit_;
  watch->requestLimit = api_.limits().connect + api_.limits().total + kRequestMargin;
  api_.cancelWith(cancel);
  api_.observeWith(std::make_shared<RunObserver>(watch));
  runCancel_ = cancel;
  runWatch_ = watch;
  runUnanswered_ = std::make_shared<int>(0);
  api_.countUnansweredWith(runUnanswered_);
  const Clock::TimerId ending = clock_->schedule(limit, [watch, cancel] {
    watch->pastRunLimit = true;
    cancel->cancel();
  });
  const Clock::TimerId givingUp = clock_->schedule(limit + kRunWindDown, [watch, limit] {
    watch->stop(fmt::format("the run did not end {} s after its time limit of {} s",
                            secondsOf(kRunWindDown), secondsOf(limit)));
  });
  const OnExit release([this, run, ending, givingUp, watch, cancel] {
    clock_->cancel(ending);
    clock_->cancel(givingUp);
    watch->disarm();
    watch->waiter = {};
    if (runNumber_ != run) return;
    isSyncing_ = false;
    cancel->cancel();  // a run whose awaiter went away before its end ends too
    api_.cancelWith(nullptr);
    api_.observeWith(nullptr);
    runCancel_.reset();
    runWatch_.reset();
    api_.countUnansweredWith(nullptr);
    runUnanswered_.reset();
    becameIdle();
  });
  watch->arm();
  spawn(runWatched(std::move(self), watch, cancel), "sync run");
  RunWatch::Ended ended{watch.get()};
  co_await ended;
  SyncResult result = std::move(*watch->result);
  if (result.status == SyncStatus::error && !result.stoppedAt) {
    logf("SYNC", "Sync failed: {}", *result.message);
  }
  co_return result;
}

Task<void> SyncService::runWatched(std::shared_ptr<SyncService> self,
                                   std::shared_ptr<RunWatch> watch,
                                   std::shared_ptr<RequestCancel> cancel) {
  std::optional<SyncResult> result;
  try {
    SyncResult stepsResult = co_await self->runSteps(cancel, watch);
    result = std::move(stepsResult);
  } catch (...) {
    result = SyncResult::error(errorText(std::current_exception()));
  }
  if (watch->stall) {
    watch->stop(*watch->stall);
  } else if (watch->pastRunLimit) {
    watch->stop(fmt::format("the run reached its time limit of {} s", secondsOf(self->runLimit_)));
  } else if (cancel->cancelled()) {
    watch->stop("the run was ended");
  }
  watch->finish(std::move(*result));
}

Task<int> SyncService::pushStockOpsOf(std::string documentId) {
  StockPendingOps outbox(db());
  if (!isSyncing_) {
    isSyncing_ = true;
    const OnExit idle([this] {
      isSyncing_ = false;
      becameIdle();
    });
    auto ops = co_await outbox.takePushableOps(documentId);
    co_await pushTakenStockOps(std::move(ops));
  }
  co_return co_await outbox.countOpsOf(std::move(documentId));
}

Task<SyncResult> SyncService::runSteps(std::shared_ptr<RequestCancel> cancel,
                                       std::shared_ptr<RunWatch> watch) {
  pullAnswered_ = false;
  pullNotice_.reset();
  unansweredSales_ = 0;
  // This run's own count: a run given up late must not read the next one's.
  const std::shared_ptr<const int> unanswered = runUnanswered_;
  SyncSteps& steps = *this;
  // A run past a deadline starts no further step; the step under way ends quickly, as its
  // requests now end at once and leave their rows queued.
  const RequestCancel& past = *cancel;
  watch->enter("the sale push");
  const int pushed = co_await steps.pushTransactions();
  if (past.cancelled()) co_return SyncResult::skipped();
  watch->enter("the void push");
  co_await steps.pushVoids();
  if (past.cancelled()) co_return SyncResult::skipped();
  watch->enter("the waste push");
  co_await steps.pushWasteRecords();
  if (past.cancelled()) co_return SyncResult::skipped();
  watch->enter("the room charge push");
  co_await steps.pushRoomCharges();
  if (past.cancelled()) co_return SyncResult::skipped();
  watch->enter("the walk-in push");
  co_await steps.pushWalkInReservations();
  if (past.cancelled()) co_return SyncResult::skipped();
  watch->enter("the housekeeping push");
  co_await steps.pushHousekeepingUpdates();
  if (past.cancelled()) co_return SyncResult::skipped();
  watch->enter("the maintenance push");
  co_await steps.pushMaintenanceWorkOrders();
  if (past.cancelled()) co_return SyncResult::skipped();
  watch->enter("the room service push");
  co_await steps.pushRoomServiceOrders();
  if (past.cancelled()) co_return SyncResult::skipped();
  watch->enter("the appointment push");
  co_await steps.pushPendingAppointments();
  if (past.cancelled()) co_return SyncResult::skipped();
  watch->enter("the service note push");
  co_await steps.pushServiceNotes();
  if (past.cancelled()) co_return SyncResult::skipped();
  watch->enter("the catalog push");
  co_await steps.pushCatalogOps();
  if (past.cancelled()) co_return SyncResult::skipped();
  watch->enter("the photo upload");
  co_await steps.attachStagedImages();
  if (past.cancelled()) co_return SyncResult::skipped();
  watch->enter("the stock push");
  co_await steps.pushStockOps();
  if (past.cancelled()) co_return SyncResult::skipped();
  watch->enter("the pull");
  const int pulled = co_await steps.pullMasterData();
  if (past.cancelled()) co_return SyncResult::skipped();
  const bool heard = pullAnswered_;
  watch->enter("the stock read");
  co_await steps.refreshIngredientStock();
  if (past.cancelled()) co_return SyncResult::skipped();
  watch->enter("the heartbeat");
  co_await steps.deviceHeartbeat();
  if (past.cancelled()) co_return SyncResult::skipped();
  SyncResult result = SyncResult::success(pulled, pushed);
  if (unansweredSales_ > 0) {
    result = SyncResult::unanswered(
        pulled, pushed,
        fmt::format("Sent, but no answer from the server came through: {} {} for the next sync",
                    unansweredSales_, unansweredSales_ == 1 ? "sale waits" : "sales wait"));
  } else if (unanswered && *unanswered > 0) {
    // Any other record sent blind (a room charge, a booking, a step) waits as well.
    result = SyncResult::unanswered(
        pulled, pushed,
        fmt::format("Sent, but no answer from the server came through: {} {} for the next sync",
                    *unanswered, *unanswered == 1 ? "record waits" : "records wait"));
  }
  result.serverAnswered = heard;
  result.pullNotice = pullNotice_;
  co_return result;
}

}  // namespace morvane
