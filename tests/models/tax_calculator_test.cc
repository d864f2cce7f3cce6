#include "app/models/tax_calculator.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "app/models/tax_config.h"

namespace morvane {
namespace {

struct TaxCase {
  const char* label;
  std::string taxClass;
  double govtRate;
  double serviceRate;
  double amount;
  TaxResult expected;
};

void PrintTo(const TaxCase& c, std::ostream* os) { *os << c.label; }

class TaxCalculatorModes : public ::testing::TestWithParam<TaxCase> {};

TEST_P(TaxCalculatorModes, TaxesOneAmount) {
  const TaxCase& c = GetParam();
  const TaxCalculator calculator(TaxConfig{c.taxClass, c.govtRate, c.serviceRate});
  const TaxResult result = calculator.calculate(c.amount);
  // Exact comparison on purpose: the rounding points decide the last cent.
  EXPECT_EQ(result.govtTax, c.expected.govtTax);
  EXPECT_EQ(result.serviceTax, c.expected.serviceTax);
  EXPECT_EQ(result.totalTax, c.expected.totalTax);
  EXPECT_EQ(result.isInclusive, c.expected.isInclusive);
}

INSTANTIATE_TEST_SUITE_P(
    EveryMode, TaxCalculatorModes,
    ::testing::Values(
        TaxCase{"NoTax", "no_tax", 5, 10, 1000, {0, 0, 0, false}},
        // Contained tax: the service rate is ignored.
        TaxCase{"IncludedWhole", "tax_included", 5, 10, 1050, {50, 0, 50, true}},
        TaxCase{"IncludedRounded", "tax_included", 5, 10, 1000, {47.62, 0, 47.62, true}},
        TaxCase{"IncludedZeroRateStaysInclusive", "tax_included", 0, 10, 1000, {0, 0, 0, true}},
        TaxCase{"Excluded", "tax_excluded", 5, 10, 1000, {50, 0, 50, false}},
        // 333 × 7.5 % = 24.975: a halfway value, rounded away from zero.
        TaxCase{"ExcludedHalfwayUp", "tax_excluded", 7.5, 0, 333, {24.98, 0, 24.98, false}},
        TaxCase{
            "ExcludedHalfwayNegative", "tax_excluded", 7.5, 0, -333, {-24.98, 0, -24.98, false}},
        TaxCase{"Govt", "govt_tax", 7.5, 10, 333, {24.98, 0, 24.98, false}},
        TaxCase{"Service", "service_tax", 5, 10, 2500, {0, 250, 250, false}},
        TaxCase{"GovtAndService", "govt_and_service", 5, 10, 4000, {200, 400, 600, false}},
        // Each part is rounded on its own and the total is their sum: 0.005 + 0.005 → 0.02.
        TaxCase{
            "PartsRoundedBeforeSum", "govt_and_service", 0.5, 0.5, 1, {0.01, 0.01, 0.02, false}},
        TaxCase{"ZeroRates", "govt_and_service", 0, 0, 1000, {0, 0, 0, false}},
        TaxCase{"NegativeRates", "govt_and_service", -5, -10, 1000, {0, 0, 0, false}},
        TaxCase{"NegativeExcluded", "tax_excluded", -5, 0, 1000, {0, 0, 0, false}},
        TaxCase{"NegativeIncluded", "tax_included", -5, 0, 1000, {0, 0, 0, true}},
        TaxCase{"NegativeService", "service_tax", 0, -10, 1000, {0, 0, 0, false}},
        // The class is compared exactly.
        TaxCase{"UnknownClass", "vat", 5, 10, 1000, {0, 0, 0, false}},
        TaxCase{"WrongCase", "Tax_Excluded", 5, 10, 1000, {0, 0, 0, false}},
        TaxCase{"EmptyClass", "", 5, 10, 1000, {0, 0, 0, false}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(TaxConfigTest, DefaultsToTaxExcludedWithoutRates) {
  const TaxConfig config;
  EXPECT_EQ(config.taxClass, "tax_excluded");
  EXPECT_EQ(config.govtTaxRate, 0);
  EXPECT_EQ(config.serviceTaxRate, 0);
  EXPECT_EQ(TaxConfig::fromSettings({}), config);
}

TEST(TaxConfigTest, ReadsTheBusinessSettingsLeniently) {
  const TaxConfig config = TaxConfig::fromSettings({{"tax_class", "govt_and_service"},
                                                    {"govt_tax_rate", " 5 "},
                                                    {"service_tax_rate", "12.5"},
                                                    {"business_name", "Cafe"}});
  EXPECT_EQ(config, (TaxConfig{"govt_and_service", 5, 12.5}));

  // Unreadable rates give 0; the class is taken as written, even when it means no tax.
  const TaxConfig unreadable = TaxConfig::fromSettings(
      {{"tax_class", "GST"}, {"govt_tax_rate", "5%"}, {"service_tax_rate", ""}});
  EXPECT_EQ(unreadable, (TaxConfig{"GST", 0, 0}));
  EXPECT_EQ(TaxCalculator(unreadable).calculate(1000), TaxResult{});

  // A rate that is no percentage, kept from before the pull refused them, taxes nothing: 1e308
  // would make every bill infinite, 100000 a thousandfold.
  for (const char* rate : {"1e308", "100000", "-5", "NaN", "inf", "100.01"}) {
    SCOPED_TRACE(rate);
    const TaxConfig wild = TaxConfig::fromSettings(
        {{"tax_class", "govt_and_service"}, {"govt_tax_rate", rate}, {"service_tax_rate", rate}});
    EXPECT_EQ(wild, (TaxConfig{"govt_and_service", 0, 0}));
  }
  EXPECT_EQ(TaxConfig::fromSettings({{"govt_tax_rate", "100"}}).govtTaxRate, 100);
}

}  // namespace
}  // namespace morvane
