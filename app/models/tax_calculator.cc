#include "app/models/tax_calculator.h"

#include "app/utils/rounding.h"

namespace morvane {
namespace {

// Tax added on top of the amount. The order of operations is part of the contract: it decides
// which side of a halfway value a result lands on (7.5 % of 333 is 24.98).
double addedTax(double amount, double rate) {
  if (!(rate > 0)) return 0;
  return round2(amount * rate / 100);
}

// Tax already contained in the amount.
double containedTax(double amount, double rate) {
  if (!(rate > 0)) return 0;
  return round2(amount - amount / (rate / 100 + 1));
}

}  // namespace

TaxResult TaxCalculator::calculate(double amount) const {
  const std::string& mode = config_.taxClass;
  TaxResult result;
  if (mode == tax_class::kTaxIncluded) {
    result.govtTax = containedTax(amount, config_.govtTaxRate);
    result.totalTax = result.govtTax;
    result.isInclusive = true;
  } else if (mode == tax_class::kTaxExcluded || mode == tax_class::kGovtTax) {
    result.govtTax = addedTax(amount, config_.govtTaxRate);
    result.totalTax = result.govtTax;
  } else if (mode == tax_class::kServiceTax) {
    result.serviceTax = addedTax(amount, config_.serviceTaxRate);
    result.totalTax = result.serviceTax;
  } else if (mode == tax_class::kGovtAndService) {
    // Both on the same amount: the service charge is not itself taxed.
    result.govtTax = addedTax(amount, config_.govtTaxRate);
    result.serviceTax = addedTax(amount, config_.serviceTaxRate);
    result.totalTax = result.govtTax + result.serviceTax;
  }
  return result;
}

}  // namespace morvane
