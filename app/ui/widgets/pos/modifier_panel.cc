/*
 * Turns a product's modifier groups into a sheet of tiles and keeps the operator's choices apart
 * from the widgets. ModifierSelection holds the chosen ids by group and enforces the maximum as
 * taps arrive; the minimum is checked separately by isValid(). A tap on a tile goes to toggle(),
 * and refresh() then redraws the tiles, the total and the add button from the selection, so the
 * selection decides and the buttons follow. Confirming passes the result to the callback, which
 * must do anything further, such as closing the sheet.
 */
#include "app/ui/widgets/pos/modifier_panel.h"

#include <algorithm>
#include <utility>

#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/status_badge.h"
#include "app/ui/widgets/common/style_class.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/utils/app_colors.h"
#include "app/utils/formatters.h"

namespace morvane {

ModifierSelection::ModifierSelection(std::vector<ModifierGroupWithModifiers> groups)
    : groups_(std::move(groups)) {
  // Reads the member, since the parameter has been moved from. Each group starts with an empty
  // set, so nothing is preselected.
  for (const auto& group : groups_) selected_[group.group.id];
}

// The cases run from narrow to wide, and an empty `max` fails every comparison with a number. With
// min 2 and max 2 the text is "Choose 2", with 1 and 3 "Choose 1-3", with 0 and 3 "Choose up to
// 3"; without a maximum, 0 gives "Optional" and 2 gives "Choose at least 2".
std::string ModifierSelection::hint(std::int64_t min, std::optional<std::int64_t> max) {
  if (max == 1 && min == 1) return "Choose 1";
  if (max == 1 && min == 0) return "Choose up to 1";
  if (max && min == *max) return "Choose " + std::to_string(min);
  if (max && min > 0) return "Choose " + std::to_string(min) + "-" + std::to_string(*max);
  if (max) return "Choose up to " + std::to_string(*max);
  if (min <= 0) return "Optional";
  return "Choose at least " + std::to_string(min);
}

const std::set<std::string>& ModifierSelection::chosen(const std::string& groupId) const {
  // Static because a reference is returned: an unknown group gets this shared empty set, which
  // outlives the call. Using find() also keeps the lookup from adding an entry.
  static const std::set<std::string> kNone;
  const auto found = selected_.find(groupId);
  return found == selected_.end() ? kNone : found->second;
}

// Applies one tap under the group's maximum. A tap that is not allowed changes nothing and reports
// nothing; the caller redraws from the selection to show the outcome.
void ModifierSelection::toggle(const std::string& groupId, const std::string& modifierId) {
  const auto group = std::find_if(groups_.begin(), groups_.end(),
                                  [&](const auto& g) { return g.group.id == groupId; });
  if (group == groups_.end()) return;
  std::set<std::string>& set = selected_[groupId];
  const std::optional<std::int64_t> max = group->group.maxSelections;
  // Read before the set is changed: the single-choice branch clears the set and still has to know
  // whether the tapped modifier was the one chosen.
  const bool had = set.count(modifierId) != 0;
  if (max == 1) {
    set.clear();
    if (!had) set.insert(modifierId);
  } else if (had) {
    // Removing is allowed even below the group's minimum. isValid() then turns false and the panel
    // disables its add button.
    set.erase(modifierId);
  } else if (!max || static_cast<std::int64_t>(set.size()) < *max) {
    // Reached while there is room or no maximum. With a maximum of 2 and two chosen, a third tap
    // falls through and the set stays as it was.
    set.insert(modifierId);
  }
}

bool ModifierSelection::isSelected(const std::string& groupId,
                                   const std::string& modifierId) const {
  return chosen(groupId).count(modifierId) != 0;
}

// A group with a minimum of 0 passes with nothing chosen, and a product without groups is valid at
// once.
bool ModifierSelection::isValid() const {
  return std::all_of(groups_.begin(), groups_.end(), [this](const auto& g) {
    return static_cast<std::int64_t>(chosen(g.group.id).size()) >= g.group.minSelections;
  });
}

// Adds up the adjustments of the chosen modifiers alone; the product's own price is added by the
// panel.
double ModifierSelection::modifierTotal() const {
  double total = 0;
  for (const auto& group : groups_) {
    for (const Modifier& modifier : group.modifiers) {
      if (isSelected(group.group.id, modifier.id)) total += modifier.priceAdjustment;
    }
  }
  return total;
}

// Walks the groups as they were given rather than the id sets, which are sorted by id. Choosing
// the same modifiers in another order therefore gives an equal list.
std::vector<SelectedModifier> ModifierSelection::result() const {
  std::vector<SelectedModifier> result;
  for (const auto& group : groups_) {
    for (const Modifier& modifier : group.modifiers) {
      if (!isSelected(group.group.id, modifier.id)) continue;
      result.push_back(makeSelectedModifier(modifier.id, modifier.name, modifier.priceAdjustment,
                                            group.group.id, group.group.name));
    }
  }
  return result;
}

namespace {

// The tile's choice mark: a radio mark for a single-choice group, a check box for any other.
const char* markIcon(bool single, bool on) {
  if (single) return on ? "radio-checked-symbolic" : "radio-symbolic";
  return on ? "checkbox-checked-symbolic" : "checkbox-symbolic";
}

}  // namespace

// Builds the widgets from the selection's groups, because `groups` has already been moved into it.
// The closing refresh() must follow both the tiles and the footer, as it sets the marks, the first
// total and whether adding is possible.
ModifierPanel::ModifierPanel(std::string productName, double price,
                             std::vector<ModifierGroupWithModifiers> groups, OnConfirm onConfirm)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12),
      price_(price),
      selection_(std::move(groups)),
      onConfirm_(std::move(onConfirm)) {
  set_name("modifier-panel");
  get_style_context()->add_class("modifier-panel");
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  auto* title = Gtk::make_managed<Gtk::Label>(productName);
  title->set_name("modifier-product");
  title->get_style_context()->add_class("title-large");
  title->set_xalign(0);
  title->set_line_wrap(true);
  header->pack_start(*title, Gtk::PACK_EXPAND_WIDGET);
  auto* base = Gtk::make_managed<Gtk::Label>(Formatters::currency(price));
  base->set_name("modifier-base-price");
  base->get_style_context()->add_class("label-large");
  header->pack_end(*base, Gtk::PACK_SHRINK);
  pack_start(*header, Gtk::PACK_SHRINK);

  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  // The sheet grows with its list and scrolls vertically once there is no more height; sideways
  // scrolling is off.
  scroll->set_propagate_natural_height(true);
  auto* list = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  for (const auto& group : selection_.groups()) addGroup(*list, group);
  scroll->add(*list);
  pack_start(*scroll, Gtk::PACK_EXPAND_WIDGET);
  pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
  pack_start(footer(), Gtk::PACK_SHRINK);
  refresh();
  show_all_children();
}

