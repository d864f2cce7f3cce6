// A sync service whose steps only record that they ran. A step can be made to throw, or to wait
// at a gate until the test opens it, so that runs can be caught half-way.
#ifndef MORVANE_TESTS_SUPPORT_SCRIPTED_SYNC_SERVICE_H_
#define MORVANE_TESTS_SUPPORT_SCRIPTED_SYNC_SERVICE_H_

#include <coroutine>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/services/sync/sync_service.h"

namespace morvane::testing {

// One waiting coroutine, resumed by open().
class Gate {
 public:
  auto wait() {
    struct Awaiter {
      Gate* gate;
      bool await_ready() const noexcept { return gate->open_; }
      void await_suspend(std::coroutine_handle<> h) { gate->waiting_ = h; }
      void await_resume() const noexcept {}
    };
    return Awaiter{this};
  }
  bool hasWaiter() const { return static_cast<bool>(waiting_); }
  // Lets the waiter (and every later one) through.
  void open();
  void close() { open_ = false; }

 private:
  bool open_ = false;
  std::coroutine_handle<> waiting_;
};

class ScriptedSyncService : public SyncService {
 public:
  // The steps of a full sync in their order.
  static const std::vector<std::string>& stepNames();

  // Over no database and a client that is never used.
  explicit ScriptedSyncService(std::shared_ptr<Clock> clock,
                               std::string deviceId = SyncService::kUnknownDeviceId);

  std::vector<std::string> calls;
  // How many runs reached the first step.
  int runsStarted() const;
  int pushedCount = 0;
  int pulledCount = 0;
  std::optional<std::string> failAt;  // this step throws failText
  std::string failText = "database is locked";
  std::optional<std::string> holdAt;  // this step waits at `gate`
  bool pullAnswered = false;
  Gate gate;

  // Sales each run's push leaves without an answer that settles them.
  int unansweredSales = 0;
  Task<int> pushTransactions() override {
    noteUnansweredSales(unansweredSales);
    return step("pushTransactions", pushedCount);
  }
  Task<int> pushVoids() override { return step("pushVoids", 1); }
  Task<int> pushWasteRecords() override { return step("pushWasteRecords", 1); }
  Task<int> pushRoomCharges() override { return step("pushRoomCharges", 1); }
  Task<int> pushWalkInReservations() override { return step("pushWalkInReservations", 1); }
  Task<int> pushHousekeepingUpdates() override { return step("pushHousekeepingUpdates", 1); }
  Task<int> pushMaintenanceWorkOrders() override { return step("pushMaintenanceWorkOrders", 1); }
  Task<int> pushRoomServiceOrders() override { return step("pushRoomServiceOrders", 1); }
  Task<int> pushPendingAppointments() override { return step("pushPendingAppointments", 1); }
  Task<int> pushServiceNotes() override { return step("pushServiceNotes", 1); }
  Task<int> pushCatalogOps() override { return step("pushCatalogOps", 1); }
  Task<int> attachStagedImages() override { return step("attachStagedImages", 1); }
  Task<int> pushStockOps() override { return step("pushStockOps", 1); }
  // Counts as the server's answer to the pull when `pullAnswered` is set.
  Task<int> pullMasterData() override;
  Task<int> refreshIngredientStock() override { return step("refreshIngredientStock", 1); }
  Task<void> deviceHeartbeat() override;

 private:
  Task<int> step(std::string name, int result);
};

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_SUPPORT_SCRIPTED_SYNC_SERVICE_H_
