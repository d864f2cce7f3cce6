/*
 * Checks the unit table and the conversions built on it. A name is normalised, looked up as a
 * dimension with a factor to that dimension's base unit, and two names convert only when both are
 * found and share a dimension. Results are compared as exact doubles, so the order of the
 * arithmetic is part of what is pinned. The last tests cover the text shown for a quantity.
 */
#include "app/utils/unit_converter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace morvane {
namespace {

TEST(UnitConverterTest, ResolvesNormalisedNamesOfTheTable) {
  // Outer blanks are cut and letters lowered, but a blank inside a name stays, which is why "k g"
  // is refused further down.
  EXPECT_EQ(UnitConverter::normalize("  KG \t"), "kg");
  EXPECT_EQ(UnitConverter::resolve("  KG "), (UnitDefinition{UnitDimension::mass, 1000}));
  EXPECT_EQ(UnitConverter::resolve("Cc"), (UnitDefinition{UnitDimension::volume, 1}));
  // The second argument leaves the table's answer as it is: "doz" is still 12.
  EXPECT_EQ(UnitConverter::resolve("doz", "ingredient-1"),
            (UnitDefinition{UnitDimension::count, 12}));

  // Empty names and names outside the table, including forms a reader might expect.
  for (const char* name : {"", "   ", "box", "millilitres", "teaspoons", "tablespoons", "pints",
                           "quarts", "gallons", "pairs", "dozens", "fl oz", "k g"}) {
    EXPECT_FALSE(UnitConverter::resolve(name)) << '"' << name << '"';
    EXPECT_FALSE(UnitConverter::dimensionOf(name)) << '"' << name << '"';
  }
}

TEST(UnitConverterTest, TheTableHas59NamesInThreeDimensions) {
  const auto mass = UnitConverter::unitsForDimension(UnitDimension::mass);
  const auto volume = UnitConverter::unitsForDimension(UnitDimension::volume);
  const auto count = UnitConverter::unitsForDimension(UnitDimension::count);
  // The count list below has 17 names, so mass and volume share the other 42.
  EXPECT_EQ(mass.size() + volume.size() + count.size(), 59u);
  // The vectors are compared element by element, so this pins the order of the names as well as
  // the names.
  EXPECT_EQ(count, (std::vector<std::string>{"each", "ea", "pc", "pcs", "piece", "pieces", "unit",
                                             "units", "item", "items", "slice", "slices", "sheet",
                                             "sheets", "pair", "dozen", "doz"}));
  EXPECT_EQ(mass.front(), "mg");
  EXPECT_EQ(mass.back(), "pounds");
  EXPECT_EQ(volume.front(), "ml");
  EXPECT_EQ(volume.back(), "gallon");
  EXPECT_TRUE(UnitConverter::unitsForDimension(std::nullopt).empty());
  // Listing and lookup must agree, or a name could be offered as a choice and then fail to
  // convert.
  for (const auto* names : {&mass, &volume, &count}) {
    for (const auto& name : *names) EXPECT_TRUE(UnitConverter::resolve(name)) << name;
  }
}

TEST(UnitConverterTest, ConversionsAndRefusals) {
  struct Case {
    const char* from;
    const char* to;
    double quantity;
    std::optional<double> expected;
  };
  // The quantity is multiplied by the factor of the first unit and divided by that of the second:
  // 3 pairs are 3 × 2 ÷ 12 = 0.5 dozen. An unknown name or a change of dimension gives no value,
  // not the quantity unchanged, and negative quantities convert like others.
  const Case cases[] = {
      {"cup", "ml", 2, 473.176473},
      {"dozen", "pcs", 1, 12},
      {"pair", "dozen", 3, 0.5},
      {"lb", "oz", 1, 16},  // 453.59237 ÷ 28.349523125 is exactly 16 in doubles
      {"kg", "g", 1.5, 1500},
      {"g", "kg", 250, 0.25},
      {"mg", "g", 500, 0.5},
      {"l", "ml", 0.75, 750},
      {"tbsp", "tsp", 1, 14.78676478125 / 4.92892159375},
      {"gal", "qt", 1, 4},
      {"KG", " Kilograms ", 2, 2},  // two names of one unit: the quantity unchanged
      {"each", "items", -3, -3},
      {"kg", "l", 1, std::nullopt},  // mass against volume
      {"ml", "pcs", 1, std::nullopt},
      {"box", "pcs", 1, std::nullopt},
      {"pcs", "box", 1, std::nullopt},
      {"", "g", 1, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UnitConverter::convert(c.from, c.to, c.quantity), c.expected)
        << c.quantity << " " << c.from << " -> " << c.to;
  }
  // Multiplied first, divided second, returned as computed.
  EXPECT_EQ(UnitConverter::convert("oz", "g", 3), 3 * 28.349523125 / 1);
  // Dividing the two factors first may round the last bit differently, and an exact comparison
  // would notice.
  EXPECT_EQ(UnitConverter::convert("cup", "floz", 0.1), 0.1 * 236.5882365 / 29.5735295625);
}

TEST(UnitConverterTest, Compatibility) {
  EXPECT_TRUE(UnitConverter::areCompatible("g", "kg"));
  EXPECT_TRUE(UnitConverter::areCompatible(" CUP", "tsp"));
  EXPECT_FALSE(UnitConverter::areCompatible("g", "ml"));
  EXPECT_FALSE(UnitConverter::areCompatible("g", "box"));
  EXPECT_FALSE(UnitConverter::areCompatible("box", "g"));
  // Equal names are not enough: both must be in the table, so "box" does not even go with itself.
  EXPECT_FALSE(UnitConverter::areCompatible("box", "box"));
  EXPECT_FALSE(UnitConverter::areCompatible("box", "crate"));
}

TEST(UnitConverterTest, DimensionNames) {
  EXPECT_EQ(unitDimensionFromName("  VOLUME "), UnitDimension::volume);
  EXPECT_EQ(unitDimensionFromName("mass"), UnitDimension::mass);
  EXPECT_EQ(unitDimensionFromName("Count"), UnitDimension::count);
  EXPECT_FALSE(unitDimensionFromName("weight"));
  EXPECT_FALSE(unitDimensionFromName(""));
  // The written name of a dimension must read back as the same dimension.
  for (auto d : {UnitDimension::mass, UnitDimension::volume, UnitDimension::count}) {
    EXPECT_EQ(unitDimensionFromName(unitDimensionText(d)), d);
  }
}

TEST(UnitConverterTest, FormatsQuantities) {
  struct Case {
    double quantity;
    const char* text;
  };
  // At most four decimals are kept and trailing zeros are cut: 1234.56789 becomes 1234.5679, and
  // 0.00004 rounds to a plain 0. A million is written out, without grouping or exponent.
  const Case cases[] = {
      {2.5, "2.5"}, {3, "3"},     {1234.56789, "1234.5679"}, {0.00004, "0"},        {-0.5, "-0.5"},
      {100, "100"}, {0.1, "0.1"}, {1e6, "1000000"},          {12.30005, "12.3001"}, {-2, "-2"},
  };
  for (const auto& c : cases) EXPECT_EQ(UnitConverter::formatQuantity(c.quantity), c.text);
  // NaN has no figure to show and becomes an em dash; formatWithUnit then leaves the unit out too.
  EXPECT_EQ(UnitConverter::formatQuantity(std::numeric_limits<double>::quiet_NaN()), "\u2014");
}

TEST(UnitConverterTest, FormatsQuantitiesWithTheirUnit) {
  EXPECT_EQ(UnitConverter::formatWithUnit("kg", 1.25), "1.25 kg");
  EXPECT_EQ(UnitConverter::formatWithUnit(" KG ", 2), "2  KG ");  // the name as given
  // Without a unit there is no trailing space either.
  EXPECT_EQ(UnitConverter::formatWithUnit("", 3), "3");
  EXPECT_EQ(UnitConverter::formatWithUnit("kg", std::nan("")), "\u2014");
}

}  // namespace
}  // namespace morvane
