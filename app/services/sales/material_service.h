// The terminal's own record of ingredient consumption: what a stored sale consumed by its recipes
// ("sale" movements), what a void gives back, and what the operator throws away ("waste").
//
// The service keeps no state besides the database; any number of instances behave alike. The
// recipe index and the consumption switch are kept on the worker's connection until a recipe,
// recipe line, ingredient or business setting changes, not read again for every sale. Each
// writing operation has an awaitable form, which runs as one transaction of its own, and a form
// over the worker's Connection, which joins the caller's transaction: the sale chain records a
// sale's consumption in the same transaction as the sale, so that a sale is never stored without
// it nor it without the sale.
#ifndef MORVANE_APP_SERVICES_SALES_MATERIAL_SERVICE_H_
#define MORVANE_APP_SERVICES_SALES_MATERIAL_SERVICE_H_

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/core/date_time.h"
#include "app/core/task.h"
#include "app/models/cart_item.h"
#include "app/services/sales/material_index.h"
#include "database/tables/ingredients.h"
#include "database/tables/stock_deltas.h"

namespace morvane {

class AppDatabase;
class Connection;

// What the sale screen does with a product that has run out.
enum class InsufficientStockBehavior { warnOnly, blockSale, allowNegative };

// The business setting "insufficient_stock_behavior", trimmed and lower-cased: "block_sale",
// "allow_negative", anything else (or none) warnOnly.
InsufficientStockBehavior insufficientStockBehaviorFromSetting(
    const std::optional<std::string>& setting);

// Bad input to recordWaste. Its text names the argument, the reason and the value given.
class InvalidArgumentError : public std::invalid_argument {
 public:
  InvalidArgumentError(const std::string& name, const std::string& message,
                       const std::string& invalidValueText);
};

struct WasteEntry {
  std::string ingredientId;
  double quantity = 0;
  std::string unit;  // as the operator chose it; stored as given
  std::string reason;
  std::optional<std::string> notes;
  std::optional<std::string> userId;
};

class MaterialService {
 public:
  explicit MaterialService(AppDatabase& db, std::function<std::string()> newId = {});

  // Whether sales consume recipes: the setting "recipe_consumption_enabled" unless it reads
  // "false" (trimmed, any case); without the setting, whether any recipe exists.
  Task<bool> isEnabled();
  bool isEnabled(Connection& c) const;
  Task<InsufficientStockBehavior> insufficientStockBehavior();

  Task<MaterialIndex> loadIndex();
  std::shared_ptr<const MaterialIndex> loadIndex(Connection& c) const;

  // Writes the "sale" movements of the lines, at most once per sale: a sale that already has
  // movements gets none ("[MATERIAL] Transaction <id> already deducted").
  Task<void> deductForSale(std::string businessId, std::vector<ConsumptionLine> lines,
                           std::string transactionId);
  void deductForSale(Connection& c, const std::string& businessId,
                     const std::vector<ConsumptionLine>& lines, const std::string& transactionId,
                     DateTime now) const;
  Task<void> deductForCartItems(std::string businessId, std::vector<CartItem> items,
                                std::string transactionId);
  void deductForCartItems(Connection& c, const std::string& businessId,
                          const std::vector<CartItem>& items, const std::string& transactionId,
                          DateTime now) const;
  // The same for a sale that the caller's transaction has just created under a new id: it has no
  // movements yet, so none are looked for.
  void deductForNewSale(Connection& c, const std::string& businessId,
                        const std::vector<CartItem>& items, const std::string& transactionId,
                        DateTime now) const;
  // The stored sale's lines; nothing for a sale that does not exist.
  Task<void> deductForPersistedTransaction(std::string transactionId);
  void deductForPersistedTransaction(Connection& c, const std::string& transactionId,
                                     DateTime now) const;

  // Gives a voided sale's consumption back: balancing "void_restore" movements while the server
  // still counts the sale ("synced"), else the sale's movements are deleted.
  Task<void> restoreForVoid(std::string transactionId);
  void restoreForVoid(Connection& c, const std::string& transactionId, DateTime now) const;

  // Stores one waste movement in the ingredient's base unit; gives its id. Throws
  // InvalidArgumentError (nothing written) for a quantity of 0 or less, an unknown ingredient or a
  // unit that does not convert to the ingredient's base unit.
  Task<std::string> recordWaste(WasteEntry entry);

  // Modifier ids are the "id" of each selected modifier (its text form), missing or null skipped.
  static ConsumptionLine consumptionLineFromCartItem(const CartItem& item);
  static std::vector<ConsumptionLine> consumptionLinesOf(const std::vector<CartItem>& items);
  // Each ingredient's server figure plus the movements not yet absorbed; a movement of an
  // ingredient not listed gets an entry of its own.
  static std::map<std::string, double> effectiveOnHandFrom(
      const std::vector<Ingredient>& ingredients, const std::vector<StockDelta>& deltas);

 private:
  DateTime now() const;
  void writeConsumption(Connection& c, const std::string& businessId,
                        const std::vector<ConsumptionLine>& lines, const std::string& transactionId,
                        DateTime now) const;

  AppDatabase& db_;
  std::function<std::string()> newId_;
};

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_SALES_MATERIAL_SERVICE_H_
