// The business's tax mode, as pulled into the local business settings.
#ifndef MORVANE_APP_MODELS_TAX_CONFIG_H_
#define MORVANE_APP_MODELS_TAX_CONFIG_H_

#include <map>
#include <string>

namespace morvane {

// The tax classes the arithmetic knows; any other text means no tax.
namespace tax_class {
inline constexpr char kNoTax[] = "no_tax";
inline constexpr char kTaxIncluded[] = "tax_included";
inline constexpr char kTaxExcluded[] = "tax_excluded";
inline constexpr char kGovtTax[] = "govt_tax";
inline constexpr char kServiceTax[] = "service_tax";
inline constexpr char kGovtAndService[] = "govt_and_service";
}  // namespace tax_class

struct TaxConfig {
  std::string taxClass = tax_class::kTaxExcluded;
  double govtTaxRate = 0;     // percent
  double serviceTaxRate = 0;  // percent

  // From all business settings (key to value text): "tax_class" (absent: "tax_excluded"),
  // "govt_tax_rate" and "service_tax_rate" (absent or unreadable: 0).
  static TaxConfig fromSettings(const std::map<std::string, std::string>& settings);

  bool operator==(const TaxConfig&) const = default;
};

}  // namespace morvane

#endif  // MORVANE_APP_MODELS_TAX_CONFIG_H_
