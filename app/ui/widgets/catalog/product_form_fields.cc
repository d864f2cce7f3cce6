/*
 * The building blocks of the product form: a folding section, text fields, pricing, pickers, the
 * stock switch, barcode entry and a note on modifier groups. Text lives in holders passed in by
 * the caller and shared with the entries, so typing, a scan and a computed price all meet in the
 * same place. The pickers and the switch report choices through callbacks, connected after the
 * initial value is set so that building the form reports no change. Pricing listens to its three
 * holders and uses one flag to stop its own writes from starting another calculation. Scanning
 * runs as a coroutine that may finish after its field is gone.
 */
#include "app/ui/widgets/catalog/product_form_fields.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <set>

#include "app/core/task.h"
#include "app/services/scanning/camera_scanner.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/wheel_scrolls_page.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/scanning/barcode_scanner_overlay.h"
#include "app/utils/app_colors.h"
#include "app/utils/bounded_json.h"
#include "app/utils/formatters.h"
#include "app/utils/number_text.h"
#include "app/utils/text.h"

namespace morvane {
namespace {

void paintSmallLabel(Gtk::Label& label) {
  label.set_xalign(0);
  AppTheme::paint(label, fmt::format("label {{ color: {}; font-size: 0.85em; }}",
                                     AppColors::textSecondary.css()));
}

void styleEntry(Gtk::Entry& entry) {
  AppTheme::paint(entry, fmt::format("entry {{ border: 1px solid {}; border-radius: 8px; "
                                     "min-height: 28px; padding: 2px 8px; }}",
                                     AppColors::border.css()));
}

// Halves go away from zero: `roundAway(2.25, 10)` takes 22.5 to 23 and gives 2.3, and -2.25 gives
// -2.3.
double roundAway(double x, double scale) { return std::round(x * scale) / scale; }

// A picker's drop-down: the rows as id/label pairs with `selected` chosen (which reports nothing),
// then each choice made while enabled goes to `onChange`.
void setUpCombo(Gtk::Box& box, Gtk::Label& label, Gtk::ComboBoxText& combo,
                const std::vector<std::pair<std::string, std::string>>& rows,
                const std::optional<std::string>& selected, bool enabled,
                std::function<void(const std::string&)> onChange, const std::string& key) {
  paintSmallLabel(label);
  nameWidget(combo, key, label.get_text());
  for (const auto& [id, text] : rows) combo.append(id, text);
  // The rows have to be in place first, and the handler connected later, or this choice would be
  // reported as the user's. An id that is not among the rows selects nothing, which is why both
  // pickers add an unknown selection to their rows.
  if (selected) combo.set_active_id(*selected);
  combo.set_sensitive(enabled);
  opensBelowOrAbove(combo);
  wheelScrollsPage(combo);
  combo.signal_changed().connect([&combo, enabled, onChange = std::move(onChange)] {
    const Glib::ustring id = combo.get_active_id();
    // The id is empty while no row is active; that is not passed on as a choice.
    if (enabled && !id.empty()) onChange(id);
  });
  box.pack_start(label, Gtk::PACK_SHRINK);
  box.pack_start(combo, Gtk::PACK_SHRINK);
}

// The field may be rebuilt while the camera is open; its text holder and callback outlive it.
Task<void> takeScan(Task<std::optional<std::string>> page, AliveGuard alive, TextHolder barcode,
                    std::function<void(const std::string&)> onScanned) {
  // The parameters are taken by value, so the coroutine keeps its own copies while it waits and
  // needs nothing from the field itself.
  const std::optional<std::string> code = co_await std::move(page);
  // The guard is asked after the wait, since the field can go away during it. Then, or when the
  // page ends without a code, the text stays as it was.
  if (!alive.alive() || !code) co_return;
  // The text is set before the callback runs, so a callback that reads the holder finds the new
  // code.
  barcode->set_text(*code);
  if (onScanned) onScanned(*code);
}

}  // namespace

ProductFormSection::ProductFormSection(const std::string& title, const std::string& iconName,
                                       bool initiallyOpen, std::vector<Gtk::Widget*> children)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8), expanded_(initiallyOpen) {
  // The widget name comes from the title: "Pricing" becomes "product-section-pricing". Renaming a
  // section therefore changes the name it is found by.
  nameWidget(header_, "product-section-" + asciiLower(title), title);
  header_.set_relief(Gtk::RELIEF_NONE);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name(iconName, Gtk::ICON_SIZE_BUTTON);
  auto* titleLabel = Gtk::make_managed<Gtk::Label>();
  // The title goes into markup, where a bare "&" or "<" would make the text invalid, so it is
  // escaped first.
  titleLabel->set_markup("<b>" + Glib::Markup::escape_text(title) + "</b>");
  count_.set_text(fmt::format("· {}", children.size()));
  count_.set_name("product-section-count");
  AppTheme::paint(count_, fmt::format("label {{ color: {}; }}", AppColors::textSecondary.css()));
  row->pack_start(*icon, Gtk::PACK_SHRINK);
  row->pack_start(*titleLabel, Gtk::PACK_SHRINK);
  row->pack_start(count_, Gtk::PACK_SHRINK);
  row->pack_end(arrow_, Gtk::PACK_SHRINK);
  header_.add(*row);
  header_.signal_clicked().connect([this] { toggle(); });
  pack_start(header_, Gtk::PACK_SHRINK);
  for (Gtk::Widget* child : children) body_.pack_start(*child, Gtk::PACK_SHRINK);
  body_.set_margin_start(8);
  body_.set_margin_bottom(8);
  pack_start(body_, Gtk::PACK_SHRINK);
  AppTheme::paint(*this, fmt::format("box {{ border: 1px solid {}; border-radius: 10px; }}",
                                     AppColors::border.css()));
  // Runs before the no-show-all flags below: a flagged widget is skipped together with its
  // contents, so the fields inside the body would stay hidden even when the section opens.
  show_all_children();
  // Shown by the state; the show_all of the screen holding it comes later.
  count_.set_no_show_all(true);
  // Shown by the state; the show_all of the screen holding it comes later.
  body_.set_no_show_all(true);
  // Set to the opposite so that `toggle()` flips it back and brings count, body and arrow in line
  // in one place. For an open section it goes to false here and to true in the call.
  expanded_ = !initiallyOpen;
  toggle();
}

