/*
 * Scripts a sync service for tests: a step writes its name into `calls`, waits at the gate if it
 * is the one held, throws if it is the one set to fail, and otherwise returns a fixed count. The
 * overrides lead to `step`, which reads `holdAt`, `failAt` and `gate` as the test set them.
 */
#include "tests/support/scripted_sync_service.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace morvane::testing {

// Both changes come before the resume, because the coroutine runs on inside this call: it passes
// straight through if it reaches the gate again, and a handle it leaves after closing the gate is
// not wiped.
void Gate::open() {
  open_ = true;
  if (auto h = std::exchange(waiting_, {})) h.resume();
}

const std::vector<std::string>& ScriptedSyncService::stepNames() {
  static const std::vector<std::string> names{"pushTransactions",
                                              "pushVoids",
                                              "pushWasteRecords",
                                              "pushRoomCharges",
                                              "pushWalkInReservations",
                                              "pushHousekeepingUpdates",
                                              "pushMaintenanceWorkOrders",
                                              "pushRoomServiceOrders",
                                              "pushPendingAppointments",
                                              "pushServiceNotes",
                                              "pushCatalogOps",
                                              "attachStagedImages",
                                              "pushStockOps",
                                              "pullMasterData",
                                              "refreshIngredientStock",
                                              "deviceHeartbeat"};
  return names;
}

namespace {
ApiClient unusedClient() {
  ApiClientOptions options;
  options.baseUrl = "http://127.0.0.1:9/api/v1";
  return ApiClient(std::move(options));
}
}  // namespace

ScriptedSyncService::ScriptedSyncService(std::shared_ptr<Clock> clock, std::string deviceId)
    : SyncService(
          unusedClient(), nullptr, std::move(deviceId), [] { return false; }, std::move(clock)) {}

int ScriptedSyncService::runsStarted() const {
  // A step is recorded before it waits or throws, so a run held or failed at this first one counts
  // too.
  return static_cast<int>(std::count(calls.begin(), calls.end(), "pushTransactions"));
}

Task<void> ScriptedSyncService::deviceHeartbeat() {
  std::string name = "deviceHeartbeat";
  co_await step(name, 0);
}

Task<int> ScriptedSyncService::pullMasterData() {
  auto pulling = step("pullMasterData", pulledCount);
  const int pulled = co_await std::move(pulling);
  // Not reached when the step throws, so a pull set to fail is not noted as answered.
  if (pullAnswered) notePullAnswered();
  co_return pulled;
}

Task<int> ScriptedSyncService::step(std::string name, int result) {
  calls.push_back(name);
  if (holdAt == name) {
    auto waiting = gate.wait();
    co_await waiting;
  }
  // Checked after the gate: with one name in both `holdAt` and `failAt`, the step waits first and
  // throws once the gate opens.
  if (failAt == name) throw std::runtime_error(failText);
  co_return result;
}

}  // namespace morvane::testing
