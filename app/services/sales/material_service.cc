/*
 * Turns sale lines, cart items and stored sales into negative stock movements, has them reversed
 * for a void and records waste. Cart items and stored items are first reduced to product id,
 * quantity and modifier ids; deductForSale then checks the consumption switch and earlier
 * movements, and writeConsumption turns the lines into ingredient amounts through the memoized
 * index. The awaitable deduct forms fix the time at the call and pass it to the Connection forms,
 * which hold the logic. deductForNewSale skips the look for earlier movements, so it must run once
 * per sale.
 */
#include "app/services/sales/material_service.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <utility>

#include "app/core/log.h"
#include "app/database/app_database.h"
#include "app/database/daos/material_dao.h"
#include "app/database/daos/sync_dao.h"
#include "app/database/daos/transaction_dao.h"
#include "app/utils/bounded_json.h"
#include "app/utils/number_text.h"
#include "app/utils/text.h"
#include "app/utils/unit_converter.h"
#include "app/utils/uuid.h"
#include "database/tables/transaction_items.h"
#include "database/tables/transactions.h"

namespace morvane {
namespace {

std::string trimmedLower(std::string_view text) { return asciiLower(trimmed(text)); }

// The "id" of each modifier map that has one (not null), as text, in order.
template <typename Modifiers>
std::vector<std::string> idsOf(const Modifiers& modifiers) {
  // Repeats stay in the list, so a modifier chosen twice counts twice: ids 7, null, 7 give "7"
  // twice and nothing for the null.
  std::vector<std::string> ids;
  for (const auto& modifier : modifiers) {
    if (!modifier.is_object()) continue;
    const auto id = modifier.find("id");
    if (id == modifier.end() || id->is_null()) continue;
    ids.push_back(jsonValueText(*id));
  }
  return ids;
}

std::vector<std::string> modifierIdsOf(const nlohmann::ordered_json& modifiers) {
  // Anything but an array means no modifiers. Without this check a JSON object would be iterated
  // by its values, and ids nested there would be picked up.
  if (!modifiers.is_array()) return {};
  return idsOf(modifiers);
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

InsufficientStockBehavior insufficientStockBehaviorFromSetting(
    const std::optional<std::string>& setting) {
  // An absent setting ends at warnOnly like an unknown word does, while " Block_Sale " still
  // matches block_sale.
  const std::string value = setting ? trimmedLower(*setting) : std::string();
  if (value == "block_sale") return InsufficientStockBehavior::blockSale;
  if (value == "allow_negative") return InsufficientStockBehavior::allowNegative;
  return InsufficientStockBehavior::warnOnly;
}

// A waste quantity of -1.5 reads "Invalid argument (quantity): must be greater than 0: -1.5". Text
// values are passed in already quoted.
InvalidArgumentError::InvalidArgumentError(const std::string& name, const std::string& message,
                                           const std::string& invalidValueText)
    : std::invalid_argument(
          fmt::format("Invalid argument ({}): {}: {}", name, message, invalidValueText)) {}

// A generator given by the caller is used inside transaction bodies on the worker as well as in
// recordWaste's own call, so it must work from both. Without one, ids are random UUIDs.
MaterialService::MaterialService(AppDatabase& db, std::function<std::string()> newId)
    : db_(db), newId_(newId ? std::move(newId) : std::function<std::string()>(newUuidV4)) {
  // The stores are made on first use; make them here, on the main loop, not on the worker.
  db_.syncDao();
  db_.materialDao();
  db_.transactionDao();
}

// Takes the time from the database's clock, so that movements are dated by the same clock as the
// void in voidSale.
DateTime MaterialService::now() const { return DateTime::fromTimePoint(db_.clock().now()); }

// --- Settings
// --------------------------------------------------------------------------------------

Task<bool> MaterialService::isEnabled() {
  return db_.run([this](Connection& c) { return isEnabled(c); });
}

bool MaterialService::isEnabled(Connection& c) const {
  // The value is kept until one of the two named tables changes. "recipes" belongs in the list
  // because the fallback below depends on it: otherwise adding the first recipe would leave a
  // remembered "off" in force.
  return *c.memo<bool>("recipe_consumption_enabled", {"business_settings", "recipes"},
                       [this](Connection& fresh) {
                         const std::optional<std::string> setting =
                             db_.syncDao().getBusinessSetting(fresh, "recipe_consumption_enabled");
                         if (!setting) return db_.materialDao().hasRecipes(fresh);
                         // Only the word "false" switches consumption off: " False " does, while
                         // "0" or "no" leaves it on.
                         return trimmedLower(*setting) != "false";
                       });
}

Task<InsufficientStockBehavior> MaterialService::insufficientStockBehavior() {
  return db_.run([this](Connection& c) {
    // Read from the settings at each call, unlike the consumption switch, which is memoized.
    return insufficientStockBehaviorFromSetting(
        db_.syncDao().getBusinessSetting(c, "insufficient_stock_behavior"));
  });
}

// --- Consumption
// -----------------------------------------------------------------------------------

Task<MaterialIndex> MaterialService::loadIndex() {
  // Copies the index out, so the caller's copy does not depend on the one kept with the
  // connection.
  return db_.run([this](Connection& c) { return *loadIndex(c); });
}

std::shared_ptr<const MaterialIndex> MaterialService::loadIndex(Connection& c) const {
  // The list must name every table read below; one left out would let sales go on consuming by
  // outdated recipes, units or lines after it changed.
  return c.memo<MaterialIndex>(
      "material_index", {"ingredients", "recipes", "recipe_items"}, [this](Connection& fresh) {
        const MaterialDao& dao = db_.materialDao();
        std::vector<Ingredient> ingredients = dao.getIngredients(fresh);
        std::vector<Recipe> recipes = dao.getRecipes(fresh);
        std::vector<RecipeItem> items = dao.getRecipeItems(fresh);
        return MaterialIndex::build(ingredients, items, recipes);
      });
}

Task<void> MaterialService::deductForSale(std::string businessId,
                                          std::vector<ConsumptionLine> lines,
                                          std::string transactionId) {
  // The lambda owns its arguments, since it runs after this call has returned, and the time is
  // that of the call and not of the worker's turn. It holds a plain `this`, so the service must
  // outlive the task.
  return db_.transaction([this, businessId = std::move(businessId), lines = std::move(lines),
                          transactionId = std::move(transactionId), at = now()](Connection& c) {
    deductForSale(c, businessId, lines, transactionId, at);
  });
}

void MaterialService::deductForSale(Connection& c, const std::string& businessId,
                                    const std::vector<ConsumptionLine>& lines,
                                    const std::string& transactionId, DateTime now) const {
  // The switch is tested before the look for earlier movements, so a sale made while consumption
  // is off costs no such query and leaves no movement.
  if (lines.empty() || !isEnabled(c)) return;
  // A sale is deducted once, however often it is completed or retried.
  if (db_.materialDao().hasDeltasForTransaction(c, transactionId)) {
    logf("MATERIAL", "Transaction {} already deducted", transactionId);
    return;
  }
  writeConsumption(c, businessId, lines, transactionId, now);
}

// Checks neither the switch nor earlier movements: a second call for the same sale would deduct it
// again. Callers must have settled both.
void MaterialService::writeConsumption(Connection& c, const std::string& businessId,
                                       const std::vector<ConsumptionLine>& lines,
                                       const std::string& transactionId, DateTime now) const {
  const MaterialDao& dao = db_.materialDao();
  // The shared index is held only for this statement; demandFor returns its amounts by value, so
  // they outlast it.
  const IngredientDemand demand = loadIndex(c)->demandFor(lines);
  if (demand.empty()) return;
  std::vector<StockDeltasCompanion> rows;
  rows.reserve(demand.size());
  for (const auto& [ingredientId, amount] : demand) {
    // Demand is positive and a movement is a signed change of stock, hence the minus: two units at
    // 18 g each are stored as -36. Every row carries the transaction id, by which a later
    // deduction or void finds it.
    rows.push_back(StockDeltasCompanion::insert(newId_(), businessId, ingredientId, "sale", -amount,
                                                now, {.transactionId = transactionId}));
  }
  dao.insertDeltas(c, rows);
}

ConsumptionLine MaterialService::consumptionLineFromCartItem(const CartItem& item) {
  return {item.product().id, item.quantity(), idsOf(item.selectedModifiers())};
}

std::vector<ConsumptionLine> MaterialService::consumptionLinesOf(
    const std::vector<CartItem>& items) {
  std::vector<ConsumptionLine> lines;
  lines.reserve(items.size());
  for (const CartItem& item : items) lines.push_back(consumptionLineFromCartItem(item));
  return lines;
}

Task<void> MaterialService::deductForCartItems(std::string businessId, std::vector<CartItem> items,
                                               std::string transactionId) {
  return db_.transaction([this, businessId = std::move(businessId), items = std::move(items),
                          transactionId = std::move(transactionId), at = now()](Connection& c) {
    deductForCartItems(c, businessId, items, transactionId, at);
  });
}

void MaterialService::deductForCartItems(Connection& c, const std::string& businessId,
                                         const std::vector<CartItem>& items,
                                         const std::string& transactionId, DateTime now) const {
  // Goes through deductForSale and so keeps its once-per-sale check.
  deductForSale(c, businessId, consumptionLinesOf(items), transactionId, now);
}

void MaterialService::deductForNewSale(Connection& c, const std::string& businessId,
                                       const std::vector<CartItem>& items,
                                       const std::string& transactionId, DateTime now) const {
  // The switch has to be tested here, because writeConsumption does not do it and deductForSale is
  // bypassed.
  if (items.empty() || !isEnabled(c)) return;
  writeConsumption(c, businessId, consumptionLinesOf(items), transactionId, now);
}

Task<void> MaterialService::deductForPersistedTransaction(std::string transactionId) {
  return db_.transaction(
      [this, transactionId = std::move(transactionId), at = now()](Connection& c) {
        deductForPersistedTransaction(c, transactionId, at);
      });
}

void MaterialService::deductForPersistedTransaction(Connection& c, const std::string& transactionId,
                                                    DateTime now) const {
  const TransactionDao& sales = db_.transactionDao();
  const std::optional<Transaction> sale = sales.getTransaction(c, transactionId);
  // An unknown id ends quietly: no movement, no error and no log line.
  if (!sale) return;
  std::vector<ConsumptionLine> lines;
  for (const TransactionItem& item : sales.getItemsForTransaction(c, transactionId)) {
    // Starts with no modifiers, so that a failed parse below leaves a usable line with product and
    // quantity.
    ConsumptionLine line{item.productId, item.quantity, {}};
    try {
      // Only JSON errors are handled for the single item; any other exception leaves the function
      // and fails the caller's transaction.
      line.modifierIds = modifierIdsOf(parseBoundedOrderedJsonOrThrow(item.modifiers));
    } catch (const nlohmann::json::exception& error) {
      // The recipe of the product is still consumed; only the modifiers' lines are lost.
      logf("MATERIAL", "Could not read modifiers for item {}: {}", item.id, error.what());
    }
    lines.push_back(std::move(line));
  }
  // The business comes from the stored sale, not from the caller. The once-per-sale check applies
  // here too, so repeating this for a deducted sale adds nothing.
  deductForSale(c, sale->businessId, lines, transactionId, now);
}

Task<void> MaterialService::restoreForVoid(std::string transactionId) {
  co_await db_.materialDao().restoreDeltasForVoid(std::move(transactionId), newId_);
}

void MaterialService::restoreForVoid(Connection& c, const std::string& transactionId,
                                     DateTime now) const {
  // The caller's time and this service's id generator are handed on for the balancing movements,
  // should the restore write them.
  db_.materialDao().restoreDeltasForVoid(c, transactionId, newId_, now);
}

// --- Waste
// -------------------------------------------------------------------------------------------

Task<std::string> MaterialService::recordWaste(WasteEntry entry) {
  return db_.transaction([this, entry = std::move(entry), at = now(),
                          id = newId_()](Connection& c) -> std::string {
    // Written as a negated comparison so that NaN is refused as well; `quantity <= 0` would be
    // false for NaN and let it into the stock sums.
    if (!(entry.quantity > 0)) {
      throw InvalidArgumentError("quantity", "must be greater than 0",
                                 fmt::format("{}", entry.quantity));
    }
    const std::optional<Ingredient> ingredient =
        db_.materialDao().getIngredient(c, entry.ingredientId);
    if (!ingredient) {
      throw InvalidArgumentError("ingredientId", "unknown", quoted(entry.ingredientId));
    }
    // An entry of 0.5 kg for an ingredient kept in g gives 500 here and is stored as -500, with
    // 0.5 and kg kept beside it as entered.
    const std::optional<double> base =
        UnitConverter::convert(entry.unit, ingredient->baseUnit, entry.quantity, ingredient->id);
    if (!base) {
      throw InvalidArgumentError("unit",
                                 fmt::format("cannot be converted to {}'s base unit ({})",
                                             ingredient->name, ingredient->baseUnit),
                                 quoted(entry.unit));
    }
    // Reached only after all three checks, so a throw leaves nothing written. The business is the
    // ingredient's, as the entry names none.
    db_.materialDao().insertDeltas(
        c, {StockDeltasCompanion::insert(id, ingredient->businessId, ingredient->id, "waste",
                                         -*base, at,
                                         {.enteredQuantity = entry.quantity,
                                          .enteredUnit = entry.unit,
                                          .reason = entry.reason,
                                          .notes = entry.notes,
                                          .userId = entry.userId})});
    return id;
  });
}

std::map<std::string, double> MaterialService::effectiveOnHandFrom(
    const std::vector<Ingredient>& ingredients, const std::vector<StockDelta>& deltas) {
  std::map<std::string, double> onHand;
  // Assigns, so the server figure is the starting point and must be in place before the movements
  // are added.
  for (const Ingredient& ingredient : ingredients) onHand[ingredient.id] = ingredient.currentStock;
  // With a server figure of 100, movements of -36 and -4 give 60. An unlisted ingredient starts at
  // 0, so -5 alone gives -5; results are not clamped at zero.
  for (const StockDelta& delta : deltas) onHand[delta.ingredientId] += delta.quantityBase;
  return onHand;
}

}  // namespace morvane