void ProductFormSection::toggle() {
  expanded_ = !expanded_;
  // The count shows only while the section is closed, as a hint of how many fields are hidden.
  count_.set_visible(!expanded_);
  body_.set_visible(expanded_);
  arrow_.set_from_icon_name(expanded_ ? "pan-up-symbolic" : "pan-down-symbolic",
                            Gtk::ICON_SIZE_BUTTON);
}

// The entry is built on the caller's holder and keeps no text of its own, so a value written to
// the holder appears in the entry and typing reaches everyone else who holds it.
ProductLabeledField::ProductLabeledField(const std::string& label, TextHolder text, bool enabled,
                                         const std::string& key, Gtk::InputPurpose purpose)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4), label_(label), entry_(text) {
  paintSmallLabel(label_);
  nameWidget(entry_, key, label);
  entry_.set_input_purpose(purpose);
  entry_.set_sensitive(enabled);
  styleEntry(entry_);
  pack_start(label_, Gtk::PACK_SHRINK);
  pack_start(entry_, Gtk::PACK_SHRINK);
}

ProductPricingFields::ProductPricingFields(TextHolder cost, TextHolder margin, TextHolder price,
                                           bool enabled, Keys keys)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6),
      cost_(std::move(cost)),
      margin_(std::move(margin)),
      price_(std::move(price)) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  row->set_homogeneous(true);
  // Uses the members, not the parameters, which were moved from in the initialiser list.
  row->pack_start(*Gtk::make_managed<ProductLabeledField>("Cost", cost_, enabled, keys.cost,
                                                          Gtk::INPUT_PURPOSE_NUMBER));
  row->pack_start(*Gtk::make_managed<ProductLabeledField>("Margin %", margin_, enabled, keys.margin,
                                                          Gtk::INPUT_PURPOSE_NUMBER));
  pack_start(*row, Gtk::PACK_SHRINK);
  auto* hint = Gtk::make_managed<Gtk::Label>(
      "Price auto-fills from cost + margin % — typing a price recomputes the margin.");
  hint->set_line_wrap(true);
  paintSmallLabel(*hint);
  pack_start(*hint, Gtk::PACK_SHRINK);
  pack_start(*Gtk::make_managed<ProductLabeledField>("Price", price_, enabled, keys.price,
                                                     Gtk::INPUT_PURPOSE_NUMBER),
             Gtk::PACK_SHRINK);
  priceError_.set_name(keys.price + "-error");
  priceError_.set_xalign(0);
  priceError_.set_line_wrap(true);
  AppTheme::paint(priceError_, fmt::format("label {{ color: {}; }}", AppColors::error.css()));
  pack_start(priceError_, Gtk::PACK_SHRINK);
  // Shows everything first; the error line is then flagged and hidden again, to appear only
  // through `setPriceError()`.
  show_all_children();
  // Shown with an error; the show_all of the screen holding it comes later.
  priceError_.set_no_show_all(true);
  priceError_.hide();

  // Connected at the end, and nothing is calculated on opening: a stored price and margin that do
  // not quite agree stay as they are until one of the three texts changes.
  listening_.push_back(cost_->property_text().signal_changed().connect([this] { applyMarkup(); }));
  listening_.push_back(
      margin_->property_text().signal_changed().connect([this] { applyMarkup(); }));
  listening_.push_back(
      price_->property_text().signal_changed().connect([this] { onPriceChanged(); }));
}

