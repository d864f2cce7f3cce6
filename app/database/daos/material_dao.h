// The ingredient side of the stock model: ingredients, recipes and recipe lines (server master
// data), and the ledger of ingredient movements made on this terminal (`stock_deltas`: recipe
// consumption of sales, its reversal on voids, and waste).
//
// An ingredient's stock as the terminal sees it is the server's figure (`current_stock`) plus the
// movements still in the ledger. A movement leaves the ledger only once the server's figure
// includes it, and only for an ingredient whose figure was stored by the same refresh: deleting
// the movements of an ingredient the server's report did not name would drop them from the stock
// without the server's figure having absorbed them.
//
// Every operation has an awaitable form that runs on the database worker and, where another store
// must compose it inside its own transaction (the sale chain, the void, the waste push), a
// synchronous form taking the worker's Connection and, where it stamps a time, the time from its
// caller.
#ifndef MORVANE_APP_DATABASE_DAOS_MATERIAL_DAO_H_
#define MORVANE_APP_DATABASE_DAOS_MATERIAL_DAO_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/date_time.h"
#include "app/core/task.h"
#include "app/database/relational/database.h"
#include "database/tables/ingredients.h"
#include "database/tables/recipe_items.h"
#include "database/tables/recipes.h"
#include "database/tables/stock_deltas.h"

namespace morvane {

class AppDatabase;

// What storing the server's stock figures did.
struct ServerStockResult {
  int stored = 0;   // ingredients whose figure was written (the others are not stored here)
  int settled = 0;  // movements the stored figures absorbed and that were deleted
};

// What restoring the consumption of a voided sale did.
struct VoidRestoreResult {
  int restored = 0;  // "void_restore" movements written (the sale had been pushed)
  int deleted = 0;   // movements of the sale deleted (it had not been pushed)
};

class MaterialDao {
 public:
  template <typename T>
  using Watched = std::shared_ptr<WatchedQuery<T>>;

  explicit MaterialDao(AppDatabase& db) : db_(db) {}
  MaterialDao(const MaterialDao&) = delete;
  MaterialDao& operator=(const MaterialDao&) = delete;

  // --- Master data -------------------------------------------------------------------------------

  Task<std::optional<Ingredient>> getIngredient(std::string id);
  std::optional<Ingredient> getIngredient(Connection& c, const std::string& id) const;
  Task<std::vector<Ingredient>> getIngredients();
  std::vector<Ingredient> getIngredients(Connection& c) const;
  Task<std::vector<Recipe>> getRecipes();
  std::vector<Recipe> getRecipes(Connection& c) const;
  Task<std::vector<RecipeItem>> getRecipeItems();
  std::vector<RecipeItem> getRecipeItems(Connection& c) const;
  // Whether any recipe is stored.
  bool hasRecipes(Connection& c) const;
  // Every row of the table, unfiltered and unordered, again after every committed change.
  Watched<std::vector<Ingredient>> watchIngredients();
  Watched<std::vector<Recipe>> watchRecipes();
  Watched<std::vector<RecipeItem>> watchRecipeItems();
  Watched<std::vector<StockDelta>> watchStockDeltas();

  // --- Movements ---------------------------------------------------------------------------------

  // Plain inserts, all or none (an existing id fails the batch); an empty list writes nothing.
  Task<void> insertDeltas(std::vector<StockDeltasCompanion> deltas);
  void insertDeltas(Connection& c, const std::vector<StockDeltasCompanion>& deltas) const;
  Task<bool> hasDeltasForTransaction(std::string transactionId);
  bool hasDeltasForTransaction(Connection& c, const std::string& transactionId) const;
  Task<std::vector<StockDelta>> getDeltasForTransaction(std::string transactionId);
  Task<int> deleteDeltasForTransaction(std::string transactionId);
  int deleteDeltasForTransaction(Connection& c, const std::string& transactionId) const;

  // A sale's consumption, written once: false, with nothing written, when the sale already has
  // movements. The test and the inserts are one transaction.
  Task<bool> recordSaleDeltas(std::string transactionId, std::vector<StockDeltasCompanion> deltas);
  bool recordSaleDeltas(Connection& c, const std::string& transactionId,
                        const std::vector<StockDeltasCompanion>& deltas) const;
  // Gives back the consumption of a voided sale. While the sale is still "synced" (the server
  // counted it), one "void_restore" movement balances each of its "sale" movements, with ids from
  // `newId`, once: a sale already restored gets none again. Otherwise the sale's movements are
  // deleted. Reading the sale's state and writing are one transaction.
  Task<VoidRestoreResult> restoreDeltasForVoid(std::string transactionId,
                                               std::function<std::string()> newId);
  VoidRestoreResult restoreDeltasForVoid(Connection& c, const std::string& transactionId,
                                         const std::function<std::string()>& newId,
                                         DateTime now) const;

  // --- Waste push --------------------------------------------------------------------------------

  // Waste movements in "pending" whose retry is due now, oldest first, at most 50.
  Task<std::vector<StockDelta>> getPendingWasteDeltas();
  // Waste movements given up ("failed"), oldest first.
  Task<std::vector<StockDelta>> getFailedWasteDeltas();
  // The server accepted the waste record: "synced", only while the movement is still "pending".
  Task<bool> markWasteSynced(std::string deltaId);
  // The push of the movement failed: the failure bump (one more attempt, the error and now;
  // "failed" at the 10th).
  Task<bool> recordWasteFailure(std::string deltaId, std::string error);

  // --- Server stock figures ----------------------------------------------------------------------

  // Sets one ingredient's `current_stock`; gives the number of rows changed (0 for an ingredient
  // that is not stored).
  Task<int> setServerStock(std::string ingredientId, double quantity);
  int setServerStock(Connection& c, const std::string& ingredientId, double quantity) const;
  // Deletes the movements of these ingredients that the server has counted: those of sales now
  // "synced", whatever their kind, and waste movements "synced". Gives the number deleted.
  Task<int> settleConfirmedDeltas(std::vector<std::string> ingredientIds);
  int settleConfirmedDeltas(Connection& c, const std::vector<std::string>& ingredientIds) const;
  // The stock refresh in one transaction: each figure stored, then the movements settled for the
  // ingredients whose figure was stored, and for no other.
  Task<ServerStockResult> storeServerStock(std::vector<std::pair<std::string, double>> totals);

 private:
  // The database clock's time; main loop only.
  DateTime now() const;

  AppDatabase& db_;
};

}  // namespace morvane

#endif  // MORVANE_APP_DATABASE_DAOS_MATERIAL_DAO_H_
