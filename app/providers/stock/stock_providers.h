// The stock outbox for the screens: the service, the number of operations still queued, and the
// review queue with the operations that wait for the operator.
#ifndef MORVANE_APP_PROVIDERS_STOCK_STOCK_PROVIDERS_H_
#define MORVANE_APP_PROVIDERS_STOCK_STOCK_PROVIDERS_H_

#include <memory>
#include <vector>

#include "app/core/async_value.h"
#include "app/core/provider.h"
#include "app/core/state_notifier.h"
#include "app/services/stock/stock_pending_ops.h"
#include "database/tables/pending_stock_ops.h"

namespace morvane {

// The number of unsettled operations ("pending", "syncing" and "failed"; a conflict is not
// queued), again after every change of the outbox.
class StockPendingCount : public AsyncNotifier<int> {
 public:
  explicit StockPendingCount(StockPendingOps::Watched<std::vector<PendingStockOp>> unsettled);

 private:
  StockPendingOps::Watched<std::vector<PendingStockOp>> unsettled_;
  Subscription subscription_;
};

extern const Provider<StockPendingOps> stockOpsStoreProvider;
extern const Provider<StockPendingCount> stockPendingCountProvider;
extern const Provider<WatchedQuery<std::vector<PendingStockOp>>> stockReviewQueueProvider;

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_STOCK_STOCK_PROVIDERS_H_