ProductPricingFields::~ProductPricingFields() {
  // The holders are shared and can outlive this widget. The handlers capture `this`, so a later
  // change of text would call into a destroyed object if they stayed connected.
  for (sigc::connection& c : listening_) c.disconnect();
}

// Text that is no number, an infinity and NaN all give no value. Zero and negative numbers pass,
// so callers check the cost themselves.
std::optional<double> ProductPricingFields::parse(const Glib::ustring& text) {
  const std::optional<double> value = parseTypedNumber(text.raw());
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

std::string ProductPricingFields::trimDouble(double x) {
  // Rounding to six decimals removes the tail of binary fractions: 0.30000000000000004 becomes 0.3
  // before it is turned into text.
  return Formatters::trim(roundAway(x, 1000000.0));
}

// Margins keep one decimal: 33.333 becomes 33.3.
std::string ProductPricingFields::formatMargin(double x) { return trimDouble(roundAway(x, 10.0)); }

void ProductPricingFields::setPriceError(const std::string& text) {
  priceError_.set_text(text);
  // An empty text hides the line, so clearing the error takes no space in the form.
  priceError_.set_visible(!text.empty());
}

// Runs when cost or margin changes. A cost of 80 with a margin of 25 gives 80 * 125 / 100 = 100.
// While the cost is missing, zero or negative, or the margin is unreadable, the price is left
// alone, so a half-typed number does not wipe it.
void ProductPricingFields::applyMarkup() {
  if (guard_) return;
  const auto cost = parse(cost_->get_text());
  const auto margin = parse(margin_->get_text());
  if (!cost || *cost <= 0 || !margin) return;
  // Writing the price fires its own change handler at once. Without the flag that handler would
  // rewrite the margin being typed: cost 3 and margin 33.33 give 3.9999, which would turn the
  // margin into 33.3.
  guard_ = true;
  price_->set_text(trimDouble(*cost * (*margin + 100) / 100));
  guard_ = false;
}

// The reverse of `applyMarkup()`: cost 80 and price 90 give (1.125 - 1) * 100 = 12.5, and a price
// below cost gives a negative margin. The check on the cost also keeps the division from dividing
// by zero.
void ProductPricingFields::onPriceChanged() {
  if (guard_) return;
  const auto cost = parse(cost_->get_text());
  const auto price = parse(price_->get_text());
  if (!cost || *cost <= 0 || !price) return;
  // The margin is rounded, so calculating back from it would alter the typed price: cost 3 and
  // price 4 give 33.3, which would come back as 3.999.
  guard_ = true;
  margin_->set_text(formatMargin((*price / *cost - 1) * 100));
  guard_ = false;
}

// Lists each category without a parent, followed at once by its direct children: "Drinks", then
// "Drinks › Tea". Order within a level follows the input. Only two levels are walked, so a
// category that is deeper, or whose parent is not a top one in the list, gets no entry here.
std::vector<ProductCategoryPicker::Entry> ProductCategoryPicker::entries(
    const std::vector<Category>& categories, const std::optional<std::string>& selected) {
  std::vector<Entry> out;
  std::set<Entry> seen;
  auto add = [&](Entry e) {
    // Drops an entry only when both id and text were seen before, keeping the first one's place.
    if (seen.insert(e).second) out.push_back(std::move(e));
  };
  for (const Category& parent : categories) {
    if (parent.parentId) continue;
    add({parent.id, parent.name});
    for (const Category& child : categories) {
      if (child.parentId == parent.id) add({child.id, parent.name + " › " + child.name});
    }
  }
  if (selected &&
      std::none_of(out.begin(), out.end(), [&](const Entry& e) { return e.first == *selected; })) {
    // A selected category missing from the list is kept with its id as its text, so the drop-down
    // can still show the current choice instead of standing empty.
    out.push_back({*selected, *selected});
  }
  return out;
}

ProductCategoryPicker::ProductCategoryPicker(const std::vector<Category>& categories,
                                             const std::optional<std::string>& selected,
                                             bool enabled,
                                             std::function<void(const std::string&)> onChange,
                                             const std::string& key)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4) {
  setUpCombo(*this, label_, combo_, entries(categories, selected), selected, enabled,
             std::move(onChange), key);
}

const std::vector<std::string>& ProductTaxClassPicker::taxClasses() {
  static const std::vector<std::string> classes = {"standard",        "no_tax",      "tax_included",
                                                   "tax_excluded",    "service_tax", "govt_tax",
                                                   "govt_and_service"};
  return classes;
}

