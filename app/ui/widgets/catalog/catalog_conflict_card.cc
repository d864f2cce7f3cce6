/*
 * Sets a refused catalog change beside the server's values and offers two ways to settle it. The
 * constructor hands the queued payload and the server object to `rows()`, which walks the
 * payload's keys, looks each one up through `serverValue()` and turns both sides into text with
 * `display()`; the grid shows what comes back. Those helpers are static and touch no widget, so
 * they work without a card. The buttons only run the callbacks they were given, and `holdWidth()`
 * acts through the width the card later reports to GTK.
 */
#include "app/ui/widgets/catalog/catalog_conflict_card.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "app/ui/theme/app_theme.h"
#include "app/ui/widgets/common/press_settle.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/utils/app_colors.h"
#include "app/utils/bounded_json.h"
#include "app/utils/number_text.h"

namespace morvane {
namespace {

using Json = nlohmann::ordered_json;

// Stands for a missing value and for a JSON null alike, so the two look the same in the table.
constexpr const char* kNone = "—";

// An array or a plain number also becomes an empty object, so callers can look up keys without
// checking the type first.
Json objectOrEmpty(const std::string& text) {
  Json value = parseBoundedOrderedJson(text);
  return value.is_object() ? value : Json::object();
}

// The label is managed: the container it is attached to owns it, so each returned cell has to be
// attached. Its text is set plainly, not as markup, so a "&" or "<" in a value shows as typed.
Gtk::Label& cell(const std::string& text, const Color& color) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_halign(Gtk::ALIGN_START);
  label->set_xalign(0);
  label->set_line_wrap(true);
  AppTheme::paint(*label, fmt::format("label {{ color: {}; }}", color.css()));
  return *label;
}

}  // namespace

std::string CatalogConflictCard::label(const std::string& key) {
  static const std::map<std::string, std::string> kLabels = {
      {"name", "Name"},
      {"alternate_name", "Alternate name"},
      {"price", "Price"},
      {"cost_price", "Cost"},
      {"tax_class", "Tax class"},
      {"barcode", "Barcode"},
      {"sku", "SKU"},
      {"category_id", "Category"},
      {"position", "Position"},
      {"is_active", "Availability"},
      {"is_trackable", "Stock tracked"},
      {"image_url", "Photo"},
  };
  const auto it = kLabels.find(key);
  // A key without an entry is shown under its raw name, so a field new to the queue still gets its
  // row.
  return it == kLabels.end() ? key : it->second;
}

std::optional<Json> CatalogConflictCard::serverValue(const std::string& key, const Json& server) {
  if (key == "category_id") {
    const auto category = server.find("category");
    // A null category on the server is no object and ends here as "no value", which `display()`
    // shows as the dash.
    if (category == server.end() || !category->is_object()) return std::nullopt;
    const auto id = category->find("id");
    if (id == category->end()) return std::nullopt;
    return *id;
  }
  const auto it = server.find(key);
  if (it == server.end()) return std::nullopt;
  return *it;
}

// Both sides of a row pass through here with the same key, so equal values read the same. Prices
// may come as numbers or as text; either is rounded to a whole number, halves away from zero:
// 1249.5 shows as "1250". A price that is no finite number falls back to its plain JSON text.
std::string CatalogConflictCard::display(const std::string& key, const std::optional<Json>& value) {
  if (!value || value->is_null()) return kNone;
  if (key == "price" || key == "cost_price") {
    std::optional<double> number;
    if (value->is_number()) number = value->get<double>();
    if (value->is_string()) number = parseNumberText(value->get<std::string>());
    if (number && std::isfinite(*number)) return fmt::format("{}", std::llround(*number));
    return jsonValueText(*value);
  }
  if (key == "is_active") return value->is_boolean() && value->get<bool>() ? "Available" : "86'd";
  return jsonValueText(*value);
}

Json CatalogConflictCard::serverState(const std::optional<std::string>& stored) {
  return stored ? objectOrEmpty(*stored) : Json::object();
}

std::vector<CatalogConflictCard::Row> CatalogConflictCard::rows(const std::string& payload,
                                                                const Json& server) {
  std::vector<Row> rows;
  // Has to be a named variable: `items()` only refers to the object, so a temporary in the loop
  // head could be gone before the first pass.
  const Json change = objectOrEmpty(payload);
  for (const auto& item : change.items()) {
    const std::string& key = item.key();
    // A payload of {"price":1200} against a server {"price":1350} gives the row "Price", "1200",
    // "1350".
    rows.push_back(
        {label(key), display(key, item.value()), display(key, serverValue(key, server))});
  }
  return rows;
}

