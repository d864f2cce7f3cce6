// The terminal's background exchange with the server.
//
// One run (`fullSync`) takes the steps of SyncSteps in their order, each awaited before the next,
// and reports the sales pushed and the rows pulled. While staff are signed in, the automatic sync
// starts a run at once and another every 60 seconds on the service's clock. Runs never overlap: a
// run that finds one under way returns the skipped result at once ("Sync Now" waits for it
// instead, then runs its own: `syncNow`). A fault that a step throws ends the run with an error
// result carrying the fault's text; the next run starts from the first step again.
//
// A run never waits in silence. Each step (and each page of the pull and of the stock read) has a
// deadline on the service's clock: while one of its requests is out, the request's own limits
// and a margin; otherwise `kStepQuietLimit` for the terminal's own work (the database). A step
// whose request ran out of time, or that passes its deadline, ends the run there: the run's
// requests end at once, no further step starts or row is sent, the log names the step ("[SYNC]
// Sync stopped at the stock read: ..."), and the result carries the step (`stoppedAt`) for staff.
// What the run had not sent stays queued, and the next run starts as usual, while the old one
// sends nothing more even if what it waited for comes back. The run as a whole also has a time
// limit, past which it ends the same way at the step it was in.
//
// Build it with std::make_shared: the automatic runs keep the service alive until they end, so a
// run still under way when the service's owner lets go finishes safely.
#ifndef MORVANE_APP_SERVICES_SYNC_SYNC_SERVICE_H_
#define MORVANE_APP_SERVICES_SYNC_SYNC_SERVICE_H_

#include <chrono>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/core/clock.h"
#include "app/core/task.h"
#include "app/database/app_database.h"
#include "app/services/api/answer_names.h"
#include "app/services/api/api_client.h"
#include "app/services/catalog/catalog_api_service.h"
#include "app/services/sync/sync_result.h"
#include "app/services/sync/sync_steps.h"
#include "database/tables/transactions.h"

namespace morvane {

class CatalogPendingOps;
class DocumentsDir;
struct PendingCatalogOp;
struct PendingStockOp;

class SyncService : public SyncSteps, public std::enable_shared_from_this<SyncService> {
 public:
  static constexpr Clock::Duration kAutoSyncInterval = std::chrono::seconds(60);
  // Five automatic intervals: room for a first pull of a large catalogue and a long queue over a
  // slow line, while a run stuck on one request never holds the queues for longer.
  static constexpr Clock::Duration kRunLimit = std::chrono::minutes(5);
  // How long a run past its limit may take to wind down before it is given up.
  static constexpr Clock::Duration kRunWindDown = std::chrono::seconds(30);
  // The longest a step may work on the terminal's own (the database) without a request going out
  // or coming back: a page of thousands of rows is stored in seconds.
  static constexpr Clock::Duration kStepQuietLimit = std::chrono::seconds(60);
  // Beyond a request's own limits (the key store's read and the whole exchange), for reading
  // its answer.
  static constexpr Clock::Duration kRequestMargin = std::chrono::seconds(30);
  // The fallback device id when no registration row exists.
  static constexpr const char* kUnknownDeviceId = "unknown";

  using IsOnline = std::function<bool()>;

  // `deviceId` is used only when no device registration row exists; `isOnline` reads the current
  // connectivity each time it is called.
  SyncService(ApiClient api, std::shared_ptr<AppDatabase> db, std::string deviceId,
              IsOnline isOnline, std::shared_ptr<Clock> clock);
  ~SyncService() override;
  SyncService(const SyncService&) = delete;
  SyncService& operator=(const SyncService&) = delete;

  // Cancels the running timer, starts a run without waiting for it, and starts a new 60-second
  // timer whose every tick starts a run the same way.
  void startAutoSync();
  // Cancels the timer; a run under way finishes.
  void stopAutoSync();
  bool isAutoSyncRunning() const;
  bool isSyncing() const { return isSyncing_; }

  Task<SyncResult> fullSync();
  // "Sync Now": a run under way is waited for, and then one runs that sends what is queued now.
  Task<SyncResult> syncNow();
  void setRunLimit(Clock::Duration limit) { runLimit_ = limit; }
  void setStepQuietLimit(Clock::Duration limit) { stepQuietLimit_ = limit; }

  // What one answer of the sale push says, sale by sale.
  struct SaleMark {
    std::string id;
    std::optional<std::string> serverId;
    std::optional<std::string> serverTxnNumber;
    std::optional<std::string> warning;  // the server holds the sale in another status
    // The server booked another total than this till took: the refusal (as the failed-sales
    // review reads it) that puts the sale before staff.
    std::optional<std::string> refusal;
    // Answered "duplicates" for a sale the server had taken before and that was queued again
    // since: the server holds its first copy, which may not hold what was changed here.
    bool heldAsFirstSent = false;
  };
  struct PushOutcome {
    std::vector<SaleMark> marks;                                // accepted or already held
    std::vector<std::pair<std::string, std::string>> failures;  // id, the server's reason
  };