std::vector<std::string> ProductTaxClassPicker::options(
    const std::optional<std::string>& selected) {
  // Works on a copy, because the list behind `taxClasses()` is shared by every caller.
  std::vector<std::string> out = taxClasses();
  // A stored class outside the known ones is added at the end, so opening the form does not lose
  // it.
  if (selected && std::find(out.begin(), out.end(), *selected) == out.end()) {
    out.push_back(*selected);
  }
  return out;
}

ProductTaxClassPicker::ProductTaxClassPicker(const std::optional<std::string>& selected,
                                             bool enabled,
                                             std::function<void(const std::string&)> onChange,
                                             const std::string& key)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4) {
  std::vector<std::pair<std::string, std::string>> rows;
  for (const std::string& c : options(selected)) rows.emplace_back(c, c);
  setUpCombo(*this, label_, combo_, rows, selected, enabled, std::move(onChange), key);
}

ProductTrackedToggle::ProductTrackedToggle(bool value, bool enabled,
                                           std::function<void(bool)> onChange,
                                           const std::string& key)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 10) {
  nameWidget(switch_, key, "Track stock for this product");
  // Set before the handler is connected, so the initial value is not reported as a change.
  switch_.set_active(value);
  switch_.set_sensitive(enabled);
  switch_.set_valign(Gtk::ALIGN_CENTER);
  switch_.property_active().signal_changed().connect(
      [this, enabled, onChange = std::move(onChange)] {
        // The handler follows the switch's property, so setting the switch from code reports a
        // change just as a click does.
        if (enabled) onChange(switch_.get_active());
      });
  text_.set_xalign(0);
  pack_start(switch_, Gtk::PACK_SHRINK);
  pack_start(text_, Gtk::PACK_EXPAND_WIDGET);
}

ProductBarcodeField::ProductBarcodeField(TextHolder barcode, bool enabled,
                                         const std::string& fieldKey, const std::string& scanKey,
                                         CameraScannerFactory& cameras, Clock& clock,
                                         std::function<void(const std::string&)> onScanned)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4),
      barcode_(std::move(barcode)),
      cameras_(cameras),
      clock_(clock),
      onScanned_(std::move(onScanned)),
      entry_(barcode_) {
  paintSmallLabel(label_);
  nameWidget(entry_, fieldKey, "Barcode");
  entry_.set_sensitive(enabled);
  styleEntry(entry_);
  nameWidget(scan_, scanKey, "Scan barcode");
  scan_.set_tooltip_text("Scan barcode");
  scan_.set_image_from_icon_name("camera-photo-symbolic");
  scan_.set_sensitive(enabled);
  scan_.signal_clicked().connect([this] { scan(); });
  row_.pack_start(entry_, Gtk::PACK_EXPAND_WIDGET);
  row_.pack_start(scan_, Gtk::PACK_SHRINK);
  pack_start(label_, Gtk::PACK_SHRINK);
  pack_start(row_, Gtk::PACK_SHRINK);
}

void ProductBarcodeField::scan() {
  auto page = BarcodeScannerOverlay::show(
      *this, cameras_.create(),
      [](BarcodeScannerOverlay& overlay, const std::string& code) { closeModal(overlay, code); },
      clock_);
  // The button handler does not wait for the camera. The coroutine gets the guard and copies of
  // the holder and the callback, not `this`, so it can end cleanly after the form is rebuilt.
  spawn(takeScan(std::move(page), guard_, barcode_, onScanned_), "product barcode camera");
}

std::string ProductModifierGroupsNote::text(const std::optional<std::string>& customData) {
  if (customData) {
    const auto custom = parseBoundedJson(*customData);
    if (custom.is_object()) {
      const auto ids = custom.find("modifier_group_ids");
      // Only a non-empty array counts: {"modifier_group_ids":[4]} reports groups, while absent
      // data, text that is no JSON object, a missing key and an empty array all lead to the "No
      // modifier groups" line.
      if (ids != custom.end() && ids->is_array() && !ids->empty()) {
        return "Modifier groups attached (managed in the web admin)";
      }
    }
  }
  return "No modifier groups (managed in the web admin)";
}

ProductModifierGroupsNote::ProductModifierGroupsNote(const std::optional<std::string>& customData)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8), text_(text(customData)) {
  icon_.set_from_icon_name("preferences-system-symbolic", Gtk::ICON_SIZE_BUTTON);
  text_.set_name("product-modifier-groups-note");
  text_.set_xalign(0);
  text_.set_line_wrap(true);
  pack_start(icon_, Gtk::PACK_SHRINK);
  pack_start(text_, Gtk::PACK_EXPAND_WIDGET);
}

}  // namespace morvane
