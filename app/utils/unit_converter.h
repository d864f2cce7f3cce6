// Units of measure of ingredients, recipes and waste: conversion within one kind of unit, and the
// quantity texts shown to the operator. Stateless; one fixed table.
#ifndef MORVANE_APP_UTILS_UNIT_CONVERTER_H_
#define MORVANE_APP_UTILS_UNIT_CONVERTER_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// The kind of a unit. Base units: the gram, the millilitre, one piece.
enum class UnitDimension { mass, volume, count };

// "mass", "volume" or "count", as stored in the dimension column of ingredients.
std::string_view unitDimensionText(UnitDimension dimension);

// The dimension named by a text, after trimming and lower-casing; nothing for any other word.
std::optional<UnitDimension> unitDimensionFromName(std::string_view name);

struct UnitDefinition {
  UnitDimension dimension;
  double factor;  // base units in one of this unit

  bool operator==(const UnitDefinition&) const = default;
};

class UnitConverter {
 public:
  UnitConverter() = delete;

  // Surrounding white space removed, lower case.
  static std::string normalize(std::string_view unit);

  // The unit's definition, or nothing for an empty or unknown name. `ingredientId` names whose own
  // units would also be searched; no ingredient defines any, so it changes nothing.
  static std::optional<UnitDefinition> resolve(std::string_view unit,
                                               std::optional<std::string> ingredientId = {});

  static std::optional<UnitDimension> dimensionOf(std::string_view unit);

  // True when `a` resolves and `b` has the same dimension.
  static bool areCompatible(std::string_view a, std::string_view b);

  // quantity × factor(from) ÷ factor(to), multiplied first; nothing when either name does not
  // resolve or their dimensions differ.
  static std::optional<double> convert(std::string_view from, std::string_view to, double quantity,
                                       std::optional<std::string> ingredientId = {});

  // The names of a dimension in table order; empty for nothing.
  static std::vector<std::string> unitsForDimension(std::optional<UnitDimension> dimension);

  // Four decimals at most, trailing zeros and a bare point dropped: 2.5, 3, 1234.5679, 0; a value
  // that is not a number prints as an em dash.
  static std::string formatQuantity(double quantity);

  // The formatted quantity, a space and the unit name exactly as given; the quantity alone when the
  // name is empty or the quantity is not a number.
  static std::string formatWithUnit(std::string_view unit, double quantity);
};

}  // namespace morvane

#endif  // MORVANE_APP_UTILS_UNIT_CONVERTER_H_