  // The steps, one file per area (sync_service_<area>.cc). A step without a body yet sends
  // nothing and reports 0.
  Task<int> pushTransactions() override;
  Task<int> pushVoids() override;
  Task<int> pushWasteRecords() override;
  Task<int> pushRoomCharges() override;
  Task<int> pushWalkInReservations() override;
  Task<int> pushHousekeepingUpdates() override;
  Task<int> pushMaintenanceWorkOrders() override;
  Task<int> pushRoomServiceOrders() override;
  Task<int> pushPendingAppointments() override;
  Task<int> pushServiceNotes() override;
  Task<int> pushCatalogOps() override;
  Task<int> attachStagedImages() override;
  Task<int> pushStockOps() override;
  Task<int> pullMasterData() override;
  Task<int> refreshIngredientStock() override;
  Task<void> deviceHeartbeat() override;

  // Sends the due stock operations of one document now, between full syncs, and gives how many of
  // its operations the server has still not applied. While a full sync runs nothing is sent here
  // (its own stock step takes them, and sending them from both would send them twice), and a full
  // sync that starts while this push runs is skipped like any overlapping run.
  Task<int> pushStockOpsOf(std::string documentId);

  const std::string& deviceId() const { return deviceId_; }
  bool isOnline() const { return isOnline_ ? isOnline_() : false; }

  // Where staged product photos are looked for and swept; the user's documents directory unless
  // set.
  void setDocumentsDir(std::shared_ptr<const DocumentsDir> documents);

  // Called on the main loop when an automatic run ends whose pull the server answered: what this
  // terminal holds is then as fresh as that moment.
  void setAutomaticRunSynced(std::function<void()> listener) {
    automaticRunSynced_ = std::move(listener);
  }
  // Called on the main loop when any automatic run ends, with what it came to: a row it gave up
  // is to be counted at once, not at the next manual sync, and a run stopped at a step is told.
  void setAutomaticRunEnded(std::function<void(const SyncResult&)> listener) {
    automaticRunEnded_ = std::move(listener);
  }
  // Called on the main loop with words for staff when a full resync took the server's catalog over
  // rows changed here since, because the server's versions went back.
  void setCatalogWentBack(std::function<void(std::string)> listener) {
    catalogWentBack_ = std::move(listener);
  }

 protected:
  // The server answered the pull of the run under way.
  void notePullAnswered() { pullAnswered_ = true; }
  // Sales the run under way sent that no answer settled: they wait, and the run says so.
  void noteUnansweredSales(int count) { unansweredSales_ += count; }
  // The cancellation of the run under way (none outside a run). A step takes it when it starts
  // and asks `runEnded` before each row it sends: a run ended at its limit, or given up, sends
  // nothing more, even after the next run has begun.
  std::shared_ptr<const RequestCancel> runCancel() const { return runCancel_; }
  static bool runEnded(const std::shared_ptr<const RequestCancel>& cancel) {
    return cancel && cancel->cancelled();
  }
  // The run of `run` (its cancellation) has come to `step` ("the pull, page 2"): the step's
  // deadline starts again. Nothing when that run is no longer the one under way.
  void enterStep(const std::shared_ptr<const RequestCancel>& run, std::string step);

  ApiClient& api() { return api_; }
  AppDatabase& db() { return *db_; }
  Clock& clock() { return *clock_; }
  CatalogApiService& catalogApi() { return catalogApi_; }

 private:
  using Versions = std::map<std::string, std::int64_t>;

  // The registration's device id and location, or the fallback id and no location before
  // enrolment.
  Task<std::pair<std::string, std::optional<std::string>>> currentDevice();

  // Sales (sync_service_sales.cc). Reads the answer's lists into `outcome` in their order; throws
  // at an entry it cannot read, keeping what it read before.
  static void readOutcome(const nlohmann::json& data, const std::vector<Transaction>& batch,
                          PushOutcome& outcome);
  // Notes on `mark` (and logs) where the server's total or status differs from the sale's.
  static void reconcileServerTotals(const std::optional<std::string>& stampCardId,
                                    const std::optional<std::string>& serverStatus,
                                    std::optional<double> serverTotal, double localTotal,
                                    SaleMark& mark);
  // Counts one failed attempt on each sale of a batch the server refused as a whole.
  Task<void> countBatchRefusal(std::vector<std::string> ids, std::string error);

