#include "app/models/tax_config.h"

#include "app/utils/input_bounds.h"
#include "app/utils/number_text.h"

namespace morvane {
namespace {

double rateSetting(const std::map<std::string, std::string>& settings, const std::string& key) {
  const auto it = settings.find(key);
  if (it == settings.end()) return 0;
  // A rate that is no percentage (1e308 would make every bill infinite) counts as unreadable; the
  // pull never stores one, so only a row kept from before can hold it.
  const std::optional<double> rate = parseNumberText(it->second);
  return rate && isBoundedPercent(*rate) ? *rate : 0;
}

}  // namespace

TaxConfig TaxConfig::fromSettings(const std::map<std::string, std::string>& settings) {
  TaxConfig config;
  if (auto it = settings.find("tax_class"); it != settings.end()) config.taxClass = it->second;
  config.govtTaxRate = rateSetting(settings, "govt_tax_rate");
  config.serviceTaxRate = rateSetting(settings, "service_tax_rate");
  return config;
}

}  // namespace morvane
