/*
 * Builds the widgets of the waste entry and reports what the operator does through callbacks and
 * through strings the caller owns. Typing in the search stores a normalised query and then calls
 * back; the list changes when the caller answers with a render. The forms arrange a quantity field
 * of their own together with reason, notes and record widgets made elsewhere. Apart from the queue
 * count and the ingredient rows, the parts have no way to refresh, so a new state means building
 * them again.
 */
#include "app/ui/widgets/stock/waste_entry_parts.h"

#include <utility>

#include "app/ui/theme/app_theme.h"
#include "app/ui/widgets/common/container_children.h"
#include "app/ui/widgets/common/number_entry.h"
#include "app/ui/widgets/common/press_settle.h"
#include "app/ui/widgets/common/taps_keep_scroll.h"
#include "app/ui/widgets/common/wheel_scrolls_page.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/common/wrapped_label.h"
#include "app/utils/app_colors.h"
#include "app/utils/text.h"
#include "app/utils/unit_converter.h"

namespace morvane {

namespace {

// The text follows `attached` as it was when the button was built; it does not change on a press.
Gtk::Button* photoButton(bool attached, std::function<void()> onClick) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  const std::string text = attached ? "Photo attached" : "Add a photo (optional)";
  nameWidget(*button, "waste-photo", text);
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* camera = Gtk::make_managed<Gtk::Image>();
  camera->set_from_icon_name("camera-photo-symbolic", Gtk::ICON_SIZE_BUTTON);
  content->pack_start(*camera, Gtk::PACK_SHRINK);
  content->pack_start(*wrappedLabel(text, "waste-photo-label"), Gtk::PACK_SHRINK);
  button->add(*content);
  button->signal_clicked().connect(std::move(onClick));
  return button;
}

}  // namespace

WasteScanBar::WasteScanBar(std::function<void()> onScan)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8) {
  queued_.set_name("waste-queued");
  AppTheme::paintText(queued_, AppColors::warning);
  nameWidget(scan_, "waste-scan", "Scan a product");
  scan_.set_image_from_icon_name("camera-photo-symbolic", Gtk::ICON_SIZE_BUTTON);
  scan_.signal_clicked().connect(std::move(onScan));
  // pack_end fills from the far edge inwards, so the scan button sits outermost with the count
  // before it.
  pack_end(scan_, Gtk::PACK_SHRINK);
  pack_end(queued_, Gtk::PACK_SHRINK);
  show_all_children();
}

// A count of 3 shows "3 queued", and 0 hides the label. A show_all on a parent makes the label
// visible again, so this has to be called after it.
void WasteScanBar::setQueued(int count) {
  queued_.set_text(std::to_string(count) + " queued");
  queued_.set_visible(count > 0);
}

// The handler writes through the address of `text`, so the caller's string must outlive the entry
// and stay where it is. The starting text is set before the handler is connected, so filling the
// field does not count as an edit.
Gtk::Entry* wasteField(const std::string& name, const std::string& placeholder, std::string& text) {
  auto* entry = Gtk::make_managed<Gtk::Entry>();
  nameWidget(*entry, name, placeholder);
  entry->set_placeholder_text(placeholder);
  entry->set_text(text);
  std::string* target = &text;
  entry->signal_changed().connect([entry, target] { *target = entry->get_text(); });
  return entry;
}

WasteIngredientList::WasteIngredientList(std::function<void()> onSearch,
                                         std::function<void(const Ingredient&)> onPick)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8), onPick_(std::move(onPick)) {
  nameWidget(search_, "waste-search", "Search ingredients");
  search_.set_placeholder_text("Search ingredients");
  search_.signal_changed().connect([this, onSearch = std::move(onSearch)] {
    // The query is stored before the callback runs, so a render called from it already filters by
    // the new text. " Tom " becomes "tom".
    query_ = lowerCased(trimmedText(search_.get_text()));
    onSearch();
  });
  pack_start(search_, Gtk::PACK_SHRINK);
  scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll_.add(list_);
  tapsKeepScroll(scroll_);
  pack_start(scroll_, Gtk::PACK_EXPAND_WIDGET);
  // Two to three: the list takes two fifths of the window's width.
  set_size_request(2 * 1280 / 5 - 32, -1);
  set_margin_end(12);
  show_all_children();
}

