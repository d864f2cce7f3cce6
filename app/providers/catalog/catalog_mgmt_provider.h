// Catalog management as the products screen and the product wizard see it: every product with its
// place in the catalog outbox, the active categories, and the counts of changes still waiting.
// Every action writes the local tables and queues its outbox op in the same call; the state then
// follows from the watched queries, never from the actions themselves.
#ifndef MORVANE_APP_PROVIDERS_CATALOG_CATALOG_MGMT_PROVIDER_H_
#define MORVANE_APP_PROVIDERS_CATALOG_CATALOG_MGMT_PROVIDER_H_

#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/core/provider.h"
#include "app/core/state_notifier.h"
#include "app/core/task.h"
#include "database/tables/categories.h"
#include "database/tables/pending_catalog_ops.h"
#include "database/tables/products.h"

namespace morvane {

class AppDatabase;

struct CatalogProductEntry {
  Product product;
  // The change shown as waiting to sync; none while the product is new or in conflict.
  std::optional<PendingCatalogOp> pendingOp;
  std::optional<PendingCatalogOp> conflictOp;
  bool isNew = false;  // an unsettled create: the server has never seen the product
  // The server's last refusal of the product's change still waiting (its create included), in the
  // words stored with it: what staff read on the product's row. None once it went through, while
  // it waits unrefused, and while it is in conflict (the conflict card tells that).
  std::optional<std::string> refusal;
};

struct CatalogMgmtState {
  std::vector<CatalogProductEntry> entries;  // every product, by position
  std::vector<Category> categories;          // the active ones, by position
  int pendingCount = 0;                      // unsettled ops of every entity type not in conflict
  int conflictCount = 0;                     // ops in conflict
};

// The state of the three lists (products and categories by position, ops oldest first).
CatalogMgmtState buildCatalogMgmtState(const std::vector<Product>& products,
                                       std::vector<Category> categories,
                                       const std::vector<PendingCatalogOp>& ops);

class CatalogMgmtNotifier : public StateNotifier<CatalogMgmtState> {
 public:
  struct NewProduct {
    std::string businessId;
    std::string name;
    std::optional<std::string> categoryId;
    std::optional<std::string> sku;
    std::optional<std::string> barcode;
    double price = 0;
    std::optional<std::string> alternateName;
    std::optional<double> costPrice;
    std::optional<std::string> taxClass;
    std::optional<std::string> localImagePath;
    std::int64_t position = 0;
    bool trackable = false;
  };

  explicit CatalogMgmtNotifier(AppDatabase& db);
  ~CatalogMgmtNotifier() override;

  // The new product's id.
  Task<std::string> createProduct(NewProduct product);
  enum class SaveOutcome {
    queued,
    // Another device changed a field staff changed after `product` was read (a pull brought it
    // while the editor was open): the change waits in conflict, nothing sent, for staff to choose.
    heldAsConflict,
  };
  // `changes` maps server field names to their new values; empty changes do nothing. `product`
  // is the row as the editor opened on it.
  Task<SaveOutcome> saveProduct(nlohmann::ordered_json changes, Product product);
  // Replaces the staged photo, deleting the file it replaces. Queues nothing: the sync uploads
  // the photo once the product exists on the server.
  Task<void> stageProductImage(Product product, std::string localImagePath);
  Task<void> toggleAvailability(Product product);
  Task<void> setArchived(Product product, bool archived);
  Task<void> queueSupplierPriceList(std::string productId, std::string supplierEntityId,
                                    double unitCost);
  Task<void> resolveKeepMine(PendingCatalogOp op);
  // What staff must be told of the server's side taken (a barcode or SKU it cleared), if any.
  Task<std::optional<std::string>> resolveTakeServer(PendingCatalogOp op);
  // Staff's way out of an op the server kept refusing.
  Task<void> retrySync(PendingCatalogOp op);
  Task<void> discardChange(PendingCatalogOp op);

  void dispose();

 private:
  struct Watches;
  void rebuild();

  AppDatabase& db_;
  std::unique_ptr<Watches> watches_;
  // By product, the latest value of each field this terminal saved: what a save's comparison
  // with the stored row counts as its own.
  std::map<std::string, nlohmann::ordered_json> ownSaved_;
};

// Over the database of databaseProvider (watched: a new database builds a new notifier).
extern const Provider<CatalogMgmtNotifier> catalogMgmtProvider;

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_CATALOG_CATALOG_MGMT_PROVIDER_H_