void ModifierPanel::addGroup(Gtk::Box& list, const ModifierGroupWithModifiers& group) {
  auto* titleRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  titleRow->get_style_context()->add_class("modifier-group-title");
  auto* name = Gtk::make_managed<Gtk::Label>(group.group.name);
  name->get_style_context()->add_class("title-medium");
  titleRow->pack_start(*name, Gtk::PACK_SHRINK);
  auto* hint = Gtk::make_managed<Gtk::Label>(
      ModifierSelection::hint(group.group.minSelections, group.group.maxSelections));
  hint->set_name("modifier-hint-" + group.group.id);
  hint->get_style_context()->add_class("body-medium");
  titleRow->pack_start(*hint, Gtk::PACK_SHRINK);
  if (group.group.minSelections > 0) {
    auto* required = Gtk::make_managed<StatusBadge>("Required", AppColors::warning);
    required->set_name("modifier-required-" + group.group.id);
    titleRow->pack_start(*required, Gtk::PACK_SHRINK);
  }
  list.pack_start(*titleRow, Gtk::PACK_SHRINK);
  // An absent maximum compares unequal to 1, so an unlimited group gets check boxes.
  const bool single = group.group.maxSelections == 1;
  for (const Modifier& modifier : group.modifiers) {
    auto* tile = Gtk::make_managed<Gtk::ToggleButton>();
    nameWidget(*tile, "modifier-" + modifier.id, modifier.name);
    tile->get_style_context()->add_class(single ? "radio-tile" : "check-tile");
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    auto* mark = Gtk::make_managed<Gtk::Image>();
    mark->set_name("modifier-mark-" + modifier.id);
    mark->set_pixel_size(20);
    mark->get_style_context()->add_class("tile-mark");
    row->pack_start(*mark, Gtk::PACK_SHRINK);
    auto* label = Gtk::make_managed<Gtk::Label>(modifier.name);
    label->get_style_context()->add_class("tile-name");
    label->set_xalign(0);
    row->pack_start(*label, Gtk::PACK_SHRINK);
    auto* adjustment = Gtk::make_managed<Gtk::Label>(
        modifier.priceAdjustment != 0 ? "+" + Formatters::currency(modifier.priceAdjustment)
                                      : std::string("Free"));
    adjustment->get_style_context()->add_class("tile-price");
    row->pack_end(*adjustment, Gtk::PACK_SHRINK);
    tile->add(*row);
    // The ids are copied into the handler, which runs long after this call's references have
    // ended.
    tile->signal_toggled().connect([this, groupId = group.group.id, id = modifier.id] {
      // set_active() in refresh() emits this signal too. Without the guard, redrawing would count
      // as further taps and change the selection again.
      if (refreshing_) return;
      selection_.toggle(groupId, id);
      // GTK has already flipped the tapped button. Redrawing sets it back when the selection
      // refused the choice, and releases the former choice of a single-choice group.
      refresh();
    });
    list.pack_start(*tile, Gtk::PACK_SHRINK);
    tiles_.push_back({group.group.id, modifier.id, single, tile, mark});
  }
}

