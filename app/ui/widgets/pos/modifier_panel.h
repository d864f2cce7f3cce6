// The sheet in which the operator chooses a product's modifiers before it goes into the cart:
// each group's minimum and maximum, the running price, and "Add to Cart" once every required
// group has its choices. Nothing is preselected.
//
// Names: tiles "modifier-<modifier id>", hints "modifier-hint-<group id>", the total
// "modifier-total", the button "modifier-add".
#ifndef MORVANE_APP_UI_WIDGETS_POS_MODIFIER_PANEL_H_
#define MORVANE_APP_UI_WIDGETS_POS_MODIFIER_PANEL_H_

#include <gtkmm.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/models/cart_item.h"
#include "app/providers/catalog/sale_catalog_providers.h"

namespace morvane {

// The selection of the panel without its widgets.
class ModifierSelection {
 public:
  explicit ModifierSelection(std::vector<ModifierGroupWithModifiers> groups);

  static std::string hint(std::int64_t minSelections, std::optional<std::int64_t> maxSelections);

  // A single-choice group replaces its choice (or empties on the chosen one); a multiple-choice
  // group at its maximum ignores a new choice.
  void toggle(const std::string& groupId, const std::string& modifierId);
  bool isSelected(const std::string& groupId, const std::string& modifierId) const;
  // Every group holds at least its minimum.
  bool isValid() const;
  double modifierTotal() const;
  // By group, then by list position, whatever the order of the taps.
  std::vector<SelectedModifier> result() const;
  const std::vector<ModifierGroupWithModifiers>& groups() const { return groups_; }

 private:
  const std::set<std::string>& chosen(const std::string& groupId) const;

  std::vector<ModifierGroupWithModifiers> groups_;
  std::map<std::string, std::set<std::string>> selected_;
};

class ModifierPanel : public Gtk::Box {
 public:
  using OnConfirm = std::function<void(std::vector<SelectedModifier>)>;

  ModifierPanel(std::string productName, double price,
                std::vector<ModifierGroupWithModifiers> groups, OnConfirm onConfirm);

  const ModifierSelection& selection() const { return selection_; }

 private:
  // The group's title, hint and a tile per modifier, added to `list`.
  void addGroup(Gtk::Box& list, const ModifierGroupWithModifiers& group);
  // The running total and "Add to Cart".
  Gtk::Box& footer();
  void refresh();

  double price_;
  ModifierSelection selection_;
  OnConfirm onConfirm_;
  struct Tile {
    std::string groupId;
    std::string modifierId;
    bool single;
    Gtk::ToggleButton* button;
    Gtk::Image* mark;
  };
  std::vector<Tile> tiles_;
  Gtk::Label total_;
  Gtk::Button add_{"Add to Cart"};
  bool refreshing_ = false;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_POS_MODIFIER_PANEL_H_
