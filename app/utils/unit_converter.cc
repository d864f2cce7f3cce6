/*
 * Looks up unit names in one fixed table and uses the factors found there to convert quantities
 * and to compare units. A name passes through normalize, then resolve finds its dimension and
 * factor in a hash index built from the table; dimensionOf, areCompatible and convert all rest on
 * resolve. Listing the names of a dimension walks the table itself, and the formatting methods use
 * neither. The index is the only state built at run time, and it is not changed afterwards.
 */
#include "app/utils/unit_converter.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "app/utils/text.h"

namespace morvane {
namespace {

using D = UnitDimension;

// The name is a view of a string literal, so it stays valid for the whole run and the index can
// use it as a key without copying. Names must be in lower case without outer white space, because
// lookups compare them with normalized text.
struct UnitRow {
  std::string_view name;
  UnitDefinition definition;
};

// Table order matters: unitsForDimension lists names in it.
constexpr UnitRow kUnits[] = {
    {"mg", {D::mass, 0.001}},
    {"milligram", {D::mass, 0.001}},
    {"milligrams", {D::mass, 0.001}},
    {"g", {D::mass, 1}},
    {"gm", {D::mass, 1}},
    {"gram", {D::mass, 1}},
    {"grams", {D::mass, 1}},
    {"kg", {D::mass, 1000}},
    {"kgs", {D::mass, 1000}},
    {"kilogram", {D::mass, 1000}},
    {"kilograms", {D::mass, 1000}},
    {"oz", {D::mass, 28.349523125}},
    {"ounce", {D::mass, 28.349523125}},
    {"ounces", {D::mass, 28.349523125}},
    {"lb", {D::mass, 453.59237}},
    {"lbs", {D::mass, 453.59237}},
    {"pound", {D::mass, 453.59237}},
    {"pounds", {D::mass, 453.59237}},
    {"ml", {D::volume, 1}},
    {"milliliter", {D::volume, 1}},
    {"milliliters", {D::volume, 1}},
    {"millilitre", {D::volume, 1}},
    {"cc", {D::volume, 1}},
    {"l", {D::volume, 1000}},
    {"lt", {D::volume, 1000}},
    {"liter", {D::volume, 1000}},
    {"liters", {D::volume, 1000}},
    {"litre", {D::volume, 1000}},
    {"litres", {D::volume, 1000}},
    {"tsp", {D::volume, 4.92892159375}},
    {"teaspoon", {D::volume, 4.92892159375}},
    {"tbsp", {D::volume, 14.78676478125}},
    {"tablespoon", {D::volume, 14.78676478125}},
    {"floz", {D::volume, 29.5735295625}},
    {"cup", {D::volume, 236.5882365}},
    {"cups", {D::volume, 236.5882365}},
    {"pt", {D::volume, 473.176473}},
    {"pint", {D::volume, 473.176473}},
    {"qt", {D::volume, 946.352946}},
    {"quart", {D::volume, 946.352946}},
    {"gal", {D::volume, 3785.411784}},
    {"gallon", {D::volume, 3785.411784}},
    {"each", {D::count, 1}},
    {"ea", {D::count, 1}},
    {"pc", {D::count, 1}},
    {"pcs", {D::count, 1}},
    {"piece", {D::count, 1}},
    {"pieces", {D::count, 1}},
    {"unit", {D::count, 1}},
    {"units", {D::count, 1}},
    {"item", {D::count, 1}},
    {"items", {D::count, 1}},
    {"slice", {D::count, 1}},
    {"slices", {D::count, 1}},
    {"sheet", {D::count, 1}},
    {"sheets", {D::count, 1}},
    {"pair", {D::count, 2}},
    {"dozen", {D::count, 12}},
    {"doz", {D::count, 12}},
};

// Built on the first call, which C++ makes safe even when threads race to it, and shared from then
// on. emplace keeps the first entry, so a name repeated in the table would keep its earlier
// definition.
const std::unordered_map<std::string_view, UnitDefinition>& unitIndex() {
  static const std::unordered_map<std::string_view, UnitDefinition> index = [] {
    std::unordered_map<std::string_view, UnitDefinition> map;
    for (const auto& row : kUnits) map.emplace(row.name, row.definition);
    return map;
  }();
  return index;
}

}  // namespace

std::string_view unitDimensionText(UnitDimension dimension) {
  switch (dimension) {
    case D::mass:
      return "mass";
    case D::volume:
      return "volume";
    case D::count:
      return "count";
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer.
  return "count";
}

std::optional<UnitDimension> unitDimensionFromName(std::string_view name) {
  const std::string key = UnitConverter::normalize(name);
  if (key == "mass") return D::mass;
  if (key == "volume") return D::volume;
  if (key == "count") return D::count;
  return std::nullopt;
}

std::string UnitConverter::normalize(std::string_view unit) {
  std::string text(trimmed(unit));
  // The lambda takes unsigned char because std::tolower is undefined for negative values other
  // than EOF, which bytes above 0x7f would be where char is signed.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::optional<UnitDefinition> UnitConverter::resolve(std::string_view unit,
                                                     std::optional<std::string> ingredientId) {
  // An ingredient's own units would be looked up after the table; none are defined.
  (void)ingredientId;
  const std::string key = normalize(unit);
  if (key.empty()) return std::nullopt;
  const auto& index = unitIndex();
  if (auto it = index.find(key); it != index.end()) return it->second;
  return std::nullopt;
}

std::optional<UnitDimension> UnitConverter::dimensionOf(std::string_view unit) {
  if (auto definition = resolve(unit)) return definition->dimension;
  return std::nullopt;
}

bool UnitConverter::areCompatible(std::string_view a, std::string_view b) {
  const auto first = dimensionOf(a);
  // The has_value test matters: two empty optionals compare equal, so without it two unknown names
  // would count as compatible.
  return first.has_value() && first == dimensionOf(b);
}

std::optional<double> UnitConverter::convert(std::string_view from, std::string_view to,
                                             double quantity,
                                             std::optional<std::string> ingredientId) {
  const auto source = resolve(from, ingredientId);
  const auto target = resolve(to, ingredientId);
  if (!source || !target || source->dimension != target->dimension) return std::nullopt;
  // Goes through the base unit: 3 dozen to pair is 3 × 12 ÷ 2 = 18. The dimension check above
  // keeps grams from being divided by millilitres.
  return quantity * source->factor / target->factor;
}

std::vector<std::string> UnitConverter::unitsForDimension(std::optional<UnitDimension> dimension) {
  std::vector<std::string> names;
  if (!dimension) return names;
  // Walks the table rather than the index, whose iteration order is unspecified.
  for (const auto& row : kUnits) {
    if (row.definition.dimension == *dimension) names.emplace_back(row.name);
  }
  return names;
}

std::string UnitConverter::formatQuantity(double quantity) {
  if (std::isnan(quantity)) return "\u2014";
  if (std::isinf(quantity)) return quantity < 0 ? "-Infinity" : "Infinity";
  std::string text = fmt::format("{:.4f}", quantity);
  // Zeros may be stripped only after a decimal point; in a whole number they carry value.
  if (text.find('.') == std::string::npos) return text;
  while (text.back() == '0') text.pop_back();
  // 0.125 goes from "0.1250" to "0.125", while 1200 goes from "1200.0000" to "1200." and loses its
  // point here. That point also stopped the loop before the zeros of 1200.
  if (text.back() == '.') text.pop_back();
  return text;
}

std::string UnitConverter::formatWithUnit(std::string_view unit, double quantity) {
  std::string text = formatQuantity(quantity);
  // The dash is recognised by its text, so it must match what formatQuantity returns for NaN.
  // Infinities still get their unit.
  if (text == "\u2014" || unit.empty()) return text;
  return text + " " + std::string(unit);
}

}  // namespace morvane
