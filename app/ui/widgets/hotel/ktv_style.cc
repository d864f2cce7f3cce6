/*
 * Builds the CSS of the KTV widgets, hands it to the theme, opens bottom sheets and switches the
 * class that colours a widget by room status. The status list ties the parts together: the CSS
 * builder writes colour rules for each listed status, and the class setter strips the same names
 * before adding one. A widget therefore needs both the installed sheet and a status class to get
 * its colour. Opening a sheet is separate from styling it, so the sheet's content installs the
 * style itself.
 */
#include "app/ui/widgets/hotel/ktv_style.h"

#include <fmt/format.h>

#include "app/providers/hospitality/ktv_room_view.h"
#include "app/core/task.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/widgets/common/dialogs.h"
#include "app/utils/app_colors.h"

namespace morvane {
namespace {

// Must hold every status that ktvStatusClass can put after "ktv-"; one left out would get no
// colour rule, and its class would stay on a widget when the status changes.
constexpr const char* kKtvStatuses[] = {"available", "occupied", "cleaning"};
constexpr Color kKtvIndigo{0xFF6366F1};

// Awaits the sheet and drops its closing result, which turns the task into the Task<void> that
// spawn is given.
Task<void> ktvSheetShown(Task<std::optional<std::string>> sheet) { co_await std::move(sheet); }

std::string ktvCss() {
  std::string css;
  for (const char* status : kKtvStatuses) {
    const Color color = ktvRoomLook(status).color;
    // For "occupied" this gives icon and chip the look's colour, and the chip also a background of
    // that colour at 0.15 opacity. Doubled braces come out as single CSS braces.
    css += fmt::format(
        ".ktv-{0}.ktv-icon, .ktv-chip.ktv-{0} {{ color: {1}; }}\n"
        ".ktv-chip.ktv-{0} {{ background-color: {2}; }}\n",
        status, color.css(), color.withOpacity(0.15).css());
  }
  // The numbers {0} to {8} follow the order of the colours after the text, so {3} is success
  // wherever it stands. Add a new colour at the end: one put in between shifts the numbers after
  // it.
  css += fmt::format(
      "button.ktv-card {{ background: none; border: none; box-shadow: none; padding: 0; "
      "min-height: 0; min-width: 0; }}\n"
      ".ktv-chip {{ border-radius: 8px; padding: 2px 8px; font-size: 12px; font-weight: 600; }}\n"
      ".ktv-muted {{ color: {2}; font-size: 13px; }}\n"
      ".ktv-sheet-title {{ color: {0}; font-weight: 700; font-size: 18px; }}\n"
      "button.ktv-action {{ background-image: none; border: none; border-radius: 10px; "
      "padding: 10px; font-weight: 600; color: white; }}\n"
      "button.ktv-action.start, button.ktv-action.available {{ background-color: #2DD4BF; "
      "color: black; }}\n"
      "button.ktv-action image, button.ktv-charge image, button.ktv-pay image {{ margin-right: "
      "8px; }}\n"
      "button.ktv-action.end {{ background-color: #3B82F6; }}\n"
      "button.ktv-action.food, button.ktv-action.extend {{ background-color: {1}; }}\n"
      ".ktv-caption {{ color: {2}; font-size: 12px; font-weight: 700; }}\n"
      ".ktv-row-label {{ color: {0}; }}\n"
      ".ktv-row-value {{ color: {0}; font-weight: 600; }}\n"
      ".ktv-row-value.grace {{ color: {3}; }}\n"
      ".ktv-row-value.overtime {{ color: {4}; }}\n"
      ".ktv-row-value.bold, .ktv-row-label.bold {{ font-weight: 700; }}\n"
      ".ktv-grand-label {{ color: {0}; font-weight: 800; font-size: 16px; }}\n"
      ".ktv-grand-value {{ color: {3}; font-weight: 800; font-size: 22px; }}\n"
      ".ktv-receipt-icon {{ color: {3}; }}\n"
      "button.ktv-charge {{ background-image: none; background-color: transparent; color: {5}; "
      "border: 1.5px solid {5}; border-radius: 10px; padding: 10px; font-weight: 600; }}\n"
      "button.ktv-pay {{ background-image: none; background-color: {3}; color: black; border: "
      "none; "
      "border-radius: 10px; padding: 10px; font-weight: 600; }}\n"
      ".ktv-field-label {{ color: {2}; font-size: 12px; }}\n"
      // The package chooser reads like the fields beside it, not a light button on the dark dialog.
      ".ktv-form combobox button {{ background-image: none; background-color: {7}; color: {0}; "
      "border: 1px solid {8}; border-radius: 8px; box-shadow: none; text-shadow: none; }}\n"
      ".ktv-form combobox button cellview {{ color: {0}; }}\n"
      ".ktv-dialog-error, .ktv-note.error {{ color: {6}; }}\n"
      ".ktv-note.warning {{ color: {4}; }}\n"
      ".ktv-note.success {{ color: {3}; }}\n"
      ".ktv-note {{ font-weight: 600; }}\n",
      AppColors::textPrimary.css(), kKtvPurple.css(), AppColors::textSecondary.css(),
      AppColors::success.css(), AppColors::warning.css(), kKtvIndigo.css(), AppColors::error.css(),
      AppColors::surfaceVariant.css(), AppColors::border.css());
  return css;
}

}  // namespace

void installKtvStyle(Gtk::Widget& widget) { AppTheme::installSheet(widget, "ktv", ktvCss); }

void openKtvSheet(Gtk::Widget& anchor, Gtk::Widget& sheet, double maxHeightFactor,
                  bool dismissible, std::optional<PickerRoom> clearOf) {
  const SheetHeight height = clearOf ? SheetHeight::content : SheetHeight::share;
  // Spawned, not awaited: the caller goes on without learning how or when the sheet closed.
  spawn(ktvSheetShown(showSheet(anchor, *Gtk::make_managed<Gtk::Box>(), sheet, maxHeightFactor,
                                dismissible, height, clearOf ? *clearOf : PickerRoom())),
        "ktv sheet");
}

std::string ktvStatusClass(const std::string& status) {
  if (status == "occupied" || status == "cleaning") return "ktv-" + status;
  return "ktv-available";
}

void setKtvStatusClass(Gtk::Widget& widget, const std::string& status) {
  auto style = widget.get_style_context();
  // Style classes add up, so the old one must go first. A chip going from occupied to available
  // would otherwise keep the occupied colour, whose equally specific rule comes later in the CSS.
  for (const char* known : kKtvStatuses) style->remove_class(std::string("ktv-") + known);
  style->add_class(ktvStatusClass(status));
}

}  // namespace morvane