  // Master data (sync_service_pull.cc). The pointers are to the caller's state, which outlives
  // each awaited call.
  // One answer of GET /sync/pull; nothing when there is none to read.
  Task<std::optional<nlohmann::json>> pullPage(QueryParams query);
  Task<int> pullDeltas(Versions* versions, std::vector<std::string>* resyncSet,
                       std::shared_ptr<const RequestCancel> run);
  Task<bool> applyCatalogPage(nlohmann::json updates, Versions* versions,
                              std::vector<std::string>* resyncSet, int countSoFar);
  Task<std::pair<int, bool>> applyStockPage(nlohmann::json answer, Versions* versions);
  Task<int> fullResyncTable(std::string table, Versions* versions,
                            std::shared_ptr<const RequestCancel> run);
  // Whether the table's version on a page is beyond any a server issues; if so the part is
  // refused, the log says so, and the run's result carries words for staff (`pullNotice`).
  bool refusesVersion(const std::string& table, std::int64_t version, std::int64_t kept);

  struct RunWatch;
  class RunObserver;
  Task<SyncResult> runSteps(std::shared_ptr<RequestCancel> cancel, std::shared_ptr<RunWatch> watch);
  static Task<void> runWatched(std::shared_ptr<SyncService> self, std::shared_ptr<RunWatch> watch,
                               std::shared_ptr<RequestCancel> cancel);
  // The stock push over the operations taken (sync_service_stock.cc); how many got a verdict.
  Task<int> pushTakenStockOps(std::vector<PendingStockOp> taken);
  // The steps taken at the desk while the server could not be reached, sent as part of the
  // appointments' step (sync_service_appointment_steps.cc); how many appointments were settled.
  Task<int> pushAppointmentSteps();
  // Room charges cancelled after they were sent, asked of the folio once a late booking of them
  // would show there (sync_service_hospitality.cc).
  Task<void> askAfterCancelledCharges();
  // One failed push attempt on row `id` of a queued hotel or service-desk table.
  Task<void> recordFailedAttempt(std::string table, std::string id, std::string error,
                                 bool mayGiveUp = true);
  // The words of a refused request: the server's "error", else "<what> rejected (<status>)".
  static std::string rejectionText(const ApiResponse& response, const std::string& what);
  // Whether the answer settles the work sent: it names the work (answerNames). Any other 2xx
  // answer is no usable answer: it settles nothing and costs no attempt, and the log says what
  // came back.
  static bool settles(const ApiResponse& response, std::string_view what, const AnswerNames& names);
  // A refusal that counts an attempt on the rows sent: any answer outside 2xx.
  static bool isRejected(const ApiResponse& response) {
    return response.statusCode.has_value() && !response.isSuccess();
  }
  void startRun();
  // No run under way any more: whoever waits to run resumes (on the main loop).
  void becameIdle();
  static Task<void> runAndRelease(std::shared_ptr<SyncService> self);

  // The catalog push (sync_service_catalog.cc).
  Task<bool> pushCatalogOp(CatalogPendingOps& outbox, PendingCatalogOp op);
  Task<bool> pushSupplierLink(CatalogPendingOps& outbox, PendingCatalogOp op);
  Task<bool> handleCatalogFailure(CatalogPendingOps& outbox, PendingCatalogOp op,
                                  ApiResponse response, std::string noun, bool isCategory);
  // Staff's words for a change refused by a 404 about something else than the entity: what the
  // change was, the product's name, and what the server said.
  Task<std::string> refusedChangeText(PendingCatalogOp op, ApiResponse response);
  Task<void> sweepOrphanedStagedPhotos();

  ApiClient api_;
  CatalogApiService catalogApi_;
  std::shared_ptr<const DocumentsDir> documents_;
  std::shared_ptr<AppDatabase> db_;
  std::string deviceId_;
  IsOnline isOnline_;
  std::shared_ptr<Clock> clock_;
  Timer timer_;
  bool isSyncing_ = false;
  std::uint64_t runNumber_ = 0;                       // of the latest run started
  std::shared_ptr<const RequestCancel> runCancel_;    // of the latest run, while it runs
  std::shared_ptr<RunWatch> runWatch_;                // of the latest run, while it runs
  std::vector<std::coroutine_handle<>> idleWaiters_;  // "Sync Now" waiting for a run to end
  // The writes of the latest run that went out and got no answer, while it runs.
  std::shared_ptr<int> runUnanswered_;
  Clock::Duration runLimit_ = kRunLimit;
  Clock::Duration stepQuietLimit_ = kStepQuietLimit;
  // Sales the run under way sent without an answer that settles them.
  int unansweredSales_ = 0;
  // Rows applied so far by the pull under way.
  int pulledCount_ = 0;
  bool pullAnswered_ = false;  // by the run under way
  // Words for staff about pull pages the run under way refused.
  std::optional<std::string> pullNotice_;
  std::function<void()> automaticRunSynced_;
  std::function<void(const SyncResult&)> automaticRunEnded_;
  std::function<void(std::string)> catalogWentBack_;
};

// The names of the nineteen master tables that occur in `names`, in the fixed order in which a
// pull applies them, followed by every other name in its given order.
std::vector<std::string> masterDataApplyOrder(const std::vector<std::string>& names);

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_SYNC_SYNC_SERVICE_H_
