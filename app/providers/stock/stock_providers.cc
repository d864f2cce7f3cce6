/*
 * Supplies the stock outbox service, a live count of its unsettled operations without the
 * conflicts, and its review queue. The count and the queue draw on the same service instance, and
 * the count is taken afresh from the whole list at each publication.
 */
#include "app/providers/stock/stock_providers.h"

#include <utility>

#include "app/database/app_database.h"
#include "database/tables/pending_stock_ops.h"

namespace morvane {

StockPendingCount::StockPendingCount(
    StockPendingOps::Watched<std::vector<PendingStockOp>> unsettled)
    : unsettled_(std::move(unsettled)) {
  auto forward = [this](const AsyncValue<std::vector<PendingStockOp>>& state) {
    // An error is passed on; a state that is loading or has no value emits nothing, so the last
    // count stands.
    if (state.error) {
      emitError(state.error);
    } else if (!state.isLoading && state.value) {
      int queued = 0;
      // Statuses "pending", "failed" and "conflict" give 2.
      for (const auto& op : *state.value) queued += op.status != "conflict" ? 1 : 0;
      emit(queued);
    }
  };
  subscription_ = unsettled_->listen(forward, true);
}

const Provider<StockPendingOps> stockOpsStoreProvider("stockOpsStoreProvider", [](Ref& ref) {
  // The service refers to the database, so the database stays alive as long as the service.
  struct Held {
    // ops refers into *database, so database must stay declared first: members are built in that
    // order and destroyed in reverse.
    explicit Held(std::shared_ptr<AppDatabase> db) : database(std::move(db)), ops(*database) {}
    std::shared_ptr<AppDatabase> database;
    StockPendingOps ops;
  };
  auto held = std::make_shared<Held>(ref.watch(databaseProvider));
  // The returned pointer addresses ops but shares ownership of the whole Held, which keeps the
  // database alive too.
  return std::shared_ptr<StockPendingOps>(held, &held->ops);
});

const Provider<StockPendingCount> stockPendingCountProvider(
    "stockPendingCountProvider", [](Ref& ref) {
      return std::make_shared<StockPendingCount>(
          ref.watch(stockOpsStoreProvider)->watchUnsettledOps());
    });

const Provider<WatchedQuery<std::vector<PendingStockOp>>> stockReviewQueueProvider(
    "stockReviewQueueProvider",
    [](Ref& ref) { return ref.watch(stockOpsStoreProvider)->watchReviewQueue(); });

}  // namespace morvane
