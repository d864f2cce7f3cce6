// The card of what was read from a product's label: one chip per suggested field, and "Use all".
// Names: "wizard-ocr-card", "wizard-ocr-dismiss", "wizard-ocr-use-name", "wizard-ocr-use-price",
// "wizard-ocr-use-barcode", "wizard-ocr-use-all".
#ifndef MORVANE_APP_UI_WIDGETS_CATALOG_LABEL_SUGGESTIONS_CARD_H_
#define MORVANE_APP_UI_WIDGETS_CATALOG_LABEL_SUGGESTIONS_CARD_H_

#include <gtkmm.h>

#include <functional>
#include <string>

#include "app/services/catalog/label_suggestions.h"

namespace morvane {

struct LabelSuggestionActions {
  std::function<void()> useName;
  std::function<void()> usePrice;
  std::function<void()> useBarcode;
  std::function<void()> useAll;
  std::function<void()> dismiss;
};

class LabelSuggestionsCard : public Gtk::Box {
 public:
  // Names longer than this are cut on their chip.
  static constexpr std::size_t kChipNameLimit = 48;
  static constexpr std::size_t kChipNameShown = 45;

  LabelSuggestionsCard(const LabelSuggestions& suggestions, const LabelSuggestionActions& actions);

  // "Name: <name>", a name over 48 characters cut to its first 45 and "…".
  static std::string nameChipText(const std::string& name);
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_CATALOG_LABEL_SUGGESTIONS_CARD_H_
