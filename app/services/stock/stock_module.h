// The one service through which the stock screens change stock. Offline workflows (receiving,
// counting, transfer receipts, waste) check the document in the local mirror, change its line and
// queue the operation that carries the change in one transaction; the sync sends it later.
// Transfer drafts and availability talk to the server directly. Refusals are answers (false, an
// empty list, the server's response), never exceptions.
#ifndef MORVANE_APP_SERVICES_STOCK_STOCK_MODULE_H_
#define MORVANE_APP_SERVICES_STOCK_STOCK_MODULE_H_

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/core/task.h"
#include "app/services/api/api_client.h"
#include "app/services/api/send_once.h"
#include "app/services/stock/stock_api_service.h"
#include "app/services/stock/stock_pending_ops.h"
#include "database/tables/inventory_levels.h"
#include "database/tables/pending_stock_ops.h"
#include "database/tables/products.h"
#include "database/tables/purchase_orders.h"
#include "database/tables/stock_takes.h"
#include "database/tables/stock_transfers.h"

namespace morvane {

class AppDatabase;

class StockModule {
 public:
  using Json = nlohmann::ordered_json;
  static constexpr const char* kDraftNotes = "Scanned in from this tablet";
  static constexpr const char* kCreatedWithoutId =
      "The server accepted the transfer but sent nothing back";

  StockModule(std::shared_ptr<AppDatabase> db, ApiClient client,
              StockPendingOps::NewId newId = &newUuidV4);

  template <typename T>
  using Watched = StockPendingOps::Watched<T>;

  StockApiService& api() { return api_; }
  StockPendingOps& ops() { return ops_; }

  // The local mirror of the server's levels and documents, as the screens list and open them.
  Watched<std::vector<InventoryLevel>> watchLevels();
  Watched<std::vector<PurchaseOrder>> watchPurchaseOrders();
  Watched<std::vector<StockTake>> watchStockTakes();
  Watched<std::vector<StockTransfer>> watchStockTransfers();
  Task<std::optional<PurchaseOrder>> purchaseOrder(std::string id);
  Task<std::optional<StockTake>> stockTake(std::string id);
  Task<std::optional<StockTransfer>> stockTransfer(std::string id);
  // When the levels were last brought from the server; nothing before the first time.
  Task<std::optional<DateTime>> levelsSyncedAt();
  // Marks the take's lines for a recount once the server has accepted the request.
  Task<void> applyRecount(std::string takeId, std::vector<std::string> lineIds);

  // The take's steps on the server (StockTakeView's submit, recount, approve), each sent once
  // (send_once.h) under a key naming the take as shown (`take`: its status, version and lines)
  // and the step.
  struct TakeStep {
    bool sent = true;       // false: the same step is still out; this call did nothing
    int countsWaiting = 0;  // completion: counts the server has not applied; nothing completed
    ApiResponse response;
  };
  // The take is completed only once the server holds every count: `pushCounts` sends the
  // take's counts still queued and gives how many are left.
  Task<TakeStep> completeStockTake(StockTake take, std::function<Task<int>()> pushCounts);
  // Sends the flagged lines `lineIds` (all of them when empty) back for a recount, and marks
  // them here once the server took it.
  Task<TakeStep> recountStockTake(StockTake take, std::vector<std::string> lineIds);
  Task<TakeStep> approveStockTake(StockTake take);

  // The first line of the item (its "product" id, else its "ingredient" id), or nothing.
  static std::optional<Json> poLineForProduct(const Json& lines, const std::string& itemId);
  // Sent minus received, read leniently, never below 0.
  static double transferShrinkage(const Json& line);

  // What the receiving dialogs say of a quantity that is no number above 0.
  static constexpr const char* kQuantityNotANumber =
      "Nothing was taken: the quantity must be a number above 0, such as 1 or 1,500.";
  // What the receiving dialogs say of a quantity past kStockQuantityCeiling.
  static constexpr const char* kQuantityPastCeiling =
      "A quantity above 1,000,000 is not taken — check the figure received.";
  // Each false, with nothing written, when the quantity (isBoundedStockQuantity), the document, its
  // status or the line does not fit. The check, the mirror's line and the queued operation are one transaction.
  Task<bool> receiveIntoPurchaseOrder(std::string itemId, std::string orderId, double quantity,
                                      std::optional<std::string> userId);
  // The line named by `lineId` must hold the item (as product or ingredient); any count, 0
  // included, on a take still "in_progress".
  Task<bool> recordCountLine(std::string lineId, std::string itemId, std::string takeId,
                             std::optional<std::string> userId, double counted);
  Task<bool> receiveTransferLine(std::string itemId, std::string transferId,
                                 std::optional<std::string> userId, double quantity);
  // `photoBlobId`: the signed id of the photo uploaded for it, carried as "photo_blob_id".
  Task<void> recordProductWaste(std::optional<std::string> locationId,
                                std::optional<std::string> notes, std::string productId,
                                std::string reason, std::optional<std::string> userId,
                                double quantity,
                                std::optional<std::string> photoBlobId = std::nullopt);

  Task<std::optional<Product>> productForScan(std::string code);
  Task<std::vector<Json>> availabilityFor(std::string itemType, std::string itemId);

  // Saves an outbound transfer as a draft; gives its id.
  Task<std::string> createOutboundDraft(std::optional<std::string> businessId,
                                        std::optional<std::string> fromLocationId, Json items,
                                        std::string toLocationId, std::string toLocationName);
  // Creates the draft's transfer on the server (unless an earlier send did) and ships it; the
  // last response. Failures are stored on the draft.
  Task<ApiResponse> spoolTransferDraft(std::string draftId);

  // Review of the queue; each acts only on the row as it is now (re-read by id).
  Task<bool> takeServerState(const PendingStockOp& row);
  Task<bool> discardConflictOp(const PendingStockOp& row);
  Task<bool> retryConflictOp(const PendingStockOp& row);
  Task<bool> discardFailedOp(const PendingStockOp& row);

 private:
  Task<ApiResponse> shipDraft(std::string transferId, std::string draftId);

  static std::string takeStepKey(const StockTake& take, const std::string& step,
                                 const std::vector<std::string>& lineIds);

  std::shared_ptr<AppDatabase> db_;
  StockApiService api_;
  SendOnce sends_;
  StockPendingOps ops_;
  StockPendingOps::NewId newId_;
};

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_STOCK_STOCK_MODULE_H_