// Places the member label and button in a new row and connects the click, so it is meant to run
// once, from the constructor.
Gtk::Box& ModifierPanel::footer() {
  auto* footer = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* totals = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  auto* caption = Gtk::make_managed<Gtk::Label>("Total", Gtk::ALIGN_START);
  caption->get_style_context()->add_class("body-small");
  totals->pack_start(*caption, Gtk::PACK_SHRINK);
  total_.set_name("modifier-total");
  total_.set_xalign(0);
  total_.get_style_context()->add_class("summary-total");
  totals->pack_start(total_, Gtk::PACK_SHRINK);
  footer->pack_start(*totals, Gtk::PACK_SHRINK);
  nameWidget(add_, "modifier-add", "Add to Cart");
  add_.get_style_context()->add_class("filled");
  add_.set_valign(Gtk::ALIGN_CENTER);
  add_.signal_clicked().connect([this] {
    // Checked again at the click, so that the callback receives a selection meeting every minimum
    // whatever state the button is in.
    if (selection_.isValid()) onConfirm_(selection_.result());
  });
  footer->pack_end(add_, Gtk::PACK_SHRINK);
  return *footer;
}

// Brings every tile, the total and the add button in line with the selection. When B replaces A in
// a single-choice group, set_active(false) on A emits its toggled signal; unguarded, that would
// choose A again.
void ModifierPanel::refresh() {
  refreshing_ = true;
  for (const Tile& tile : tiles_) {
    const bool on = selection_.isSelected(tile.groupId, tile.modifierId);
    tile.button->set_active(on);
    setStyleClass(*tile.button, "selected", on);
    tile.mark->set_from_icon_name(markIcon(tile.single, on), Gtk::ICON_SIZE_BUTTON);
  }
  refreshing_ = false;
  // The total is the base price plus the chosen adjustments: 3,000 with adjustments of 500 and 200
  // shows 3,700.
  total_.set_text(Formatters::currency(price_ + selection_.modifierTotal()));
  add_.set_sensitive(selection_.isValid());
}

}  // namespace morvane
