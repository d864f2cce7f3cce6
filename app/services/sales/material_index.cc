/*
 * Joins recipes, modifiers and ingredients into an index that answers two questions: what a sale
 * consumes, and how many of a product the stock still allows. Building resolves each recipe item
 * once, to a gross amount in the ingredient's base unit, so the later queries only look up,
 * multiply and divide. Items that cannot be resolved mark their group: demand still counts the
 * remaining lines, while availability gives no figure for such a recipe.
 */
#include "app/services/sales/material_index.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "app/utils/unit_converter.h"

namespace morvane {
namespace {

struct ResolvedGroup {
  std::vector<ResolvedBomLine> lines;
  bool unresolved = false;
};

// An item that cannot be resolved is dropped and marks its group, so that the rest still counts
// while availability knows the recipe is incomplete.
ResolvedGroup resolve(const std::vector<const RecipeItem*>& items,
                      const std::unordered_map<std::string, Ingredient>& ingredients) {
  ResolvedGroup group;
  for (const RecipeItem* item : items) {
    const auto found = ingredients.find(item->ingredientId);
    if (found == ingredients.end()) {
      group.unresolved = true;
      continue;
    }
    const Ingredient& ingredient = found->second;
    // An item without a unit of its own is measured in the ingredient's unit.
    const std::string unit = item->unit ? *item->unit : ingredient.unit;
    const std::optional<double> converted =
        UnitConverter::convert(unit, ingredient.baseUnit, item->quantity, ingredient.id);
    const double waste = item->wastePct;
    // Written as a negated range so that a NaN waste is refused too. Staying below 100 keeps the
    // divisor above zero: 80 net at 20 percent waste becomes 80 / 0.8 = 100 gross.
    if (!converted || !(waste >= 0 && waste < 100)) {
      group.unresolved = true;
      continue;
    }
    // The gross amount that leaves the recipe's net amount once the waste is taken off.
    group.lines.push_back({ingredient.id, *converted / ((100 - waste) / 100)});
  }
  return group;
}

// Keeps one entry per ingredient, in the order first met; slots maps each id to its position in
// demand, so the two must be changed together.
void add(IngredientDemand& demand, std::unordered_map<std::string, std::size_t>& slots,
         const std::string& ingredientId, double amount) {
  // Also drops NaN, which would spoil the whole sum.
  if (!(amount > 0)) return;
  // The current size is the position the new entry is about to take; for a known id emplace
  // changes nothing and returns the old position.
  const auto [slot, inserted] = slots.emplace(ingredientId, demand.size());
  if (inserted) {
    demand.emplace_back(ingredientId, amount);
  } else {
    demand[slot->second].second += amount;
  }
}

}  // namespace

MaterialIndex MaterialIndex::build(const std::vector<Ingredient>& ingredients,
                                   const std::vector<RecipeItem>& recipeItems,
                                   const std::vector<Recipe>& recipes) {
  MaterialIndex index;
  for (const Ingredient& ingredient : ingredients) {
    // With duplicate ids the last ingredient wins.
    index.ingredientsById_.insert_or_assign(ingredient.id, ingredient);
  }

  // These groups point into recipeItems, which must stay unchanged until build returns.
  std::unordered_map<std::string, std::vector<const RecipeItem*>> byRecipe;
  std::unordered_map<std::string, std::vector<const RecipeItem*>> byModifier;
  std::vector<std::string> modifierOrder;
  for (const RecipeItem& item : recipeItems) {
    // An item with both ids belongs to the recipe alone, and one with neither is ignored.
    if (item.recipeId) {
      byRecipe[*item.recipeId].push_back(&item);
    } else if (item.modifierId) {
      auto& group = byModifier[*item.modifierId];
      // Checked before the push, so each modifier is listed once.
      if (group.empty()) modifierOrder.push_back(*item.modifierId);
      group.push_back(&item);
    }
  }

  for (const Recipe& recipe : recipes) {
    const auto items = byRecipe.find(recipe.id);
    ResolvedGroup group =
        items == byRecipe.end() ? ResolvedGroup{} : resolve(items->second, index.ingredientsById_);
    // Demand divides by the yield, so zero, negative and NaN become 1. NaN needs its own test
    // because it fails every ordered comparison.
    const double yield = std::isnan(recipe.yieldQty) || recipe.yieldQty <= 0 ? 1 : recipe.yieldQty;
    // When several recipes name the same product, the last one replaces the others.
    index.bomsByProduct_.insert_or_assign(
        recipe.productId, ProductBom{yield, std::move(group.lines), group.unresolved});
  }

  for (const std::string& modifierId : modifierOrder) {
    ResolvedGroup group = resolve(byModifier[modifierId], index.ingredientsById_);
    index.modifierLines_[modifierId] = std::move(group.lines);
    if (group.unresolved) index.unresolvedModifiers_.insert(modifierId);
  }
  return index;
}

// Recipe lines are per batch and are divided by the yield: 500 in a recipe yielding 10, sold 3
// times, takes 500 / 10 * 3 = 150. A modifier line of 20 on the same sale adds 20 * 3 = 60.
IngredientDemand MaterialIndex::demandFor(const std::vector<ConsumptionLine>& lines) const {
  IngredientDemand demand;
  std::unordered_map<std::string, std::size_t> slots;
  for (const ConsumptionLine& line : lines) {
    if (line.quantity <= 0) continue;
    const double quantity = static_cast<double>(line.quantity);
    if (const auto bom = bomsByProduct_.find(line.productId); bom != bomsByProduct_.end()) {
      for (const ResolvedBomLine& bomLine : bom->second.lines) {
        add(demand, slots, bomLine.ingredientId,
            bomLine.baseQuantity / bom->second.yield * quantity);
      }
    }
    // A modifier's lines are per unit sold, whatever the product's yield.
    for (const std::string& modifierId : line.modifierIds) {
      const auto modifier = modifierLines_.find(modifierId);
      if (modifier == modifierLines_.end()) continue;
      for (const ResolvedBomLine& bomLine : modifier->second) {
        add(demand, slots, bomLine.ingredientId, bomLine.baseQuantity * quantity);
      }
    }
  }
  return demand;
}

AvailabilityMap MaterialIndex::availability(const IngredientAmounts& onHand,
                                            const IngredientAmounts& reserved) const {
  AvailabilityMap result;
  result.reserve(bomsByProduct_.size());
  for (const auto& entry : bomsByProduct_) {
    result.emplace(entry.first, availabilityFor(entry.first, onHand, reserved));
  }
  return result;
}

ProductAvailability MaterialIndex::availabilityFor(const std::string& productId,
                                                   const IngredientAmounts& onHand,
                                                   const IngredientAmounts& reserved) const {
  ProductAvailability result;
  const auto bom = bomsByProduct_.find(productId);
  // An incomplete recipe would overstate what can be made: better no figure than a wrong one.
  if (bom == bomsByProduct_.end() || bom->second.hasUnresolved || bom->second.lines.empty()) {
    return result;
  }
  const auto amount = [](const IngredientAmounts& amounts, const std::string& id) {
    const auto found = amounts.find(id);
    // An ingredient absent from the map counts as zero, whether in stock or reserved.
    return found == amounts.end() ? 0.0 : found->second;
  };
  std::optional<double> smallestRatio;
  for (const ResolvedBomLine& line : bom->second.lines) {
    const double available = amount(onHand, line.ingredientId) - amount(reserved, line.ingredientId);
    // A reorder point of zero turns the warning off, and stock exactly at the point is already
    // low. This runs before the skip below, so a line that needs no quantity can still raise it.
    if (const auto ingredient = ingredientsById_.find(line.ingredientId);
        ingredient != ingredientsById_.end() && ingredient->second.reorderPoint > 0 &&
        ingredient->second.reorderPoint >= available) {
      result.low = true;
    }
    if (line.baseQuantity <= 0) continue;
    const double ratio = available / line.baseQuantity;
    // The scarcest ingredient sets the limit, counted in batches.
    if (!smallestRatio || ratio < *smallestRatio) smallestRatio = ratio;
  }
  if (smallestRatio) {
    // Rounded down only after the yield is applied: 2.5 batches of 4 make 10, where rounding first
    // would give 8. Reservations beyond the stock make the ratio negative, hence the floor at 0.
    result.remaining = std::max<std::int64_t>(
        0, static_cast<std::int64_t>(std::floor(*smallestRatio * bom->second.yield)));
  }
  return result;
}

}  // namespace morvane