// Rebuilds the rows from scratch, keeping the order of `rows`. The filter uses the last stored
// query, so a render for new stock or a new selection keeps the search in force.
void WasteIngredientList::render(const std::vector<Row>& rows) {
  removeChildrenLater(list_);
  for (const Row& row : rows) {
    // Matches anywhere in the name, whatever the case: "tom" finds "Cherry tomatoes". An empty
    // query is found at position 0 of each name, so it lets all rows through.
    if (lowerCased(row.ingredient.name).find(query_) == std::string::npos) continue;
    auto* button = Gtk::make_managed<WasteIngredientRow>(row.ingredient, row.onHand, row.selected);
    // Copied because `row` refers into the caller's vector, which may be gone by the time the
    // button is pressed.
    const Ingredient chosen = row.ingredient;
    button->signal_clicked().connect([this, chosen] { onPick_(chosen); });
    list_.pack_start(*button, Gtk::PACK_SHRINK);
  }
  // The constructor's show_all_children ran before these rows existed, so they have to be shown
  // here.
  list_.show_all();
}

// List and form scroll separately, so a long form does not move the search. The form box starts
// empty, and what the screen packs into it later has to be shown by the screen.
WasteIngredientPanes::WasteIngredientPanes(std::function<void()> onSearch,
                                           std::function<void(const Ingredient&)> onPick)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0), list_(std::move(onSearch), std::move(onPick)) {
  form_.set_margin_start(16);
  scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll_.add(form_);
  pack_start(list_, Gtk::PACK_SHRINK);
  pack_start(divider_, Gtk::PACK_SHRINK);
  pack_start(scroll_, Gtk::PACK_EXPAND_WIDGET);
  show_all_children();
}

// Returns a managed widget that is already spinning; the caller packs it, and the container then
// owns it.
Gtk::Widget* wasteLoading() {
  auto* spinner = Gtk::make_managed<Gtk::Spinner>();
  spinner->set_name("waste-loading");
  spinner->start();
  return spinner;
}

Gtk::Widget* wasteLoadFailed(const std::string& error) {
  return wrappedLabel("Could not load ingredients: " + error, "waste-error");
}

Gtk::Widget* wasteNoIngredients(const std::string& text) {
  auto* empty = wrappedLabel(text, "waste-empty");
  // Centres the text within the label's width.
  empty->set_xalign(0.5);
  return empty;
}

// Selection is fixed at construction, so picking another ingredient needs the list rendered again
// with the new flags. The amount is given in the ingredient's base unit, whatever unit the form
// uses.
WasteIngredientRow::WasteIngredientRow(const Ingredient& ingredient, double onHand, bool selected) {
  nameWidget(*this, "waste-ingredient-" + ingredient.id, ingredient.name);
  get_style_context()->add_class("card");
  if (selected) {
    get_style_context()->add_class("selected");
    AppTheme::paint(*this, "button { border: 2px solid " + AppColors::primary.css() + "; }");
  }
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  texts->pack_start(*wrappedLabel(ingredient.name), Gtk::PACK_SHRINK);
  auto* stock = wrappedLabel(UnitConverter::formatWithUnit(ingredient.baseUnit, onHand),
                             "waste-ingredient-stock-" + ingredient.id);
  AppTheme::paintText(*stock, AppColors::textSecondary);
  texts->pack_start(*stock, Gtk::PACK_SHRINK);
  add(*texts);
  show_all_children();
}

// Each unit string serves as both id and text, which lets `selected` be matched by the unit
// itself. A `selected` that is not in `units` leaves the choice blank. It is set before the
// handler is connected, so building the widget does not call onChange.
WasteUnitChoice::WasteUnitChoice(const std::string& ingredientId,
                                 const std::vector<std::string>& units, const std::string& selected,
                                 std::function<void(const std::string&)> onChange) {
  nameWidget(*this, "unit-" + ingredientId, "Unit");
  for (const auto& option : units) append(option, option);
  set_active_id(selected);
  wheelScrollsPage(*this);
  signal_changed().connect([this, onChange = std::move(onChange)] {
    const std::string chosen = get_active_id();
    // With nothing active the id is empty; the caller then keeps the unit it had.
    if (!chosen.empty()) onChange(chosen);
  });
  show_all_children();
}

// A `current` outside the list shows as blank and is not reported, since onChange runs on later
// changes and not during construction.
WasteReasonChoice::WasteReasonChoice(std::span<const char* const> reasons,
                                     const std::string& current,
                                     std::function<void(const std::string&)> onChange)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2) {
  auto* reason = Gtk::make_managed<Gtk::ComboBoxText>();
  nameWidget(*reason, "waste-reason", "Reason");
  for (const char* r : reasons) reason->append(r, r);
  reason->set_active_id(current);
  wheelScrollsPage(*reason);
  // Copied into a string so that the handler does not depend on the span's storage later. The
  // check matters because front() on an empty span is undefined; with no reasons the fallback is
  // an empty string.
  const std::string first = reasons.empty() ? std::string() : std::string(reasons.front());
  reason->signal_changed().connect([reason, first, onChange = std::move(onChange)] {
    const std::string chosen = reason->get_active_id();
    onChange(chosen.empty() ? first : chosen);
  });
  pack_start(*wrappedLabel("Reason"), Gtk::PACK_SHRINK);
  pack_start(*reason, Gtk::PACK_SHRINK);
  show_all_children();
}

