/*
 * Builds the whole card in its constructor: a heading with a close button, a note, a chip for each
 * suggestion that is present, and "Use all". The card keeps no suggestions and fills in no form
 * itself; a press only runs the matching action. Each button owns a copy of that action, so the
 * structs passed in need not outlive the constructor.
 */
#include "app/ui/widgets/catalog/label_suggestions_card.h"

#include <fmt/format.h>

#include "app/ui/theme/app_theme.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/utils/app_colors.h"

namespace morvane {

namespace {

// Each button holds its own copy of its action: pressing one may rebuild the page, card included.
Gtk::Button& chip(const std::string& key, const std::string& text,
                  const std::function<void()>& action) {
  auto* b = Gtk::make_managed<Gtk::Button>(text);
  nameWidget(*b, key, text);
  b->set_halign(Gtk::ALIGN_START);
  AppTheme::paint(*b, fmt::format("button {{ border-radius: 16px; border: 1px solid {}; }}",
                                  AppColors::primary.css()));
  // An empty action is allowed: the press then does nothing.
  b->signal_clicked().connect([action] {
    if (action) action();
  });
  return *b;
}

}  // namespace

std::string LabelSuggestionsCard::nameChipText(const std::string& name) {
  const Glib::ustring text(name);
  // `Glib::ustring` counts characters, not bytes, so accented or non-Latin names get the same
  // limit and the cut never splits a character. A name of 48 characters stays whole; one of 49
  // shows its first 45 and the ellipsis.
  if (text.size() <= kChipNameLimit) return "Name: " + name;
  return "Name: " + text.substr(0, kChipNameShown).raw() + "…";
}

LabelSuggestionsCard::LabelSuggestionsCard(const LabelSuggestions& suggestions,
                                           const LabelSuggestionActions& actions)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8) {
  set_name("wizard-ocr-card");
  // The selector carries the name set just above, so the border and background match this box and
  // not the heading box inside it. Change the two together.
  AppTheme::paint(*this, fmt::format("box#wizard-ocr-card {{ background-color: {}; border: 1px "
                                     "solid {}; border-radius: 10px; padding: 10px 12px; }}",
                                     AppColors::primary.withOpacity(0.12).css(),
                                     AppColors::primary.css()));
  auto* heading = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* title = Gtk::make_managed<Gtk::Label>();
  title->set_markup("<b>Found on label</b>");
  title->set_xalign(0);
  heading->pack_start(*title, Gtk::PACK_EXPAND_WIDGET);
  auto* dismiss = Gtk::make_managed<Gtk::Button>();
  nameWidget(*dismiss, "wizard-ocr-dismiss", "Close the suggestions");
  dismiss->set_image_from_icon_name("window-close-symbolic");
  dismiss->set_relief(Gtk::RELIEF_NONE);
  // Copies just this one action; capturing `actions` by reference would dangle once the
  // constructor returns.
  dismiss->signal_clicked().connect([action = actions.dismiss] {
    if (action) action();
  });
  heading->pack_start(*dismiss, Gtk::PACK_SHRINK);
  pack_start(*heading, Gtk::PACK_SHRINK);

  auto* note = Gtk::make_managed<Gtk::Label>("Read from the photo — check before saving.");
  note->set_xalign(0);
  note->set_line_wrap(true);
  pack_start(*note, Gtk::PACK_SHRINK);

  // An absent suggestion gets no chip, and its action is then not used by a chip at all.
  if (suggestions.name) {
    pack_start(chip("wizard-ocr-use-name", nameChipText(*suggestions.name), actions.useName),
               Gtk::PACK_SHRINK);
  }
  if (suggestions.price) {
    pack_start(chip("wizard-ocr-use-price", "Price: " + *suggestions.price, actions.usePrice),
               Gtk::PACK_SHRINK);
  }
  if (suggestions.barcode) {
    pack_start(
        chip("wizard-ocr-use-barcode", "Barcode: " + *suggestions.barcode, actions.useBarcode),
        Gtk::PACK_SHRINK);
  }
  // Present whatever was read, even a single field, so `useAll` has to cope with absent
  // suggestions.
  auto* useAll = Gtk::make_managed<Gtk::Button>("Use all");
  nameWidget(*useAll, "wizard-ocr-use-all", "Use all");
  useAll->get_style_context()->add_class("suggested-action");
  useAll->signal_clicked().connect([action = actions.useAll] {
    if (action) action();
  });
  pack_start(*useAll, Gtk::PACK_SHRINK);
  // Comes last because it shows only the children already packed.
  show_all_children();
}

}  // namespace morvane
