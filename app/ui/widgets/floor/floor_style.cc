/*
 * Builds the floor screens' style sheet from the app's colours and maps a table's status to the
 * class that picks its colour. The sheet has a block of rules for each known status, followed by
 * the shared rules for cards, chips, tags and buttons. A widget needs both parts: the sheet from
 * installFloorStyle() and a status class from setFloorStatusClass().
 */
#include "app/ui/widgets/floor/floor_style.h"

#include <fmt/format.h>

#include "app/providers/floor/table_floor.h"
#include "app/ui/theme/app_theme.h"
#include "app/utils/app_colors.h"

namespace morvane {
namespace {

// The rules, the lookup and the removal of old classes all loop over this list, so a status added
// here reaches all three. The words go into CSS class names as they are and must be valid there.
constexpr const char* kTableStatuses[] = {"available", "occupied", "reserved", "dirty"};

std::string floorCss() {
  std::string css;
  for (const char* status : kTableStatuses) {
    const Color color = tableStatusLook(status).color;
    // For "occupied" this writes .floor-occupied with the status colour for text, a card border at
    // half opacity, a dot in the full colour and a tag background at 0.15.
    css += fmt::format(
        ".floor-{0} {{ color: {1}; }}\n"
        "button.table-card.floor-{0} {{ border: 1.5px solid {2}; }}\n"
        ".table-dot.floor-{0} {{ background-color: {1}; }}\n"
        ".floor-tag.floor-{0} {{ background-color: {3}; }}\n",
        status, color.css(), color.withOpacity(0.5).css(), color.withOpacity(0.15).css());
  }
  const Color teal = AppColors::primary;
  // The numbers are positions in the argument list at the end, from {0} for the surface to {10}
  // for the scaffold; {7} is the solid teal and {8} the same at 0.15. An argument put in the
  // middle would shift the ones after it and recolour their rules. The buttons clear
  // background-image because a theme's gradient would be painted over their background colour.
  css += fmt::format(
      "button.table-card {{ background-image: none; background-color: {0}; border-radius: 12px; "
      "padding: 8px; }}\n"
      ".table-card-name {{ color: {1}; font-weight: 600; font-size: 15px; }}\n"
      ".table-dot {{ border-radius: 4px; min-width: 8px; min-height: 8px; }}\n"
      ".floor-tag {{ border-radius: 6px; padding: 1px 6px; font-size: 12px; font-weight: 600; }}\n"
      ".occupied-age {{ background-color: {2}; color: {3}; border-radius: 4px; padding: 0 4px; "
      "font-size: 11px; font-weight: 700; }}\n"
      ".zone-header {{ color: {4}; font-weight: 600; font-size: 14px; }}\n"
      "button.zone-chip {{ background-image: none; background-color: {5}; color: {1}; "
      "border: 1px solid {6}; border-radius: 16px; padding: 4px 14px; }}\n"
      "button.zone-chip.selected {{ background-color: {7}; border-color: {7}; color: black; }}\n"
      // Here, not in the delivery screen's sheet: a rule of another sheet at the same priority
      // does not outweigh this one by being more specific.
      ".delivery-chips button.zone-chip.selected {{ color: white; }}\n"
      ".zone-tag {{ background-color: {8}; color: {7}; border-radius: 6px; padding: 1px 6px; "
      "font-size: 12px; }}\n"
      ".info-card {{ background-color: {10}; border-radius: 10px; padding: 10px; }}\n"
      ".info-card-title {{ color: {4}; font-size: 12px; }}\n"
      ".info-card-value {{ color: {1}; font-size: 18px; font-weight: 700; }}\n"
      ".round-tag {{ background-color: {8}; color: {7}; border-radius: 6px; padding: 1px 8px; "
      "font-weight: 600; }}\n"
      ".round-notes {{ color: {4}; font-style: italic; }}\n"
      ".muted-text {{ color: {4}; }}\n"
      "button.move-tile {{ background-image: none; background-color: {0}; border: 1px solid {6}; "
      "border-radius: 10px; }}\n"
      // The chosen table's thicker edge is drawn inside its border: the tiles keep their places.
      "button.move-tile.selected {{ background-color: {8}; border-color: {7}; "
      "box-shadow: inset 0 0 0 1px {7}; }}\n"
      "button.move-tile image {{ color: {9}; }}\n"
      "button.move-tile.selected image {{ color: {7}; }}\n"
      "button.floor-action {{ background-image: none; color: white; border: none; "
      "border-radius: 10px; padding: 10px; font-weight: 600; }}\n"
      "button.floor-action.new-order {{ background-color: {7}; }}\n"
      "button.floor-action.move {{ background-color: #3B82F6; }}\n"
      "button.floor-action.clean {{ background-color: {9}; }}\n"
      "button.floor-action:disabled {{ opacity: 0.5; }}\n",
      AppColors::surface.css(), AppColors::textPrimary.css(),
      AppColors::warning.withOpacity(0.2).css(), AppColors::warning.css(),
      AppColors::textSecondary.css(), AppColors::surfaceVariant.css(), AppColors::border.css(),
      teal.css(), teal.withOpacity(0.15).css(), AppColors::success.css(),
      AppColors::scaffold.css());
  return css;
}

}  // namespace

// Passes floorCss itself, not its result, so the text is built only when AppTheme calls it.
void installFloorStyle(Gtk::Widget& widget) { AppTheme::installSheet(widget, "floor", floorCss); }

// "dirty" gives "floor-dirty"; a status outside the list, or an empty one, gets the available
// look, so the result always has rules in the sheet.
std::string floorStatusClass(const std::string& status) {
  for (const char* known : kTableStatuses) {
    if (status == known) return std::string("floor-") + known;
  }
  return "floor-available";
}

void setFloorStatusClass(Gtk::Widget& widget, const std::string& status) {
  auto style = widget.get_style_context();
  // The old class must go first. With both floor-dirty and floor-available on a widget, their
  // rules weigh the same and the later one in the sheet wins, so a cleaned table would keep the
  // dirty colour. Removing a class the widget lacks does nothing.
  for (const char* known : kTableStatuses) style->remove_class(std::string("floor-") + known);
  style->add_class(floorStatusClass(status));
}

}  // namespace morvane