// `quantityText` is written on each edit and has to outlive the form. The unit and the entry
// fields are passed in ready made, and a GTK widget has one parent at a time, so they must not
// still sit in another form when this one is built.
WasteIngredientForm::WasteIngredientForm(const Ingredient& ingredient, double onHand,
                                         std::string& quantityText, Gtk::Widget& unit,
                                         const WasteEntryFields& fields)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 10) {
  auto* name = wrappedLabel(ingredient.name, "waste-ingredient-name");
  name->get_style_context()->add_class("title");
  pack_start(*name, Gtk::PACK_SHRINK);
  pack_start(*wrappedLabel("On hand: " + UnitConverter::formatWithUnit(ingredient.baseUnit, onHand),
                           "waste-on-hand"),
             Gtk::PACK_SHRINK);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  auto* quantity = wasteField("waste-quantity", "Quantity", quantityText);
  asNumberField(*quantity);
  row->pack_start(*quantity, Gtk::PACK_EXPAND_WIDGET);
  row->pack_start(unit, Gtk::PACK_SHRINK);
  pack_start(*row, Gtk::PACK_SHRINK);
  pack_start(fields.reason, Gtk::PACK_SHRINK);
  pack_start(fields.notes, Gtk::PACK_SHRINK);
  pack_start(fields.record, Gtk::PACK_SHRINK);
  auto* note = wrappedLabel(
      "Waste is deducted on this tablet straight away and sent to the server on the next "
      "sync.");
  AppTheme::paintText(*note, AppColors::textSecondary);
  pack_start(*note, Gtk::PACK_SHRINK);
  show_all_children();
}

// Takes the same entry fields as the ingredient form, under the same one-parent rule, but has no
// unit choice because the quantity counts pieces. `quantityText` must outlive this form as well.
WasteProductForm::WasteProductForm(const std::string& productName, std::function<void()> onBack,
                                   std::string& quantityText, const WasteEntryFields& fields,
                                   Photo photo)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8) {
  auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* back = Gtk::make_managed<Gtk::Button>();
  nameWidget(*back, "waste-product-back", "Back to ingredients");
  back->set_image_from_icon_name("go-previous-symbolic", Gtk::ICON_SIZE_BUTTON);
  back->signal_clicked().connect(std::move(onBack));
  bar->pack_start(*back, Gtk::PACK_SHRINK);
  auto* name = wrappedLabel(productName, "waste-product-name");
  name->get_style_context()->add_class("title");
  bar->pack_start(*name, Gtk::PACK_EXPAND_WIDGET);
  pack_start(*bar, Gtk::PACK_SHRINK);
  auto* pieces = wasteField("waste-product-quantity", "Quantity (each)", quantityText);
  asNumberField(*pieces);
  pack_start(*pieces, Gtk::PACK_SHRINK);
  pack_start(fields.reason, Gtk::PACK_SHRINK);
  pack_start(fields.notes, Gtk::PACK_SHRINK);
  // Moves just the callback out of `photo`; its note and warning flag are still intact for the
  // lines below.
  pack_start(*photoButton(photo.attached, std::move(photo.onTake)), Gtk::PACK_SHRINK);
  auto* note = wrappedLabel(photo.note, "waste-photo-note");
  AppTheme::paintText(*note, photo.warning ? AppColors::warning : AppColors::textSecondary);
  pack_start(*note, Gtk::PACK_SHRINK);
  pack_start(fields.record, Gtk::PACK_SHRINK);
  show_all_children();
}

// `saving` picks the spinner and the text, while `enabled` alone decides whether the button can be
// pressed. A caller that wants no second press while saving has to pass false for `enabled` too.
// The accessible name stays "Record waste" in both states.
WasteRecordButton::WasteRecordButton(bool saving, bool enabled, std::function<void()> onClick) {
  nameWidget(*this, "waste-record", "Record waste");
  PressSettle::kind(*this, PressKind::Commits);
  get_style_context()->add_class("filled");
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  content->set_halign(Gtk::ALIGN_CENTER);
  if (saving) {
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->start();
    content->pack_start(*spinner, Gtk::PACK_SHRINK);
  } else {
    auto* bin = Gtk::make_managed<Gtk::Image>();
    bin->set_from_icon_name("user-trash-symbolic", Gtk::ICON_SIZE_BUTTON);
    content->pack_start(*bin, Gtk::PACK_SHRINK);
  }
  content->pack_start(*Gtk::make_managed<Gtk::Label>(saving ? "Saving…" : "Record waste"),
                      Gtk::PACK_SHRINK);
  add(*content);
  set_sensitive(enabled);
  signal_clicked().connect(std::move(onClick));
  show_all_children();
}

}  // namespace morvane
