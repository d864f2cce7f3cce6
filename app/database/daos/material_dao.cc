/*
 * Keeps the ledger of ingredient movements from their insertion until the server's stock figure
 * covers them, next to plain reads of the master data. Most awaitable writes open a transaction
 * and delegate to the overload taking a Connection, which holds the SQL and can join a caller's
 * own transaction. The paths meet in the stored rows: the sync_status of a sale's transaction
 * decides how a void is undone and when its movements are settled, while a waste movement's own
 * sync_status decides its push and its settlement.
 */
#include "app/database/daos/material_dao.h"

#include "app/database/app_database.h"
#include "app/database/daos/sync_retry_policy.h"

namespace morvane {
namespace {

// Caps one read by getPendingWasteDeltas. With 120 movements due, a call gives the oldest 50, and
// the other 70 come up as those 50 stop matching the condition.
constexpr std::int64_t kWastePushBatch = 50;

}  // namespace

DateTime MaterialDao::now() const { return DateTime::fromTimePoint(db_.clock().now()); }

// --- Master data ---------------------------------------------------------------------------------

Task<std::optional<Ingredient>> MaterialDao::getIngredient(std::string id) {
  return db_.run([this, id = std::move(id)](Connection& c) { return getIngredient(c, id); });
}

std::optional<Ingredient> MaterialDao::getIngredient(Connection& c, const std::string& id) const {
  return c.selectFirstRow(db_.ingredients(), "\"id\" = ?", {id});
}

Task<std::vector<Ingredient>> MaterialDao::getIngredients() {
  return db_.run([this](Connection& c) { return getIngredients(c); });
}

std::vector<Ingredient> MaterialDao::getIngredients(Connection& c) const {
  return c.selectRows(db_.ingredients());
}

Task<std::vector<Recipe>> MaterialDao::getRecipes() {
  return db_.run([this](Connection& c) { return getRecipes(c); });
}

std::vector<Recipe> MaterialDao::getRecipes(Connection& c) const {
  return c.selectRows(db_.recipes());
}

Task<std::vector<RecipeItem>> MaterialDao::getRecipeItems() {
  return db_.run([this](Connection& c) { return getRecipeItems(c); });
}

std::vector<RecipeItem> MaterialDao::getRecipeItems(Connection& c) const {
  return c.selectRows(db_.recipeItems());
}

bool MaterialDao::hasRecipes(Connection& c) const {
  // Stops at the first row found, so the cost does not grow with the number of recipes.
  return c.selectFirst("SELECT 1 FROM \"recipes\" LIMIT 1").has_value();
}

MaterialDao::Watched<std::vector<Ingredient>> MaterialDao::watchIngredients() {
  return db_.watch<std::vector<Ingredient>>(
      [this](Connection& c) { return c.selectRows(db_.ingredients()); });
}

MaterialDao::Watched<std::vector<Recipe>> MaterialDao::watchRecipes() {
  return db_.watch<std::vector<Recipe>>(
      [this](Connection& c) { return c.selectRows(db_.recipes()); });
}

MaterialDao::Watched<std::vector<RecipeItem>> MaterialDao::watchRecipeItems() {
  return db_.watch<std::vector<RecipeItem>>(
      [this](Connection& c) { return c.selectRows(db_.recipeItems()); });
}

MaterialDao::Watched<std::vector<StockDelta>> MaterialDao::watchStockDeltas() {
  return db_.watch<std::vector<StockDelta>>(
      [this](Connection& c) { return c.selectRows(db_.stockDeltas()); });
}

// --- Movements -----------------------------------------------------------------------------------

Task<void> MaterialDao::insertDeltas(std::vector<StockDeltasCompanion> deltas) {
  return db_.transaction(
      [this, deltas = std::move(deltas)](Connection& c) { insertDeltas(c, deltas); });
}

void MaterialDao::insertDeltas(Connection& c,
                               const std::vector<StockDeltasCompanion>& deltas) const {
  if (deltas.empty()) return;
  // If the third of five inserts is refused, the first two are undone with it, so the ledger does
  // not hold half a sale.
  c.transaction([&](Connection& c) {
    for (const auto& delta : deltas) c.insert(db_.stockDeltas(), delta);
  });
}

Task<bool> MaterialDao::hasDeltasForTransaction(std::string transactionId) {
  return db_.run([this, transactionId = std::move(transactionId)](Connection& c) {
    return hasDeltasForTransaction(c, transactionId);
  });
}

bool MaterialDao::hasDeltasForTransaction(Connection& c, const std::string& transactionId) const {
  return c
      .selectFirst("SELECT 1 FROM \"stock_deltas\" WHERE \"transaction_id\" = ? LIMIT 1",
                   {transactionId})
      .has_value();
}

Task<std::vector<StockDelta>> MaterialDao::getDeltasForTransaction(std::string transactionId) {
  return db_.run([this, transactionId = std::move(transactionId)](Connection& c) {
    return c.selectRows(db_.stockDeltas(), "\"transaction_id\" = ?", {transactionId});
  });
}

Task<int> MaterialDao::deleteDeltasForTransaction(std::string transactionId) {
  return db_.transaction([this, transactionId = std::move(transactionId)](Connection& c) {
    return deleteDeltasForTransaction(c, transactionId);
  });
}

// The movement type is not tested, so "void_restore" rows of the transaction go together with its
// "sale" rows.
int MaterialDao::deleteDeltasForTransaction(Connection& c, const std::string& transactionId) const {
  return static_cast<int>(
      c.deleteWhere(db_.stockDeltas(), "\"transaction_id\" = ?", {transactionId}));
}

Task<bool> MaterialDao::recordSaleDeltas(std::string transactionId,
                                         std::vector<StockDeltasCompanion> deltas) {
  return db_.transaction(
      [this, transactionId = std::move(transactionId), deltas = std::move(deltas)](Connection& c) {
        return recordSaleDeltas(c, transactionId, deltas);
      });
}

bool MaterialDao::recordSaleDeltas(Connection& c, const std::string& transactionId,
                                   const std::vector<StockDeltasCompanion>& deltas) const {
  return c.transaction([&](Connection& c) {
    // A movement of any type counts here, so a sale that has been recorded and restored is not
    // recorded again.
    if (hasDeltasForTransaction(c, transactionId)) return false;
    insertDeltas(c, deltas);
    // An empty list also gives true but leaves no row behind, so a later call for the same sale
    // can still record its movements.
    return true;
  });
}

Task<VoidRestoreResult> MaterialDao::restoreDeltasForVoid(std::string transactionId,
                                                          std::function<std::string()> newId) {
  // The time is taken in the capture list, while still on the calling side, because now() belongs
  // to the main loop and the lambda runs on the database worker. The id generator is called inside
  // the lambda, so it must be able to run there.
  return db_.transaction(
      [this, transactionId = std::move(transactionId), newId = std::move(newId),
       at = now()](Connection& c) { return restoreDeltasForVoid(c, transactionId, newId, at); });
}

VoidRestoreResult MaterialDao::restoreDeltasForVoid(Connection& c, const std::string& transactionId,
                                                    const std::function<std::string()>& newId,
                                                    DateTime now) const {
  return c.transaction([&](Connection& c) {
    VoidRestoreResult result;
    // A transaction that is not stored here finds no row and is treated like one that has not been
    // pushed.
    const bool synced =
        c.selectFirst("SELECT 1 FROM \"transactions\" WHERE \"id\" = ? AND \"sync_status\" = ?",
                      {transactionId, "synced"})
            .has_value();
    if (!synced) {
      // The server has not counted this sale, so removing its movements restores the stock without
      // a balancing entry. A repeated void finds nothing left and reports 0 deleted.
      result.deleted = deleteDeltasForTransaction(c, transactionId);
      return result;
    }
    // One restore row proves that the whole set was written, since all of them are inserted in a
    // single transaction.
    const bool alreadyRestored =
        c.selectFirst(
             "SELECT 1 FROM \"stock_deltas\" WHERE \"transaction_id\" = ? AND "
             "\"movement_type\" = 'void_restore' LIMIT 1",
             {transactionId})
            .has_value();
    if (alreadyRestored) return result;
    // Restricted to "sale" rows so that no other kind of movement is reversed; rowid keeps the
    // restores in a fixed order.
    const auto sales =
        c.selectRows(db_.stockDeltas(), "\"transaction_id\" = ? AND \"movement_type\" = 'sale'",
                     {transactionId}, "rowid");
    std::vector<StockDeltasCompanion> restores;
    for (const StockDelta& sale : sales) {
      // The sign is flipped: a sale movement of -250 gets a restore of 250, and the two add up to
      // zero. The transaction id is carried over because both the test for an earlier restore and
      // settleConfirmedDeltas find the row by it.
      restores.push_back(StockDeltasCompanion::insert(newId(), sale.businessId, sale.ingredientId,
                                                      "void_restore", -sale.quantityBase, now,
                                                      {.transactionId = transactionId}));
    }
    insertDeltas(c, restores);
    result.restored = static_cast<int>(restores.size());
    return result;
  });
}

// --- Waste push ----------------------------------------------------------------------------------

Task<std::vector<StockDelta>> MaterialDao::getPendingWasteDeltas() {
  return db_.run([this, at = now()](Connection& c) {
    // The policy gives its condition as SQL text with its own arguments. The other tests use
    // literals, so these arguments are the full bound list, and the parentheses keep an OR inside
    // the condition from bypassing the waste and pending tests. Ordering by rowid after created_at
    // settles ties, which also fixes the rows that fall within the batch.
    auto due = SyncRetryPolicy::dueCondition(at);
    return c.selectRows(
        db_.stockDeltas(),
        "\"movement_type\" = 'waste' AND \"sync_status\" = 'pending' AND (" + due.sql + ")",
        due.args, "\"created_at\", rowid", kWastePushBatch);
  });
}

Task<std::vector<StockDelta>> MaterialDao::getFailedWasteDeltas() {
  return db_.run([this](Connection& c) {
    // Neither the retry policy nor the batch limit applies here, so the complete list of given-up
    // movements comes back.
    return c.selectRows(db_.stockDeltas(),
                        "\"movement_type\" = 'waste' AND \"sync_status\" = 'failed'", {},
                        "\"created_at\", rowid");
  });
}

Task<bool> MaterialDao::markWasteSynced(std::string deltaId) {
  return db_.transaction([deltaId = std::move(deltaId)](Connection& c) {
    // A movement that is missing, already "synced" or "failed" matches no row and gives false.
    return c.execute(
               "UPDATE \"stock_deltas\" SET \"sync_status\" = 'synced' "
               "WHERE \"id\" = ? AND \"sync_status\" = 'pending'",
               {deltaId}) > 0;
  });
}

Task<bool> MaterialDao::recordWasteFailure(std::string deltaId, std::string error) {
  return db_.transaction(
      [deltaId = std::move(deltaId), error = std::move(error), at = now()](Connection& c) {
        return SyncRetryPolicy::bumpFailure(c, "stock_deltas", deltaId, error, at) > 0;
      });
}

// --- Server stock figures ------------------------------------------------------------------------

Task<int> MaterialDao::setServerStock(std::string ingredientId, double quantity) {
  return db_.transaction([this, ingredientId = std::move(ingredientId), quantity](Connection& c) {
    return setServerStock(c, ingredientId, quantity);
  });
}

int MaterialDao::setServerStock(Connection& c, const std::string& ingredientId,
                                double quantity) const {
  // The count of changed rows matters to storeServerStock, which takes 0 to mean that the
  // ingredient is not stored here.
  return static_cast<int>(c.update(db_.ingredients(),
                                   IngredientsCompanion{.currentStock = quantity}, "\"id\" = ?",
                                   {ingredientId}));
}

Task<int> MaterialDao::settleConfirmedDeltas(std::vector<std::string> ingredientIds) {
  return db_.transaction([this, ingredientIds = std::move(ingredientIds)](Connection& c) {
    return settleConfirmedDeltas(c, ingredientIds);
  });
}

int MaterialDao::settleConfirmedDeltas(Connection& c,
                                       const std::vector<std::string>& ingredientIds) const {
  return c.transaction([&](Connection& c) {
    std::int64_t deleted = 0;
    for (const std::string& ingredientId : ingredientIds) {
      // The state tested is that of the sale, not of the movement. Since the type is left open, a
      // sale of -250 and its restore of 250 leave together and the balance does not shift.
      deleted += c.execute(
          "DELETE FROM \"stock_deltas\" WHERE \"ingredient_id\" = ? AND \"transaction_id\" IN "
          "(SELECT \"id\" FROM \"transactions\" WHERE \"sync_status\" = 'synced')",
          {ingredientId});
    }
    for (const std::string& ingredientId : ingredientIds) {
      // Waste is judged by its own sync_status. A row already removed by the first pass is gone by
      // now, so it is not counted twice.
      deleted += c.execute(
          "DELETE FROM \"stock_deltas\" WHERE \"ingredient_id\" = ? AND "
          "\"movement_type\" = 'waste' AND \"sync_status\" = 'synced'",
          {ingredientId});
    }
    return static_cast<int>(deleted);
  });
}

Task<ServerStockResult> MaterialDao::storeServerStock(
    std::vector<std::pair<std::string, double>> totals) {
  // Figure and ledger must change together. With a stored figure of 1000 and a pushed sale of -250
  // the terminal sees 750; the server then reports 750 and the movement is deleted, so it still
  // sees 750. Storing the figure without settling would show 500.
  return db_.transaction([this, totals = std::move(totals)](Connection& c) {
    ServerStockResult result;
    std::vector<std::string> stored;
    for (const auto& [ingredientId, quantity] : totals) {
      // An ingredient that is not stored here stays off the list, so its movements remain in the
      // ledger.
      if (setServerStock(c, ingredientId, quantity) > 0) stored.push_back(ingredientId);
    }
    result.stored = static_cast<int>(stored.size());
    result.settled = settleConfirmedDeltas(c, stored);
    return result;
  });
}

}  // namespace morvane
