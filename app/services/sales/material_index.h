// Recipes as the sale road needs them: every product's and modifier's recipe lines resolved once
// to an amount of the ingredient's base unit (waste included), so that the consumption of a set
// of sale lines is plain multiplication. Immutable once built; the sale road keeps one until the
// recipes or ingredients change.
#ifndef MORVANE_APP_SERVICES_SALES_MATERIAL_INDEX_H_
#define MORVANE_APP_SERVICES_SALES_MATERIAL_INDEX_H_

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "database/tables/ingredients.h"
#include "database/tables/recipe_items.h"
#include "database/tables/recipes.h"

namespace morvane {

struct ResolvedBomLine {
  std::string ingredientId;
  double baseQuantity = 0;  // per batch of a product's recipe, or per unit sold with a modifier

  bool operator==(const ResolvedBomLine&) const = default;
};

struct ProductBom {
  double yield = 1;
  std::vector<ResolvedBomLine> lines;
  bool hasUnresolved = false;  // some recipe item could not be turned into a line
};

// One sale line as the index sees it.
struct ConsumptionLine {
  std::string productId;
  std::int64_t quantity = 0;
  std::vector<std::string> modifierIds;  // in order, repeats kept

  bool operator==(const ConsumptionLine&) const = default;
};

// How many more units of a product its stock still makes. `remaining` is absent when the recipe is
// missing, incomplete or has no lines that consume anything.
struct ProductAvailability {
  std::optional<std::int64_t> remaining;
  bool low = false;  // an ingredient of it has reached its reorder point

  bool operator==(const ProductAvailability&) const = default;
};

// Ingredient id to an amount in its base unit.
using IngredientAmounts = std::unordered_map<std::string, double>;
using AvailabilityMap = std::unordered_map<std::string, ProductAvailability>;

// Ingredient id and amount, in the order in which the ingredients first received an amount.
using IngredientDemand = std::vector<std::pair<std::string, double>>;

class MaterialIndex {
 public:
  MaterialIndex() = default;  // empty: recipes not loaded

  static MaterialIndex build(const std::vector<Ingredient>& ingredients,
                             const std::vector<RecipeItem>& recipeItems,
                             const std::vector<Recipe>& recipes);

  // The base-unit amount of each ingredient that the lines consume. Lines of quantity 0 or less
  // consume nothing, not even through their modifiers; amounts of 0 or less are left out.
  IngredientDemand demandFor(const std::vector<ConsumptionLine>& lines) const;

  // Every product with a recipe, after `reserved` (the current order's own demand) is taken from
  // `onHand`.
  AvailabilityMap availability(const IngredientAmounts& onHand,
                               const IngredientAmounts& reserved) const;
  ProductAvailability availabilityFor(const std::string& productId, const IngredientAmounts& onHand,
                                      const IngredientAmounts& reserved) const;

  bool isEmpty() const { return bomsByProduct_.empty() && modifierLines_.empty(); }

  const std::unordered_map<std::string, Ingredient>& ingredientsById() const {
    return ingredientsById_;
  }
  const std::unordered_map<std::string, ProductBom>& bomsByProduct() const {
    return bomsByProduct_;
  }
  const std::unordered_map<std::string, std::vector<ResolvedBomLine>>& modifierLines() const {
    return modifierLines_;
  }
  const std::set<std::string>& unresolvedModifiers() const { return unresolvedModifiers_; }

 private:
  std::unordered_map<std::string, Ingredient> ingredientsById_;
  std::unordered_map<std::string, ProductBom> bomsByProduct_;
  std::unordered_map<std::string, std::vector<ResolvedBomLine>> modifierLines_;
  std::set<std::string> unresolvedModifiers_;
};

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_SALES_MATERIAL_INDEX_H_