CatalogConflictCard::CatalogConflictCard(const PendingCatalogOp& op, const Json& server,
                                         const Product& product, std::function<void()> keepMine,
                                         std::function<void()> takeServer) {
  set_name("catalog-conflict-card");
  AppTheme::paint(*this, fmt::format("frame {{ border: 2px solid {}; border-radius: 12px; "
                                     "padding: 16px; }}",
                                     AppColors::error.css()));
  auto* title = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("dialog-warning-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
  AppTheme::paint(*icon, fmt::format("image {{ color: {}; }}", AppColors::error.css()));
  auto* titleText = Gtk::make_managed<Gtk::Label>("Conflict: changed by someone else");
  titleText->set_name("conflict-title");
  AppTheme::paint(*titleText, "label { font-weight: bold; font-size: 16px; }");
  title->pack_start(*icon, Gtk::PACK_SHRINK);
  title->pack_start(*titleText, Gtk::PACK_SHRINK);
  content_.pack_start(*title, Gtk::PACK_SHRINK);

  auto* sentence = Gtk::make_managed<Gtk::Label>(
      product.name + " was edited on another device while your change was waiting to sync.");
  sentence->set_name("conflict-sentence");
  sentence->set_line_wrap(true);
  sentence->set_xalign(0);
  content_.pack_start(*sentence, Gtk::PACK_SHRINK);

  table_.set_name("conflict-table");
  table_.set_column_spacing(16);
  table_.set_row_spacing(6);
  // Equal columns keep one long value from squeezing the others.
  table_.set_column_homogeneous(true);
  int row = 0;
  table_.attach(cell("", AppColors::textSecondary), 0, row);
  table_.attach(cell("Your change", AppColors::textSecondary), 1, row);
  table_.attach(cell("Server's", AppColors::textSecondary), 2, row);
  // The headings take row 0 and this line takes row 1 across the three columns; the loop raises
  // `row` before use, so fields start at row 2.
  table_.attach(*Gtk::make_managed<Gtk::Separator>(), 0, ++row, 3, 1);
  for (const Row& r : rows(op.payload, server)) {
    ++row;
    table_.attach(cell(r.label, AppColors::textSecondary), 0, row);
    table_.attach(cell(r.mine, AppColors::textPrimary), 1, row);
    table_.attach(cell(r.server, AppColors::textPrimary), 2, row);
  }
  content_.pack_start(table_, Gtk::PACK_SHRINK);

  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  buttons->set_homogeneous(true);
  nameWidget(keepMine_, kKeepMine, "Keep mine");
  PressSettle::kind(keepMine_, PressKind::Commits);
  nameWidget(takeServer_, kTakeServer, "Take server's");
  PressSettle::kind(takeServer_, PressKind::Commits);
  keepMine_.get_style_context()->add_class("suggested-action");
  // The callbacks are connected without a check for empty ones, so the caller has to pass two that
  // can be called.
  keepMine_.signal_clicked().connect(std::move(keepMine));
  takeServer_.signal_clicked().connect(std::move(takeServer));
  buttons->pack_start(keepMine_);
  buttons->pack_start(takeServer_);
  content_.pack_start(*buttons, Gtk::PACK_SHRINK);
  add(content_);
  show_all_children();
}

void CatalogConflictCard::holdWidth(int width) {
  heldWidth_ = width;
  // Makes GTK ask for the preferred width again; without it the new width would wait for some
  // other resize. A width of 0 or less lifts the hold.
  queue_resize();
}

void CatalogConflictCard::get_preferred_width_vfunc(int& minimum, int& natural) const {
  Gtk::Frame::get_preferred_width_vfunc(minimum, natural);
  // Equal minimum and natural widths leave GTK one size to choose. With a minimum of 340 and a
  // natural width of 900, holding 500 reports 500 for both, while holding 300 reports 340, as the
  // contents cannot go narrower.
  if (heldWidth_ > 0) minimum = natural = std::max(minimum, heldWidth_);
}

}  // namespace morvane
