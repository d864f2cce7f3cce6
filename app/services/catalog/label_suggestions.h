// What passes from the label reader to the product wizard: the recognised lines of a photographed
// label, and the product fields read from them.
#ifndef MORVANE_APP_SERVICES_CATALOG_LABEL_SUGGESTIONS_H_
#define MORVANE_APP_SERVICES_CATALOG_LABEL_SUGGESTIONS_H_

#include <optional>
#include <string>

namespace morvane {

// One recognised line and where it stands in the image, in image pixels.
struct LabelTextBox {
  std::string text;
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;

  bool operator==(const LabelTextBox&) const = default;
};

// Ordered: comparisons between confidences mean "surer than".
enum class LabelConfidence { low, medium, high };

// "LabelConfidence.low", "LabelConfidence.medium", "LabelConfidence.high".
std::string toString(LabelConfidence confidence);

struct LabelSuggestions {
  std::optional<std::string> name;
  std::optional<std::string> price;    // digits with an optional decimal part: "1500", "12.5"
  std::optional<std::string> barcode;  // 8, 12 or 13 digits with a valid check digit
  std::optional<std::string> pack;     // a number directly followed by its unit: "500ml", "1.5L"
  LabelConfidence nameConfidence = LabelConfidence::low;
  LabelConfidence priceConfidence = LabelConfidence::low;
  LabelConfidence barcodeConfidence = LabelConfidence::low;

  // Nothing usable was read.
  bool empty() const { return !name && !price && !barcode && !pack; }
  bool operator==(const LabelSuggestions&) const = default;
};

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_CATALOG_LABEL_SUGGESTIONS_H_
