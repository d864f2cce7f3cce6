// The tax of one amount under the business's tax mode.
#ifndef MORVANE_APP_MODELS_TAX_CALCULATOR_H_
#define MORVANE_APP_MODELS_TAX_CALCULATOR_H_

#include <utility>

#include "app/models/tax_config.h"

namespace morvane {

struct TaxResult {
  double govtTax = 0;
  double serviceTax = 0;
  double totalTax = 0;
  bool isInclusive = false;  // the tax is contained in the amount rather than added to it

  bool operator==(const TaxResult&) const = default;
};

class TaxCalculator {
 public:
  explicit TaxCalculator(TaxConfig config) : config_(std::move(config)) {}

  const TaxConfig& config() const { return config_; }

  // Each part rounded to two decimals on its own; the total is the plain sum of the parts.
  TaxResult calculate(double amount) const;

 private:
  TaxConfig config_;
};

}  // namespace morvane

#endif  // MORVANE_APP_MODELS_TAX_CALCULATOR_H_
